/*
 * Converts pictures between packed 8x8 tiles and a flat array with one colour index per byte. Both
 * directions check the size and depth first, then share one address calculation, so that they
 * agree on the layout. Unpacking at 4 bits is the exception: it walks the tile bytes in storage
 * order and has to give the same result. Input that is too short is no error, as the rest counts
 * as 0.
 */
#include "codec/tile_picture.h"

#include <cstddef>

namespace pelloran {

namespace {

bool WholeTiles(int width, int height, int bitsPerPixel) {
    return width > 0 && height > 0 && width % 8 == 0 && height % 8 == 0 && (bitsPerPixel == 1 || bitsPerPixel == 4);
}

// Where pixel (x, y) lives: the byte's offset in the tiles and the shift of
// its bits within that byte. Both depths keep the leftmost pixel lowest.
struct TileBits {
    std::size_t offset;
    unsigned shift;
};

// Skips the whole tiles before the pixel, then counts bits inside its own. In a picture 16 wide at
// 4 bits, pixel (9, 2) is in tile 1 at bit (2 * 8 + 1) * 4 = 68: offset 32 + 8 = 40, shift 4.
TileBits Locate(std::size_t x, std::size_t y, std::size_t width, int bitsPerPixel) {
    const std::size_t bpp = static_cast<std::size_t>(bitsPerPixel);
    const std::size_t tile = (y / 8) * (width / 8) + x / 8;
    const std::size_t bit = ((y % 8) * 8 + x % 8) * bpp;  // within the tile
    return {tile * 8 * bpp + bit / 8, static_cast<unsigned>(bit % 8)};
}

}  // namespace

std::vector<std::uint8_t> TilesToIndices(std::span<const std::uint8_t> tiles, int width, int height, int bitsPerPixel) {
    if (!WholeTiles(width, height, bitsPerPixel)) return {};
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const unsigned mask = (1u << bitsPerPixel) - 1;
    std::vector<std::uint8_t> indices(w * h);
    if (bitsPerPixel == 4) {
        // A tile row at a time: 4 bytes, two pixels each, the left one low.
        std::size_t from = 0;
        // from only ever moves forward, so the loops must stay nested in the order the bytes are
        // stored: tile row, tile, pixel row, byte.
        for (std::size_t ty = 0; ty < h / 8; ++ty) {
            for (std::size_t tx = 0; tx < w / 8; ++tx) {
                for (std::size_t r = 0; r < 8; ++r) {
                    std::uint8_t* out = indices.data() + (ty * 8 + r) * w + tx * 8;
                    for (std::size_t b = 0; b < 4; ++b, ++from) {
                        const unsigned byte = from < tiles.size() ? tiles[from] : 0u;
                        out[2 * b] = static_cast<std::uint8_t>(byte & 0xF);
                        out[2 * b + 1] = static_cast<std::uint8_t>(byte >> 4);
                    }
                }
            }
        }
        return indices;
    }
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const TileBits at = Locate(x, y, w, bitsPerPixel);
            const unsigned b = at.offset < tiles.size() ? tiles[at.offset] : 0u;
            indices[y * w + x] = static_cast<std::uint8_t>((b >> at.shift) & mask);
        }
    }
    return indices;
}

std::vector<std::uint8_t> IndicesToTiles(std::span<const std::uint8_t> indices, int width, int height,
                                         int bitsPerPixel) {
    if (!WholeTiles(width, height, bitsPerPixel)) return {};
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const unsigned mask = (1u << bitsPerPixel) - 1;
    std::vector<std::uint8_t> tiles(w * h * static_cast<std::size_t>(bitsPerPixel) / 8);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const unsigned value = i < indices.size() ? indices[i] & mask : 0u;
            const TileBits at = Locate(x, y, w, bitsPerPixel);
            // Two or eight pixels share a byte, so each is merged into what is there; this relies
            // on tiles starting out zeroed and on value being masked.
            tiles[at.offset] = static_cast<std::uint8_t>(tiles[at.offset] | value << at.shift);
        }
    }
    return tiles;
}

}  // namespace pelloran
