// Z85 (ZeroMQ RFC 32): binary to printable text, 4 bytes to 5 characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/result.h"

namespace velora {

// Fails when the input length is not a multiple of 4, which the encoding cannot represent.
Result<std::string> z85_encode(std::span<const std::uint8_t> data);

}  // namespace velora
