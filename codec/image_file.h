#pragma once
// Pictures users bring back after editing an export: BMP in the forms real
// editors write, and PNG; and the indexed PNG that an export may write.
// Also the inverses of the export's conversions, for putting a picture back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/bitmap.h"

namespace pelloran {

// A decoded image, top row first.
struct ImportImage {
    int width = 0;
    int height = 0;
    // Indexed images: one colour index per pixel, and the image's own colour
    // table (0x00RRGGBB, as BmpPaletteEntries holds them), 1 to 256 entries;
    // an index may lie past the table's end.
    bool indexed = true;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> palette;
    // True-colour images: one 0x00RRGGBB value per pixel, and its alpha
    // (0 transparent), or no alpha at all when the image has no such channel.
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> alpha;
    // Indexed PNG with a tRNS chunk: the alpha of each palette entry (0
    // transparent; entries the chunk leaves out are 255). Empty otherwise.
    std::vector<std::uint8_t> paletteAlpha;
};

// Reads a BMP (1/4/8-bit indexed, uncompressed or RLE4/RLE8, top-down or
// bottom-up, 12-, 40-, 52-, 56-, 108- or 124-byte info header; 16-, 24- and
// 32-bit true colour, plain or with colour masks) or a PNG (any bit depth and
// colour type, interlaced or not; palette images stay indexed, with their
// transparency in paletteAlpha, the others become true colour with their
// alpha channel or transparent colour). A BMP's alpha counts only when some pixel
// has alpha other than 0: many writers leave the fourth byte of a 32-bit
// pixel at 0. Pixels an RLE file
// skips take index 0. Empty when the bytes are no such image, are cut short,
// or hold more than 2^24 pixels (checked before anything is allocated);
// error, when given, says why in a few words.
std::optional<ImportImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<ImportImage> ReadImageFile(const std::string& path, std::string* error = nullptr);

// Whether a file name asks for a PNG: it ends in ".png", any letter case.
bool IsPngName(const std::string& name);

// The indexed PNG of an export: bit depth 4, exactly 16 palette entries, not
// interlaced; the same pixels as EncodeBmp's file (pixelBuffer holds its
// bottom-up rows of 32 bytes, left pixel in the high nibble). Empty when
// bmpHeight is not positive or pixelBuffer is too short.
std::vector<std::uint8_t> EncodePng(std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                                    std::span<const std::uint8_t> pixelBuffer);
// Writes EncodePng's bytes with the same guarantees as WriteBmpFile (both
// go through WriteFileSafely).
bool WritePngFile(const std::string& path, std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                  std::span<const std::uint8_t> pixelBuffer, std::string* error = nullptr);

// An indexed PNG of any size at bit depth 1 or 4, not interlaced, with a
// PLTE chunk of exactly palette's entries (0x00RRGGBB, 2^bitDepth of them)
// and, when index0Transparent, a tRNS chunk of one entry that makes index 0
// transparent. indices holds width * height colour indices, top row first,
// of which only the low bitDepth bits count. For width 64 at depth 4 without
// transparency it gives EncodePng's bytes for the same picture. Empty when
// a size is not positive, the depth or the palette's size is another,
// indices is too short, or the picture is too large for PNG's writer.
std::vector<std::uint8_t> EncodeIndexedPng(int width, int height, int bitDepth, std::span<const std::uint32_t> palette,
                                           std::span<const std::uint8_t> indices, bool index0Transparent = false);

// An 8-bit RGBA PNG, not interlaced, of width x height pixels given as
// rgba, top row first, four bytes a pixel. Empty when a size is not positive
// or rgba is too short.
std::vector<std::uint8_t> EncodeRgbaPng(int width, int height, std::span<const std::uint8_t> rgba);

// The inverse of TilesToRows: the first n bytes of 8x8 4-bpp tiles from
// bottom-up rows of 32 bytes (nibbles swapped back). False, filling nothing,
// when n is negative, not a multiple of 256, or larger than either buffer.
bool RowsToTiles(std::span<const std::uint8_t> pixelBuffer, std::int32_t n,
                 std::span<std::uint8_t> tileBuffer);

// The inverse of ConvertPalette: 16 colours as 32 bytes of little-endian
// 15-bit GBA colours (the top five bits of each channel, bit 15 clear).
std::array<std::uint8_t, 32> PaletteToGba(const BmpPaletteEntries& bmpPalette);

}  // namespace pelloran
