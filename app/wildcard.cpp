#include "app/wildcard.h"

#include <cstddef>

namespace velora {
namespace {

// Length of the UTF-8 sequence starting at text[i], so that "?" takes one character, not one
// byte, of a non-ASCII label.
std::size_t character_length(std::string_view text, std::size_t i) {
    std::size_t length = 1;
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// Tries the class starting at pattern[p] ("[") against text[t]. Returns the pattern index after
// the class, or npos when the class is not closed (the "[" is then an ordinary character).
std::size_t match_class(std::string_view pattern, std::size_t p, unsigned char c, bool& matched) {
    std::size_t i = p + 1;
    bool negated = false;
    if (i < pattern.size() && pattern[i] == '!') {
        negated = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (pattern[i] != ']' || first)) {
        first = false;
        auto low = static_cast<unsigned char>(pattern[i]);
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            auto high = static_cast<unsigned char>(pattern[i + 2]);
            if (c >= low && c <= high) found = true;
            i += 3;
        } else {
            if (c == low) found = true;
            ++i;
        }
    }
    if (i >= pattern.size()) return std::string_view::npos;
    matched = found != negated;
    return i + 1;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view label) {
    std::size_t p = 0, t = 0;
    std::size_t star_p = std::string_view::npos, star_t = 0;
    while (t < label.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                star_p = p++;
                star_t = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                t += character_length(label, t);
                continue;
            }
            if (pc == '[') {
                bool matched = false;
                const std::size_t after =
                    match_class(pattern, p, static_cast<unsigned char>(label[t]), matched);
                if (after != std::string_view::npos) {
                    if (matched) {
                        p = after;
                        ++t;
                        continue;
                    }
                } else if (label[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pc == label[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        // Mismatch: let the last "*" take one more character, or fail.
        if (star_p == std::string_view::npos) return false;
        p = star_p + 1;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace velora
