#include "app/url_pattern.h"

#include <cctype>

namespace velora {
namespace {

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
           c == '*';
}

// Finds the first unescaped character of `stops` at or after `from`.
std::size_t find_unescaped(std::string_view text, std::string_view stops, std::size_t from = 0) {
    // A backslash hides the character after it, so "a\:b" has no stop at its colon; a trailing
    // backslash just ends the scan.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (stops.find(text[i]) != std::string_view::npos) return i;
    }
    return std::string_view::npos;
}

}  // namespace

Result<UrlPatternInit> parse_pattern_constructor_string(std::string_view text) {
    UrlPatternInit init;
    // The protocol ends at the first unescaped ":" only when no "/", "?" or "#" comes before it,
    // so "/path" and ":x" both fail here.
    const auto colon = find_unescaped(text, ":/?#");
    if (colon == std::string_view::npos || text[colon] != ':' || colon == 0) {
        return fail("URL pattern without a protocol needs a base URL");
    }
    for (char c : text.substr(0, colon)) {
        if (!is_scheme_char(c)) return fail("invalid protocol in URL pattern");
    }
    init.protocol = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    bool authority = false;
    // An authority is read after "//", and for special schemes even without it; "*" is not
    // special, so "*:x" has no authority.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        authority = true;
    } else if (is_special_scheme(*init.protocol)) {
        authority = true;
    }

    if (authority) {
        const auto end = find_unescaped(rest, "/?#");
        std::string_view host_part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last "@" separates credentials from the host, so "a@b@host" gives the username "a@b"
        // and the host "host".
        if (auto at = host_part.rfind('@'); at != std::string_view::npos) {
            std::string_view credentials = host_part.substr(0, at);
            const auto separator = find_unescaped(credentials, ":");
            init.username = std::string(credentials.substr(0, separator));
            if (separator != std::string_view::npos) {
                init.password = std::string(credentials.substr(separator + 1));
            }
            host_part.remove_prefix(at + 1);
        }
        std::size_t port_colon = std::string_view::npos;
        // For a bracketed IPv6 host the port colon is searched only after "]", so "[::1]:8080"
        // gives the hostname "[::1]" and the port "8080".
        if (!host_part.empty() && host_part[0] == '[') {
            const auto close = host_part.find(']');
            if (close == std::string_view::npos) return fail("invalid hostname in URL pattern");
            port_colon = find_unescaped(host_part, ":", close);
        } else {
            port_colon = find_unescaped(host_part, ":");
        }
        init.hostname = std::string(host_part.substr(0, port_colon));
        if (port_colon != std::string_view::npos) {
            init.port = std::string(host_part.substr(port_colon + 1));
        }
    }

    const auto search_or_hash = find_unescaped(rest, "?#");
    const std::string_view path = rest.substr(0, search_or_hash);
    if (!path.empty() || authority == false) init.pathname = std::string(path);
    if (search_or_hash != std::string_view::npos) {
        rest.remove_prefix(search_or_hash);
        // For the rest "?a=1#x" the hash sits at index 4, so the search is the 3 characters "a=1",
        // and the remaining "#x" gives the hash "x".
        if (rest[0] == '?') {
            const auto hash = find_unescaped(rest, "#");
            init.search = std::string(
                rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1));
            rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
        }
        if (!rest.empty() && rest[0] == '#') init.hash = std::string(rest.substr(1));
    }
    if (init.hostname && !init.port) init.port = std::string();
    return init;
}

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init) {
    const std::optional<std::string>* sources[] = {&init.protocol, &init.username, &init.password,
                                                   &init.hostname, &init.port,     &init.pathname,
                                                   &init.search,   &init.hash};
    UrlPattern pattern;
    for (std::size_t index = 0; index < 8; ++index) {
        // An empty string stays an empty component, which matches only empty text, unlike an
        // absent one.
        const std::string text = sources[index]->value_or("*");
        // parse_url gives a lower-case scheme, and a lower-case host for special schemes; the
        // other components are compared exactly as written.
        const bool case_folded = index == 0 || index == 3;  // protocol and hostname
        Component& component = pattern.m_components[index];
        auto append_literal = [&](char c) {
            // Adjacent literal characters join one part and a new part starts only after a
            // wildcard, so literal and wildcard parts alternate.
            if (component.empty() || component.back().wildcard) component.push_back(Part{});
            component.back().literal.push_back(
                case_folded ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c);
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\\') {
                if (++i >= text.size()) return fail("URL pattern ends with a backslash");
                append_literal(text[i]);
            } else if (c == '*') {
                if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '+')) {
                    return fail("unsupported modifier in URL pattern");
                }
                // Runs of "*" collapse into one wildcard part, so "**" behaves like "*".
                if (component.empty() || !component.back().wildcard) {
                    component.push_back(Part{.wildcard = true, .literal = {}});
                }
            } else if (c == '(' || c == ')' || c == '{' || c == '}') {
                return fail("unsupported group in URL pattern");
            } else if (c == ':' && i + 1 < text.size() &&
                       (std::isalpha(static_cast<unsigned char>(text[i + 1])) ||
                        text[i + 1] == '_' || text[i + 1] == '$')) {
                // Only a ":" followed by a letter, "_" or "$" is refused; ":8080" and the colons
                // of "[::1]" stay literal.
                return fail("unsupported named group in URL pattern");
            } else {
                append_literal(c);
            }
        }
    }
    return pattern;
}

bool UrlPattern::matches(const Component& component, std::string_view text) {
    // Literal runs separated by wildcards: the first run is anchored at the start, the last at
    // the end, the middle ones are taken at their first occurrence (which is always safe when a
    // wildcard sits on both sides).
    if (component.empty()) return text.empty();
    // For the parts "/a", "*", ".md" against "/a/b.md": the prefix leaves "/b.md", the suffix
    // leaves "/b", and only the wildcard is left, so it matches.
    std::size_t first = 0, last = component.size();
    if (!component.front().wildcard) {
        const auto& literal = component.front().literal;
        if (text.substr(0, literal.size()) != literal) return false;
        text.remove_prefix(literal.size());
        first = 1;
        if (component.size() == 1) return text.empty();
    }
    if (!component.back().wildcard) {
        const auto& literal = component.back().literal;
        // The suffix is checked on what remains after the prefix, so the two never overlap:
        // "ab*ba" fails on "aba".
        if (text.size() < literal.size() || text.substr(text.size() - literal.size()) != literal) {
            return false;
        }
        text.remove_suffix(literal.size());
        last -= 1;
    }
    for (std::size_t i = first; i < last; ++i) {
        if (component[i].wildcard) continue;
        const auto found = text.find(component[i].literal);
        if (found == std::string_view::npos) return false;
        text.remove_prefix(found + component[i].literal.size());
    }
    return true;
}

bool UrlPattern::test(std::string_view url) const {
    auto parsed = parse_url(url);
    return parsed.ok() && test(*parsed);
}

bool UrlPattern::test(const Url& url) const {
    // The port text is held in this local because the view below points into it; an absent
    // (default) port gives the empty text that a pattern's empty port requires.
    const std::string port = url.port_text();
    const std::string_view values[] = {
        url.scheme,
        url.username,
        url.password,
        url.host ? std::string_view(*url.host) : std::string_view(),
        port,
        url.path,
        url.query ? std::string_view(*url.query) : std::string_view(),
        url.fragment ? std::string_view(*url.fragment) : std::string_view()};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!matches(m_components[i], values[i])) return false;
    }
    return true;
}

}  // namespace velora
