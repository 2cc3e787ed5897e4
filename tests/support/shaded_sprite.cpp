/*
 * Paints shaded ellipses over one another on a flat background, with the numbers taken from one
 * seeded generator. A part draws its centre, radii and base colour first and then its lit pixels
 * draw more, so an added or dropped draw changes what comes after it. Later parts cover earlier
 * ones.
 */
#include "tests/support/shaded_sprite.h"

#include <algorithm>
#include <cmath>

namespace pelloran {

namespace {

// A small generator of our own, so that every system draws the same sprites.
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of a generator of this kind repeat after short periods, so they are
        // dropped.
        return state >> 8;
    }
    double Unit() { return static_cast<double>(Next() % 100000) / 100000.0; }
};

std::uint32_t Pack(double r, double g, double b) {
    // Adding a half rounds to the nearest value: 254.6 becomes 255. Clamping first keeps the
    // result at 255 or below, so it can't spill into the next channel.
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

}  // namespace

ShadedSprite MakeShadedSprite(std::uint32_t seed, int steps, int parts, int width, int height) {
    Random random{seed * 2654435761u + 12345u};
    ShadedSprite sprite;
    sprite.width = width;
    sprite.height = height;
    sprite.background = Pack(80 + 100 * random.Unit(), 160 + 90 * random.Unit(), 80 + 100 * random.Unit());
    sprite.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), sprite.background);
    for (int p = 0; p < parts; ++p) {
        const double cx = width * (0.3 + 0.4 * random.Unit()), cy = height * (0.3 + 0.4 * random.Unit());
        const double rx = width * (0.15 + 0.2 * random.Unit()), ry = height * (0.15 + 0.2 * random.Unit());
        const double base[3] = {40 + 215 * random.Unit(), 40 + 215 * random.Unit(), 40 + 215 * random.Unit()};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // u and v run from -1 to 1 across the ellipse, so d is 0 at its centre and 1 on
                // its rim.
                const double u = (x - cx) / rx, v = (y - cy) / ry;
                const double d = u * u + v * v;
                if (d > 1) continue;
                std::uint32_t& pixel = sprite.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
                if (d > 0.82) {
                    pixel = Pack(base[0] * 0.2, base[1] * 0.2, base[2] * 0.25);
                    continue;
                }
                // Lit from the top left: brightest there, darkest at the far rim.
                double light = std::clamp(0.55 - 0.35 * u - 0.35 * v + 0.3 * (1 - d), 0.0, 1.0);
                if (steps > 0) {
                    // With 4 steps, 0.6 becomes floor(2.4) / 3 = 0.67, and a full 1.0 becomes 4 /
                    // 3, which the next line cuts to 1. The max avoids dividing by zero for a
                    // single step.
                    light = std::floor(light * steps) / std::max(steps - 1, 1);
                    light = std::min(light, 1.0);
                } else {
                    light = std::clamp(light + 0.06 * (random.Unit() - 0.5), 0.0, 1.0);
                }
                const double shade = 0.35 + 0.75 * light;
                // Highlights drift toward white, shadows toward blue, as artists shade.
                const double warm = std::max(0.0, light - 0.8) * 2;
                // In steps the grain is 0, yet the calls below still draw their numbers, so
                // skipping them would change the following parts.
                const double grain = steps > 0 ? 0 : 14;
                pixel = Pack(base[0] * shade + warm * 60 + grain * (random.Unit() - 0.5),
                             base[1] * shade + warm * 60 + grain * (random.Unit() - 0.5),
                             base[2] * shade + (1 - light) * 30 + warm * 40 + grain * (random.Unit() - 0.5));
            }
        }
    }
    return sprite;
}

}  // namespace pelloran
