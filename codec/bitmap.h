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
