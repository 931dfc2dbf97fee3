// A rounded indigo tile with a white "V": computed at compile time, so the icon is plain data in
// the executable and costs nothing at start-up.
#include "app/default_icon.h"

namespace velora {
namespace {

constexpr int kSize = static_cast<int>(kDefaultIconSize);
constexpr int kSamples = 4;  // 4 x 4 supersampling for smooth edges

// Inside the tile: a square with corners rounded by radius 7, one pixel of margin.
constexpr bool in_tile(double x, double y) {
    constexpr double lo = 1.0, hi = kSize - 1.0, r = 7.0;
    if (x < lo || x > hi || y < lo || y > hi) return false;
    const double cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
    const double cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Distance test against a segment, squared, without a square root.
constexpr bool near_segment(double px, double py, double ax, double ay, double bx, double by,
                            double half_width) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy <= half_width * half_width;
}

constexpr bool in_mark(double x, double y) {
    return near_segment(x, y, 9.0, 9.5, 16.0, 23.0, 2.2) ||
           near_segment(x, y, 23.0, 9.5, 16.0, 23.0, 2.2);
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> draw_icon() {
    std::array<std::uint8_t, kSize * kSize * 4> pixels{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int tile = 0, mark = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    if (in_tile(px, py)) {
                        ++tile;
                        if (in_mark(px, py)) ++mark;
                    }
                }
            }
            constexpr int total = kSamples * kSamples;
            // Vertical gradient from indigo to violet, the mark blended in white.
            const int base_r = 67 + (94 - 67) * y / (kSize - 1);
            const int base_g = 56 + (53 - 56) * y / (kSize - 1);
            const int base_b = 202 + (177 - 202) * y / (kSize - 1);
            auto blend = [&](int base) {
                return tile == 0 ? 0 : (base * (tile - mark) + 255 * mark) / tile;
            };
            const int offset = (y * kSize + x) * 4;
            pixels[offset + 0] = static_cast<std::uint8_t>(blend(base_r));
            pixels[offset + 1] = static_cast<std::uint8_t>(blend(base_g));
            pixels[offset + 2] = static_cast<std::uint8_t>(blend(base_b));
            pixels[offset + 3] = static_cast<std::uint8_t>(255 * tile / total);
        }
    }
    return pixels;
}

constexpr auto kIcon = draw_icon();
static_assert(kIcon.size() == 4096);

}  // namespace

std::span<const std::uint8_t> default_icon_rgba() {
    return kIcon;
}

}  // namespace velora
