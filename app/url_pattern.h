// The part of the URL Pattern standard the access check needs: patterns written as constructor
// strings ("https://host/*"), whose components are literal text and "*" wildcards.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "app/url.h"

namespace velora {

// The components a constructor string gives; an absent one becomes "*" when compiled.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
};

// Splits a constructor string into components. Like the standard, a pattern that names a
// hostname but no port gets the empty port, so it matches only the scheme's default port.
Result<UrlPatternInit> parse_pattern_constructor_string(std::string_view text);

class UrlPattern {
  public:
    // Fails on syntax outside the supported subset (named groups, regular expressions,
    // modifiers), rather than matching something other than what the text says.
    static Result<UrlPattern> compile(const UrlPatternInit& init);

    // The standard's test of a whole address; an address that does not parse never matches.
    bool test(std::string_view url) const;
    bool test(const Url& url) const;

  private:
    struct Part {
        bool wildcard = false;
        std::string literal;
    };
    using Component = std::vector<Part>;
    static bool matches(const Component& component, std::string_view text);

    // protocol, username, password, hostname, port, pathname, search, hash
    std::array<Component, 8> m_components;
};

}  // namespace velora
