#pragma once
// Pictures of any size kept as GBA 8x8 tiles, as colour indices one per
// pixel: the form the general BMP and PNG writers take, and what an import
// gives back. Party icons (32 x 64, 4 bpp) and footprints (16 x 16, 1 bpp)
// are kept this way.

#include <cstdint>
#include <span>
#include <vector>

namespace pelloran {

// The tiles run in row-major order, width / 8 to a tile row, tile rows top
// to bottom. At 4 bits per pixel a tile is 32 bytes, 4 to a pixel row, the
// low nibble the left pixel; at 1 bit per pixel it is 8 bytes, one to a
// pixel row, bit k (bit 0 the lowest) the pixel in column k.
//
// The width * height colour indices, top row first. Tile bytes past the end
// of tiles read as 0. Empty unless width and height are positive multiples
// of 8 and bitsPerPixel is 1 or 4.
std::vector<std::uint8_t> TilesToIndices(std::span<const std::uint8_t> tiles, int width, int height, int bitsPerPixel);

// The inverse: width * height * bitsPerPixel / 8 bytes of tiles. Only the
// low bitsPerPixel bits of each index count, and indices past the end of
// indices read as 0. Empty for the sizes TilesToIndices refuses.
std::vector<std::uint8_t> IndicesToTiles(std::span<const std::uint8_t> indices, int width, int height,
                                         int bitsPerPixel);

}  // namespace pelloran
