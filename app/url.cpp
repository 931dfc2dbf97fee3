/*
 * Parses URL text into a Url record and writes it back with serialize. It trims surrounding
 * control characters and spaces, removes tabs and newlines, reads the scheme, cuts off the
 * fragment and then the query, reads the authority (credentials, host, port) and builds the path
 * with dot segments resolved. Each part is percent-encoded with its own encode set. Hosts of
 * special schemes other than "file" are percent-decoded, lowercased and refused if non-ASCII.
 * Other hosts keep their case and are only checked for forbidden characters.
 */
#include "app/url.h"

#include <cctype>
#include <vector>

#include "bridge/utf8.h"

namespace velora {
namespace {

// Covers every control byte and space; used only to trim the two ends of the input.
bool is_c0_or_space(unsigned char c) {
    return c <= 0x20;
}

bool is_ascii_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// -1 for a non-hex byte; callers test for a negative value.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// nullopt for "file" and non-special schemes, so any explicit port on them is always kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char c, EncodeSet set) {
    // Every set encodes bytes below 0x20 and above 0x7E, including DEL and each byte of a UTF-8
    // sequence: "é" becomes "%C3%A9". The C0 set adds nothing else.
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
        case EncodeSet::Path:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                   c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                   c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' ||
                   c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
                   c == '|';
    }
    return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
    // Upper-case hex. '%' is in no set, so text that is already encoded passes through unchanged.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_encode_set(c, set)) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
}

std::string encoded(std::string_view text, EncodeSet set) {
    std::string out;
    // Reserves only the input size; each encoded byte grows to three characters.
    out.reserve(text.size());
    append_encoded(out, text, set);
    return out;
}

Failure invalid(std::string_view reason) {
    return fail("invalid URL: " + std::string(reason));
}

// '%' is not forbidden here, so opaque hosts may keep percent-encoded bytes.
bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Checked after percent-decoding, so a domain written with "%2F" decodes to '/' and is refused.
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

Result<std::string> parse_host(std::string_view input, bool special) {
    // A bracketed host needs at least one character inside and is checked only for hex digits, ':'
    // and '.'. It is kept as written, lowercased.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 3 || input.back() != ']') return invalid("bad IPv6 address");
        for (char c : input.substr(1, input.size() - 2)) {
            if (hex_value(static_cast<unsigned char>(c)) < 0 && c != ':' && c != '.') {
                return invalid("bad IPv6 address");
            }
        }
        return lower_ascii(input);
    }
    // Reached for non-special schemes and also for "file", because parse_url passes special as
    // false for it; the host keeps its case.
    if (!special) {
        for (char c : input) {
            if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
                return invalid("forbidden host code point");
            }
        }
        return encoded(input, EncodeSet::C0);
    }
    if (input.empty()) return invalid("empty host");
    // Decoded before lowercasing: "Ex%41mple.COM" becomes "ExAmple.COM" and then "example.com".
    std::string domain = lower_ascii(percent_decode(input));
    for (char c : domain) {
        const auto byte = static_cast<unsigned char>(c);
        // Internationalised names are not needed by this program; refuse rather than guess.
        if (byte >= 0x80) return invalid("non-ASCII host");
        if (is_forbidden_domain_char(byte)) return invalid("forbidden host code point");
    }
    return domain;
}

// The encoded forms are matched in either case; a lone "." or "%2e" counts as single.
bool is_single_dot(std::string_view segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

bool is_double_dot(std::string_view segment) {
    // The size check lets strings of the wrong length skip the lowercase copy.
    if (segment.size() < 2 || segment.size() > 6) return false;
    std::string folded = lower_ascii(segment);
    return folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

// Builds the path of a hierarchical URL from the text after the authority.
std::string parse_path(std::string_view input, bool special) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The leading "/" (or "\" in special URLs) only starts the path.
    if (!input.empty() && (input[0] == '/' || (special && input[0] == '\\'))) start = 1;
    while (true) {
        std::size_t end = start;
        while (end < input.size() && input[end] != '/' && !(special && input[end] == '\\')) ++end;
        const std::string_view segment = input.substr(start, end - start);
        const bool last = end >= input.size();
        // ".." removes the previous segment and never goes above the root. As the last segment it
        // leaves an empty one, so "/a/b/.." becomes "/a/".
        if (is_double_dot(segment)) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            // A final "." also leaves a trailing empty segment: "/a/." becomes "/a/".
            if (last) segments.emplace_back();
        } else {
            segments.push_back(encoded(segment, EncodeSet::Path));
        }
        // At least one segment is always added, so the result always starts with "/"; empty input
        // gives "/".
        if (last) break;
        start = end + 1;
    }
    std::string path;
    for (const auto& segment : segments) path.append("/").append(segment);
    return path;
}

}  // namespace

// Only these schemes get slash-and-backslash handling, a required host and default ports.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::string Url::port_text() const {
    return port ? std::to_string(*port) : std::string();
}

std::string Url::serialize() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // Credentials are written only when one of them is non-empty, and the ':' only when there
        // is a password.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

Result<Url> parse_url(std::string_view text) {
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
    std::string_view input = cleaned;

    Url url;
    // Text without a scheme, such as "/path", is refused. "localhost:8080" parses with scheme
    // "localhost" and the opaque path "8080".
    if (input.empty() || !is_ascii_alpha(static_cast<unsigned char>(input[0]))) {
        return invalid("missing scheme");
    }
    std::size_t colon = 1;
    while (colon < input.size() &&
           (std::isalnum(static_cast<unsigned char>(input[colon])) || input[colon] == '+' ||
            input[colon] == '-' || input[colon] == '.')) {
        ++colon;
    }
    if (colon >= input.size() || input[colon] != ':') return invalid("missing scheme");
    url.scheme = lower_ascii(input.substr(0, colon));
    input.remove_prefix(colon + 1);
    const bool special = is_special_scheme(url.scheme);

    // The fragment and the query come off the end first; neither can hide the other's marker.
    if (auto hash = input.find('#'); hash != std::string_view::npos) {
        url.fragment = encoded(input.substr(hash + 1), EncodeSet::Fragment);
        input = input.substr(0, hash);
    }
    if (auto question = input.find('?'); question != std::string_view::npos) {
        url.query = encoded(input.substr(question + 1),
                            special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        input = input.substr(0, question);
    }

    auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
    bool has_authority = false;
    if (special && url.scheme != "file") {
        while (!input.empty() && is_slash(input.front())) input.remove_prefix(1);
        has_authority = true;
    } else if (input.size() >= 2 && is_slash(input[0]) && is_slash(input[1])) {
        input.remove_prefix(2);
        has_authority = true;
    }

    if (has_authority) {
        std::size_t end = 0;
        while (end < input.size() && !is_slash(input[end])) ++end;
        std::string_view authority = input.substr(0, end);
        input.remove_prefix(end);

        // The last '@' ends the credentials, so an earlier '@' is encoded into them: "a@b@h" gives
        // username "a%40b" and host "h". The first ':' separates the username from the password.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view credentials = authority.substr(0, at);
            const auto separator = credentials.find(':');
            url.username = encoded(credentials.substr(0, separator), EncodeSet::Userinfo);
            if (separator != std::string_view::npos) {
                url.password = encoded(credentials.substr(separator + 1), EncodeSet::Userinfo);
            }
            authority.remove_prefix(at + 1);
        }

        std::string_view host_text = authority;
        std::string_view port_text;
        bool has_port = false;
        // In a bracketed host the port colon is looked for only after ']', and a missing ']' is
        // refused.
        const std::size_t search_from =
            (!authority.empty() && authority[0] == '[') ? authority.find(']') : 0;
        if (search_from == std::string_view::npos) return invalid("bad IPv6 address");
        if (auto port_colon = authority.find(':', search_from);
            port_colon != std::string_view::npos) {
            host_text = authority.substr(0, port_colon);
            port_text = authority.substr(port_colon + 1);
            has_port = true;
        }
        if (has_port && host_text.empty()) return invalid("port without host");
        if (special && url.scheme != "file" && host_text.empty()) return invalid("empty host");
        if (!url.username.empty() || !url.password.empty() || has_port) {
            if (host_text.empty()) return invalid("credentials without host");
        }
        auto host = parse_host(host_text, special && url.scheme != "file");
        if (!host) return fail(host.error());
        url.host = std::move(host).value();
        // A "file" host of "localhost" is stored as the empty host.
        if (url.scheme == "file" && url.host == "localhost") url.host = std::string();

        // An empty port after ':' leaves no port. Each digit is checked for overflow, so a long
        // run of digits stops as soon as the value passes 65535.
        if (!port_text.empty()) {
            std::uint32_t port = 0;
            for (char c : port_text) {
                if (!is_ascii_digit(static_cast<unsigned char>(c))) return invalid("bad port");
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > 65535) return invalid("port out of range");
            }
            if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
        }
    } else if (special) {
        // Only "file" can get here, since other special schemes always take the authority branch;
        // "file:x" gives host "" and path "/x".
        url.host = std::string();  // file: without an authority
    }

    if (special || has_authority || (!input.empty() && input[0] == '/')) {
        url.path = (input.empty() && !special) ? std::string() : parse_path(input, special);
    } else {
        url.path = encoded(input, EncodeSet::C0);  // opaque path, e.g. "mailto:x@y"
    }
    return url;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it, as in "%zz" or a trailing "%4", is copied as it
        // is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(static_cast<unsigned char>(text[i + 1]));
            const int low = hex_value(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return to_valid_utf8(bytes);
}

}  // namespace velora
