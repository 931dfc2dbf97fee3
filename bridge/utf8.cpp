/*
 * Converts between bytes and Unicode code points by hand, with `position` as the only state shared
 * between a caller and `decode_utf8_at`. `decode_utf8_at` reads one code point and advances
 * `position`. `append_utf8` writes a code point back as UTF-8. `to_valid_utf8` chains the two
 * until the input is used up, which rebuilds the text with each ill-formed part turned into
 * U+FFFD.
 */
#include "bridge/utf8.h"

namespace velora {

// Example: the bytes E2 82 AC have a lead in the three-byte range, giving 0x2. The byte 0x82 then
// makes (0x2<<6)|0x02 = 0x82, and 0xAC makes (0x82<<6)|0x2C = 0x20AC, so `position` moves forward
// by 3.
char32_t decode_utf8_at(std::string_view text, std::size_t& position) {
    auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Leads 0x80–0xC1 and 0xF5–0xFF start no valid sequence, so exactly one byte is consumed
        // for each.
        ++position;
        return kReplacementCharacter;
    }
    std::size_t next = position + 1;
    for (std::size_t i = 1; i < length; ++i, ++next) {
        if (next >= text.size()) {
            // Stopping at the byte that did not fit leaves it for the next call. For E2 82 'A',
            // the bytes E2 82 give one U+FFFD and 'A' is decoded on its own.
            position = next;
            return kReplacementCharacter;
        }
        const unsigned char byte = byte_at(next);
        // Only the second byte has narrowed bounds; the third and fourth accept any continuation
        // byte.
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (byte < min || byte > max) {
            position = next;
            return kReplacementCharacter;
        }
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    position = next;
    return code_point;
}

// The byte count comes from the size of the value. U+20AC takes the three-byte branch: 0xE0|0x2 =
// E2, 0x80|0x02 = 82, 0x80|0x2C = AC.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    // This is only a starting size: a single stray byte such as 0xFF becomes the three bytes EF BF
    // BD.
    out.reserve(bytes.size());
    std::size_t position = 0;
    // Re-encoding a well-formed sequence gives back its own bytes.
    while (position < bytes.size()) append_utf8(out, decode_utf8_at(bytes, position));
    return out;
}

}  // namespace velora
