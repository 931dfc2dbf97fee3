// The text of an operating-system failure as the page sees it: the C library's message in the
// process locale, then the error number ("No such file or directory (os error 2)").
#pragma once

#include <cstring>
#include <string>

namespace velora {

inline std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer; unlike
    // strerror it is safe while other threads report errors too.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace velora
