// Reading and saving whole UTF-8 documents for the page's `read_text_file` and
// `write_text_file`. Paths are used exactly as given (relative to the current directory).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace velora {

// The whole file as text; fails with "{message} (os error {n})", "stream did not contain valid
// UTF-8" or "file name contained an unexpected NUL byte". A byte-order mark is kept.
Result<std::string> read_text_file(std::string_view path);

// Writes `content` as the whole file, creating missing parent folders (0777 before the umask).
//
// A save never destroys the previous document: the bytes go to a new file beside the target,
// which is synced and renamed over it, so a failure at any point leaves the old document as it
// was. The new file takes over the old one's permission bits (and owner and group where we may
// set them); a new document gets 0666 before the umask. A symbolic link stays a link and its
// final target is replaced. Only when the folder refuses new files but the document itself is
// writable, or the target is not a regular file (a device, a pipe), is it written in place.
Result<void> write_text_file(std::string_view path, std::string_view content);

// The system calls the writer makes, replaceable so that tests can make them fail in ways
// that permission bits cannot (the tests run as root, which ignores them).
struct FileWriteCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;

    static FileWriteCalls system();
};
Result<void> write_text_file(std::string_view path, std::string_view content,
                             const FileWriteCalls& calls);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace velora
