// The window icon drawn into the program: 32 x 32 RGBA, rows top to bottom, not premultiplied.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velora {

inline constexpr std::uint32_t kDefaultIconSize = 32;

std::span<const std::uint8_t> default_icon_rgba();

}  // namespace velora
