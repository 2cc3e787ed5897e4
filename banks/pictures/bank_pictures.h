#pragma once
// Every picture of a bank at once, read as the export reads each one: the
// window's bank browser draws its thumbnails from them, the console's sheet
// command lays them out into one PNG.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/bitmap.h"

namespace pelloran {

struct BankPicture {
    bool drawn = false;
    std::string refusal;  // the export's message for this picture, when not drawn
    BmpPaletteEntries palette{};
    std::int16_t height = 0;            // rows, when drawn
    std::int16_t width = 0;             // columns, when drawn
    // A picture of frames side by side gives its first frame alone, which
    // is then the whole of what is drawn (not its top square).
    bool firstFrame = false;
    std::vector<std::uint8_t> indices;  // width x height colour indices, top row first
};

struct BankPictures {
    std::int16_t width = 64;            // of the widest picture the bank may hold
    std::int16_t height = 0;            // of the tallest picture the bank may hold
    std::vector<BankPicture> pictures;  // in picture order
    std::vector<std::string> names;     // on a bank of names, each picture's ("" for none)
};

inline constexpr int kDefaultSheetColumns = 16;
inline constexpr int kMaxSheetColumns = 64;

// A contact sheet: 8-bit RGBA, top row first, columns cells of the bank's
// width x height to a row, picture r * columns + c in cell (c, r), a shorter
// or narrower picture at its cell's top left. Index 0, the rest of a cell below a shorter
// picture and cells without a picture are fully transparent (all four bytes 0).
struct SheetImage {
    int width = 0;
    int height = 0;
    std::int32_t drawn = 0;  // pictures drawn into it
    std::vector<std::uint8_t> rgba;
};

// columns is 1 to kMaxSheetColumns. A bank without pictures still gets one
// row of empty cells, as an image has at least one row.
SheetImage ComposeSheet(const BankPictures& bank, int columns);

}  // namespace pelloran
