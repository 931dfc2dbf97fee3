#include "commands/document_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>
#include <vector>

#include "app/os_error.h"
#include "window/paths.h"

namespace velora {
namespace {

constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
constexpr int kMaxSymlinkHops = 40;  // the kernel's own limit
constexpr std::size_t kMaxNameLength = 255;

Failure os_failure(int error_number) {
    return fail(os_error_text(error_number));
}

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Closes now and reports the error: on some file systems close is where a failed write
    // shows up.
    int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

  private:
    int m_fd = -1;
};

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates `folder` and whatever is missing above it; the missing ones are made from the top down
// because each mkdir that finds no parent first makes the parent.
Result<void> create_folders(const std::string& folder) {
    if (folder.empty() || ::mkdir(folder.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error != ENOENT) {
        if (is_directory(folder)) return {};
        return os_failure(error);
    }
    auto above = paths::parent(folder);
    if (!above) return os_failure(error);
    if (auto made = create_folders(*above); !made) return made;
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    error = errno;
    if (is_directory(folder)) return {};
    return os_failure(error);
}

Result<std::string> read_link(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return os_failure(errno);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file a save must replace: `path` with every symbolic link followed, so that the link
// itself survives the rename.
Result<std::string> final_target(std::string path) {
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        auto link = read_link(path);
        if (!link) return fail(link.error());
        if (link->starts_with('/')) {
            path = std::move(*link);
        } else {
            // Relative targets are relative to the folder holding the link.
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + *link;
        }
    }
    return os_failure(ELOOP);
}

int write_all(int fd, std::string_view bytes, const FileWriteCalls& calls) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;  // no progress and no error: never loop for ever
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

struct TempFile {
    FileDescriptor fd;
    std::string path;
};

// Creates ".<name>.XXXXXX" in `folder` (a prefix ending in "/", or empty for the current
// directory), refusing to reuse any existing name.
Result<TempFile> create_temp(const std::string& folder, std::string_view name, mode_t mode,
                             const FileWriteCalls& calls, int& error_number) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);

    // Room for the leading dot and the ".XXXXXX" suffix within one file name.
    name = name.substr(0, kMaxNameLength - 8);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + std::string(name) + ".";
        for (int i = 0; i < 6; ++i) path += kLetters[pick(generator)];
        const int fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return TempFile{FileDescriptor(fd), std::move(path)};
        error_number = errno;
        if (error_number != EEXIST) return os_failure(error_number);
    }
    return os_failure(error_number);
}

Result<void> write_in_place(int fd, std::string_view content, const FileWriteCalls& calls) {
    if (::ftruncate(fd, 0) != 0) return os_failure(errno);
    if (const int error = write_all(fd, content, calls); error != 0) return os_failure(error);
    if (calls.fsync(fd) != 0) return os_failure(errno);
    return {};
}

// Makes the rename itself durable. A failure here cannot be undone and the document is already
// saved, so it is not reported.
void sync_folder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (size - i < length) return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

Result<std::string> read_text_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulInPath));
    const std::string name(path);
    FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return os_failure(errno);

    std::string text;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);  // EISDIR for a folder shows up here
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

FileWriteCalls FileWriteCalls::system() {
    return FileWriteCalls{
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    };
}

Result<void> write_text_file(std::string_view path, std::string_view content) {
    return write_text_file(path, content, FileWriteCalls::system());
}

Result<void> write_text_file(std::string_view path, std::string_view content,
                             const FileWriteCalls& calls) {
    if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulInPath));
    if (path.empty()) return os_failure(ENOENT);
    const std::string given(path);

    if (auto folder = paths::parent(given); folder && !folder->empty()) {
        if (auto made = create_folders(*folder); !made) return made;
    }
    // "notes/" names a folder, never a file to create.
    if (given.back() == '/') return os_failure(EISDIR);

    auto resolved = final_target(given);
    if (!resolved) return fail(resolved.error());
    const std::string& target = *resolved;

    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return os_failure(errno);
    if (exists && S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe cannot be replaced by a file; it takes the bytes itself.
        FileDescriptor fd(calls.open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0));
        if (!fd.valid()) return os_failure(errno);
        if (const int error = write_all(fd.get(), content, calls); error != 0) {
            return os_failure(error);
        }
        if (fd.close() != 0) return os_failure(errno);
        return {};
    }

    // Opening the old document for writing asks the system the same question an in-place save
    // would: a document the user may not write is not replaced behind its back.
    FileDescriptor existing;
    if (exists) {
        existing = FileDescriptor(calls.open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0));
        if (!existing.valid()) return os_failure(errno);
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string_view name = std::string_view(target).substr(folder.size());

    // A new document gets 0666 less the umask from open itself; a replacement starts private
    // and takes the old document's bits below.
    int temp_error = 0;
    auto temp = create_temp(folder, name, exists ? 0600 : 0666, calls, temp_error);
    if (!temp) {
        const bool folder_refuses =
            temp_error == EACCES || temp_error == EPERM || temp_error == EROFS;
        if (existing.valid() && folder_refuses) {
            auto written = write_in_place(existing.get(), content, calls);
            if (!written) return written;
            if (existing.close() != 0) return os_failure(errno);
            return {};
        }
        return fail(temp.error());
    }
    existing.reset();

    auto discard = [&](int error_number) {
        temp->fd.reset();
        ::unlink(temp->path.c_str());
        return os_failure(error_number);
    };
    const int fd = temp->fd.get();
    if (const int error = write_all(fd, content, calls); error != 0) return discard(error);
    if (exists) {
        // Owner first: a change of owner clears set-id bits, which the chmod then restores.
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
            return discard(errno);
        }
        if (::fchmod(fd, info.st_mode & 07777) != 0) return discard(errno);
    }
    if (calls.fsync(fd) != 0) return discard(errno);
    if (temp->fd.close() != 0) return discard(errno);
    if (calls.rename(temp->path.c_str(), target.c_str()) != 0) return discard(errno);
    sync_folder(folder);
    return {};
}

}  // namespace velora
