#pragma once
// The file forms the pictures are kept in: Windows bitmaps (plain and
// 4-bit run-length), icon files and PNG, each written from scratch.

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace art {

using Bytes = std::vector<std::uint8_t>;

// A bottom-up bitmap with a 40-byte info header and a full colour table of
// 2^bitCount entries (bitCount 1, 4 or 8); rle4 (bitCount 4 only) stores the
// rows run-length encoded.
Bytes BitmapFile(const Indexed& image, int bitCount, bool rle4 = false);

// The rows of a 4-bit image in run-length form, bottom row first, with the
// end-of-line and end-of-bitmap escapes. runs and literals, when given, count
// the encoded runs and the absolute runs written.
Bytes EncodeRle4(const Indexed& image, int* runs = nullptr, int* literals = nullptr);

struct IconPicture {
    Canvas canvas;
    int bitCount;                // 4, 8 or 32
    std::vector<Rgb8> palette;   // for 4 and 8 bits: black first; empty to find one
};

// An icon file holding the pictures in the given order. The 4- and 8-bit
// ones get their palette or one found by median cut (black first, as the
// masked pixels must be black), and a mask where alpha is below one half;
// the 32-bit ones keep their alpha and get a mask where it is zero.
Bytes IconFile(const std::vector<IconPicture>& pictures);

// An 8-bit RGBA PNG, its data kept in stored (uncompressed) deflate blocks.
Bytes PngFile(const Canvas& canvas);

// Writes the bytes; false with a message on stderr when that fails.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace art
