/*
 * Builds the invoke key: 16 bytes from the kernel's random source, encoded with Z85 into 20
 * characters. make_invoke_key asks getrandom and reads from /dev/urandom only when that system
 * call does not exist. Any other failure throws std::system_error carrying errno.
 */
#include "bridge/invoke_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "bridge/z85.h"

namespace velora {
namespace {

// Reads from the random device file, for kernels older than the getrandom system call.
bool read_urandom(std::uint8_t* buffer, std::size_t size) {
    // O_CLOEXEC keeps the descriptor out of any child process started before it is closed.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file leaves errno unset, so EIO gives the caller's exception a code.
            if (got == 0) errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done == size;
}

}  // namespace

std::string make_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // With flags 0, the call reads the urandom source and blocks until it is seeded; a partial
        // read is continued from `done`.
        const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSYS) {
                // The fallback refills the whole buffer from its start.
                if (!read_urandom(bytes.data(), bytes.size())) {
                    throw std::system_error(errno, std::generic_category(),
                                            "failed to read /dev/urandom");
                }
                done = bytes.size();
                break;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom failed");
        }
        done += static_cast<std::size_t>(got);
    }
    // 16 bytes is a multiple of 4, so encoding cannot fail.
    return z85_encode(bytes).value();
}

}  // namespace velora
