/*
 * Encodes each four-byte big-endian group as five base-85 digits, most significant digit first; an
 * empty input gives an empty string.
 */
#include "bridge/z85.h"

namespace velora {

Result<std::string> z85_encode(std::span<const std::uint8_t> data) {
    static constexpr char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    if (data.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
    std::string text;
    text.reserve(data.size() / 4 * 5);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        // Example: bytes 00 00 00 01 give the value 1, and the digits fill in from the right,
        // producing "00001".
        std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                              (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
        char block[5];
        for (int k = 4; k >= 0; --k) {
            block[k] = kAlphabet[value % 85];
            value /= 85;
        }
        text.append(block, 5);
    }
    return text;
}

}  // namespace velora
