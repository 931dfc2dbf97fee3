// Absolute URLs, parsed the way browsers parse them, to the extent the access check and the bridge
// need: page addresses, Origin headers and the "ipc" request URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace velora {

struct Url {
    std::string scheme;  // lower-case, without the ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;    // lower-case for special schemes; IPv6 keeps its brackets
    std::optional<std::uint16_t> port;  // absent when not given or the scheme's default
    std::string path;  // "/a/b" with dot segments resolved, or an opaque path such as "x@y"
    std::optional<std::string> query;     // without the "?"
    std::optional<std::string> fragment;  // without the "#"

    // Decimal port or the empty text.
    std::string port_text() const;
    std::string serialize() const;
};

// Parses an absolute URL (no base). Fails with "invalid URL" and a short reason.
Result<Url> parse_url(std::string_view text);

// True for http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

// Percent-decodes the text; the decoded bytes that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace velora
