#pragma once
// From decompressed GBA tiles and palette to a 16-colour, 64-pixel-wide
// Windows bitmap.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/safe_file.h"  // WriteFileSafely, which the picture writers use

namespace pelloran {

inline constexpr int kBmpWidth = 64;
inline constexpr int kBmpHeaderSize = 118;  // file header, info header, 16 colours

// 16 colour entries; each value's little-endian bytes are blue, green, red, 0.
using BmpPaletteEntries = std::array<std::uint32_t, 16>;

// Fills all 16 entries from the 15-bit colours in bytes 0-31 of paletteBuffer
// (bytes beyond the span's end read as 0).
void ConvertPalette(std::span<const std::uint8_t> paletteBuffer, BmpPaletteEntries& bmpPalette);

// Rearranges the first n bytes of 8x8 4-bpp tiles into bottom-up bitmap rows
// of 32 bytes, swapping the nibbles of every byte. n <= 0 fills nothing.
// Returns false, filling nothing, when n is larger than either buffer. When n
// is not a whole number of 256-byte tile rows some source indices may lie at
// or beyond tileBuffer's end; those bytes read as 0.
bool TilesToRows(std::span<const std::uint8_t> tileBuffer, std::int32_t n,
                 std::span<std::uint8_t> pixelBuffer);

// The complete BMP file: headers, colours, then rows 0 to bmpHeight - 1 of
// pixelBuffer (32 bytes each). Empty when bmpHeight is not positive or
// pixelBuffer holds fewer than 32 * bmpHeight bytes.
std::vector<std::uint8_t> EncodeBmp(std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                                    std::span<const std::uint8_t> pixelBuffer);

// A bottom-up, uncompressed BMP of any size at 1 or 4 bits per pixel, with
// the same headers EncodeBmp writes; each row is padded with zero to a
// multiple of 4 bytes. palette holds exactly 2^bitsPerPixel entries
// (0x00RRGGBB, as BmpPaletteEntries holds them) and indices width * height
// colour indices, top row first, of which only the low bitsPerPixel bits
// count. For width 64 at 4 bits it gives EncodeBmp's bytes for the same
// picture. Empty when a size is not positive, the depth or the palette's
// size is another, indices is too short, or the file would pass 4 GiB.
std::vector<std::uint8_t> EncodeIndexedBmp(int width, int height, int bitsPerPixel,
                                           std::span<const std::uint32_t> palette,
                                           std::span<const std::uint8_t> indices);

// Writes EncodeBmp's bytes to path as WriteFileSafely does. On failure
// returns false and, when error is given, a short reason.
bool WriteBmpFile(const std::string& path, std::int16_t bmpHeight,
                  const BmpPaletteEntries& bmpPalette, std::span<const std::uint8_t> pixelBuffer,
                  std::string* error = nullptr);

// A decoded 4-bpp uncompressed BMP, for the preview and for checking files.
struct BmpImage {
    int width = 0;
    int height = 0;           // rows, always positive
    bool bottomUp = true;
    BmpPaletteEntries palette{};
    std::vector<std::uint8_t> indices;  // width * height colour indices, top row first
};

// Reads a 4-bit-per-pixel uncompressed BMP with the 40-byte header; empty
// when the bytes are not such a file or are cut short.
std::optional<BmpImage> DecodeBmp(std::span<const std::uint8_t> bytes);
std::optional<BmpImage> ReadBmpFile(const std::string& path);

}  // namespace pelloran
