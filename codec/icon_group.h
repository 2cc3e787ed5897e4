#pragma once
// The pictures of an icon file (.ico), for the window's icon.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelloran {

struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;                 // of the stored picture: 1, 4, 8, 24 or 32
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, width * height, top row first
};

// Every picture of an icon file, in the order of its directory. Pictures up
// to 24 bits take their transparency from the mask (a set bit is clear, and
// reads as 0); 32-bit ones from their alpha, or from the mask when every
// alpha is zero, as in files written before alpha was used. An index past
// the colour table reads as opaque black. Pictures kept as PNG are skipped.
// Empty when the bytes are no icon file, when any entry or picture is
// malformed or reaches past the end, or when nothing but PNG is left.
std::optional<std::vector<IconImage>> DecodeIconGroup(std::span<const std::uint8_t> bytes);

}  // namespace pelloran
