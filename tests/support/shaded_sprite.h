#pragma once
// Sprites as artists shade them, made in code: a few round parts on a
// plain background, each lit from the top left in a number of steps, with
// a dark outline. More steps give more colours than a palette holds;
// smooth shading with a little grain gives hundreds.

#include <cstdint>
#include <vector>

namespace pelloran {

struct ShadedSprite {
    int width = 64;
    int height = 64;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, top row first
    std::uint32_t background = 0;    // the colour of the pixels around the parts (and the top-left one)
};

// seed chooses the parts and their colours; steps is the number of shades of
// each part (0 for smooth shading with grain).
ShadedSprite MakeShadedSprite(std::uint32_t seed, int steps, int parts = 3, int width = 64, int height = 64);

}  // namespace pelloran
