// Small UTF-8 helpers for texts that come from outside (URI lists, event names). There is no
// Unicode library in the core, so decoding is done by hand here, once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at `position` and moves `position` past it. An ill-formed
// sequence gives U+FFFD and consumes its maximal valid prefix (at least one byte), so that a
// whole text decodes the way browsers decode it.
char32_t decode_utf8_at(std::string_view text, std::size_t& position);

void append_utf8(std::string& out, char32_t code_point);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace velora
