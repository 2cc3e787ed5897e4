/*
 * Tests the image codec by building BMP and PNG files in memory, decoding them and comparing the
 * result with a picture worked out separately from the same inputs. Small BMP and RLE writers and
 * a libpng-based PNG writer supply the input files, so the decoder is checked against something
 * other than the codec's own encoders. The encoders are then tested through the decoder, and by
 * looking at the PNG chunks they emit. Further tests round-trip the tile and palette conversions
 * and pin the exact error text for damaged files. Expected pictures are held top row first,
 * whatever order the rows have in the file.
 */
#include "codec/image_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/same_bytes.h"
#include "support/temp_dir.h"

namespace pelloran {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colours = std::vector<std::uint32_t>;  // 0x00RRGGBB

// Writes the low 16 bits, low byte first, and drops anything above them. Put32 relies on that when
// it passes the whole value first and then the value shifted down by 16.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Little-endian, as BMP fields are: 0x102030 becomes 30 20 10 00. Negative sizes arrive here cast
// to unsigned and keep their two's complement bits.
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

// An index picture with runs of 1 to 5 equal pixels, so that RLE files get
// both encoded runs and absolute runs.
Bytes Pattern(int width, int height, int colours) {
    // Row y has runs of 1 + y % 5 pixels and starts at index 3 * y, taken modulo the colour count.
    // Row 1 with 16 colours begins 3, 3, 4, 4, 5, 5. The shift makes neighbouring rows differ, so
    // a decoder that flips or repeats rows is noticed.
    Bytes indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            indices.push_back(static_cast<std::uint8_t>((x / (1 + y % 5) + 3 * y) % colours));
        }
    }
    return indices;
}

// Entry 0 is 0x102030 and entry 1 is 0x112335. The step is odd, so no two entries are equal within
// 24 bits, and the three channels differ so that swapped red and blue show up. At 256 entries the
// sum passes 0xFFFFFF, which is why it is masked.
Colours Table(int count) {
    Colours table;
    for (int k = 0; k < count; ++k) {
        table.push_back(static_cast<std::uint32_t>(k * 0x010305 + 0x102030) & 0xFFFFFF);
    }
    return table;
}

// ---------------------------------------------------------------- a tiny BMP writer

struct BmpHeader {
    // 12 selects the short core header with 16-bit sizes. Other values select the 40-byte layout,
    // filled out to this many bytes.
    std::uint32_t infoSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::uint16_t bpp = 4;
    std::uint32_t compression = 0;
    // 0 stands for a full table of 2^bpp entries. The core header has no such field, so the value
    // is not written there.
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;  // in the header from 52 bytes on, else after it
};

// Stores an entry as blue, green, red, followed by a zero byte unless the file has a core header,
// whose entries are three bytes long. 0x102030 becomes 30 20 10 00, or 30 20 10 with a core
// header.
Bytes TableBytes(const Colours& table, bool core) {
    Bytes out;
    for (const std::uint32_t c : table) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!core) out.push_back(0);
    }
    return out;
}

// gap: junk bytes between the colour table and the pixels.
Bytes AssembleBmp(const BmpHeader& h, const Bytes& table, const Bytes& data, std::size_t gap = 0) {
    // The info header is built first because its final length goes into the pixel offset. The
    // output order is the 14-byte file header, info header, table, gap and pixel data.
    Bytes info;
    Put32(info, h.infoSize);
    // The core form has no place for compression, colours used or masks, so those members of h
    // have no effect here.
    if (h.infoSize == 12) {
        Put16(info, static_cast<std::uint32_t>(h.width));
        Put16(info, static_cast<std::uint32_t>(h.height));
        Put16(info, 1);
        Put16(info, h.bpp);
    } else {
        Put32(info, static_cast<std::uint32_t>(h.width));
        Put32(info, static_cast<std::uint32_t>(h.height));
        Put16(info, 1);
        Put16(info, h.bpp);
        Put32(info, h.compression);
        Put32(info, static_cast<std::uint32_t>(data.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, h.coloursUsed);
        Put32(info, 0);
        for (std::size_t k = 0; k < h.masks.size(); ++k) Put32(info, h.masks[k]);
        // Long headers are filled with 0x5A rather than zeros, so a reader that used mask or other
        // extended fields when the compression does not call for them would get wrong colours. The
        // second resize cuts the header back to its stated size: masks given with a 40-byte header
        // would be lost, so callers pass them as table bytes instead.
        info.resize(std::max<std::size_t>(info.size(), h.infoSize), 0x5A);
        info.resize(h.infoSize);
    }
    // With a 40-byte header, 16 four-byte entries and no gap this is 14 + 40 + 64 = 118. The gap
    // is counted in, so a reader has to follow this offset instead of assuming that the pixels
    // come right after the table.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + table.size() + gap);
    Bytes out = {'B', 'M'};
    Put32(out, static_cast<std::uint32_t>(offset + data.size()));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), gap, 0xEE);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Uncompressed rows of 1-, 4- or 8-bit indices, each padded to 4 bytes.
Bytes IndexRows(const Bytes& indices, int width, int height, int bpp, bool topDown) {
    // Rounds the row up to whole 32-bit units. Seven 4-bit pixels are 28 bits, so (28 + 31) / 32 *
    // 4 gives 4 bytes; nine 8-bit pixels are 72 bits and give 12.
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    Bytes out;
    for (int r = 0; r < height; ++r) {
        // File row r holds picture row r when top-down, else the row counted from the bottom: with
        // height 5, file row 0 is picture row 4.
        const int y = topDown ? r : height - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bpp;
            // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is shifted
            // by 4 and x = 1 by 0; at 1 bit, x = 0 is shifted by 7. The row starts zeroed, so
            // or-ing is enough. An index must fit in bpp bits or it would spill into its
            // neighbour.
            row[bit / 8] |= static_cast<std::uint8_t>(indices[y * width + x] << (8 - bpp - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// RLE8 or RLE4 as an editor writes it: runs of equal pixels, absolute runs
// for stretches of three or more differing ones, end of line after each row
// and end of bitmap after the last.
Bytes EncodeRle(const Bytes& indices, int width, int height, int bpp, bool topDown) {
    Bytes out;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* row = indices.data() + (topDown ? r : height - 1 - r) * width;
        int x = 0;
        while (x < width) {
            // Two lengths are measured from x: how far the same pixel repeats, and how many pixels
            // pass before a pair of equal ones begins. From 1 2 3 4 4 the run is 1 and the literal
            // is 3, which gives 00 03 01 02 03 00 and then 02 04.
            int run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
            int literal = 1;
            while (x + literal < width && literal < 254 &&
                   !(x + literal + 1 < width && row[x + literal] == row[x + literal + 1])) {
                ++literal;
            }
            // An absolute run needs at least three pixels, because a zero byte followed by 0, 1 or
            // 2 means end of line, end of bitmap or delta. Shorter stretches are written as runs
            // of one.
            if (run == 1 && literal >= 3) {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(literal));
                Bytes data;
                for (int k = 0; k < literal; ++k) {
                    if (bpp == 8) {
                        data.push_back(row[x + k]);
                    } else if (k % 2 == 0) {
                        // Two 4-bit pixels share a byte, the left one in the high half. An odd
                        // count leaves the last low half at 0.
                        data.push_back(static_cast<std::uint8_t>(row[x + k] << 4));
                    } else {
                        data.back() |= row[x + k];
                    }
                }
                // Absolute data is padded to an even number of bytes, and the count byte does not
                // include the pad. Five 4-bit pixels take three bytes plus one pad byte; without
                // it a reader would lose its place in the stream.
                if (data.size() % 2 != 0) data.push_back(0);
                out.insert(out.end(), data.begin(), data.end());
                x += literal;
            } else {
                out.push_back(static_cast<std::uint8_t>(run));
                // An RLE4 run alternates between the two halves of this byte, so a single colour
                // has to be in both: index 5 is written as 0x55.
                out.push_back(bpp == 8 ? row[x] : static_cast<std::uint8_t>(row[x] << 4 | row[x]));
                x += run;
            }
        }
        // A zero byte, then 0 to end a line or 1 to end the bitmap. The last row gets the end of
        // bitmap directly, with no end of line before it.
        out.push_back(0);
        out.push_back(r + 1 == height ? 1 : 0);
    }
    return out;
}

// ---------------------------------------------------------------- indexed BMP

struct IndexedCase {
    const char* name;
    int width;
    int height;
    int bpp;
    std::uint32_t compression;
    std::uint32_t infoSize;
    bool topDown;
    // Both the number of table entries in the file and the limit for the indices, so that no pixel
    // refers to a missing entry.
    int tableSize;
    bool coloursUsedZero;  // the field says 0: all 2^bpp entries are there
    std::size_t gap;
};

// The same indices and table are the input of the file writer and the expected result, so the
// expectations do not depend on the header form, compression or row order.
TEST(DecodeImageTest, IndexedBmpFormsGiveTheirIndicesAndColours) {
    // Between them the cases vary header length, row order, compression, row padding and table
    // length. Tables of 5, 9 and 200 entries are smaller than their depth allows, and the decoded
    // palette must have that same length rather than be filled up to 2^bpp.
    const std::vector<IndexedCase> cases = {
        {"4-bit bottom-up", 64, 64, 4, 0, 40, false, 16, false, 0},
        {"4-bit top-down", 64, 64, 4, 0, 40, true, 16, false, 0},
        {"4-bit colours used 0", 64, 64, 4, 0, 40, false, 16, true, 0},
        {"4-bit odd width, 124-byte header", 7, 5, 4, 0, 124, false, 16, false, 0},
        {"8-bit 256 colours, 108-byte header", 64, 64, 8, 0, 108, false, 256, false, 0},
        {"8-bit top-down, colours used 0", 64, 64, 8, 0, 40, true, 256, true, 0},
        {"8-bit 5 colours, pixel offset past a gap", 64, 64, 8, 0, 108, false, 5, false, 6},
        {"1-bit 2 colours", 64, 64, 1, 0, 40, false, 2, false, 0},
        {"1-bit odd width, colours used 0", 13, 3, 1, 0, 40, true, 2, true, 0},
        {"4-bit core header", 64, 64, 4, 0, 12, false, 16, true, 0},
        {"8-bit core header", 9, 4, 8, 0, 12, false, 256, true, 0},
        {"RLE4 64x64", 64, 64, 4, 2, 40, false, 16, false, 0},
        {"RLE4 odd width, 124-byte header", 7, 5, 4, 2, 124, false, 16, false, 0},
        {"RLE4 9 colours", 64, 64, 4, 2, 108, false, 9, false, 0},
        {"RLE8 64x64, 108-byte header", 64, 64, 8, 1, 108, false, 256, false, 0},
        {"RLE8 top-down", 9, 4, 8, 1, 40, true, 200, false, 0},
        {"RLE8 colours used 0, gap", 64, 64, 8, 1, 124, false, 256, true, 10},
    };
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes indices = Pattern(c.width, c.height, c.tableSize);
        const Colours table = Table(c.tableSize);
        BmpHeader h;
        h.infoSize = c.infoSize;
        h.width = c.width;
        // A negative height marks a top-down file. The decoder has to return it as positive, which
        // the height check below covers.
        h.height = c.topDown ? -c.height : c.height;
        h.bpp = static_cast<std::uint16_t>(c.bpp);
        h.compression = c.compression;
        h.coloursUsed = c.coloursUsedZero ? 0 : static_cast<std::uint32_t>(c.tableSize);
        const Bytes data = c.compression == 0 ? IndexRows(indices, c.width, c.height, c.bpp, c.topDown)
                                              : EncodeRle(indices, c.width, c.height, c.bpp, c.topDown);
        // The table layout has to agree with the header: three-byte entries for the 12-byte form
        // and four-byte ones otherwise.
        const Bytes file = AssembleBmp(h, TableBytes(table, c.infoSize == 12), data, c.gap);

        std::string error;
        const std::optional<ImportImage> image = DecodeImage(file, &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_TRUE(image->indexed);
        EXPECT_EQ(image->indices, indices);
        EXPECT_EQ(image->palette, table);
        // An indexed picture is delivered as indices and a palette; the true-colour pixels stay
        // empty.
        EXPECT_TRUE(image->pixels.empty());
    }
}

// Escapes an editor's own encoder may not use: delta, early end of line and
// of bitmap, RLE4 runs of two alternating colours, odd absolute runs, and a
// run over the pad nibble of an odd width.
TEST(DecodeImageTest, RleEscapesPlacePixelsWhereTheySay) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bpp;
        Bytes stream;
        Bytes expected;  // top row first
    };
    // In the first case 02 05 puts two 5s in the bottom row. The delta 00 02 01 01 moves one right
    // and one up, to x = 3, where 01 07 puts a 7. 00 00 then goes to the start of the next row up,
    // and 00 03 places 1, 2, 3. Pixels that the stream skips are expected as index 0. In the
    // second, 06 12 gives 1 2 1 2 1 and its sixth pixel falls on the pad nibble of a five-pixel
    // row.
    const std::vector<Case> cases = {
        {"RLE8 delta, end of line, absolute, end of bitmap",
         4, 4, 8,
         {0x02, 0x05, 0x00, 0x02, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01},
         {0, 0, 0, 0, /**/ 1, 2, 3, 0, /**/ 0, 0, 0, 7, /**/ 5, 5, 0, 0}},
        {"RLE4 alternating run over the pad nibble, odd absolute run",
         5, 2, 4,
         {0x06, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x00, 0x01},
         {3, 4, 5, 0, 0, /**/ 1, 2, 1, 2, 1}},
        {"RLE4 absolute run of 5, missing end of bitmap after the last row",
         5, 1, 4,
         {0x00, 0x05, 0xAB, 0xCD, 0xE0, 0x00, 0x00, 0x00},
         {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpHeader h;
        h.width = c.width;
        h.height = c.height;
        h.bpp = static_cast<std::uint16_t>(c.bpp);
        // RLE8 (1) goes with 8 bits and RLE4 (2) with 4 bits; the decoder refuses the crossed
        // pairs.
        h.compression = c.bpp == 8 ? 1 : 2;
        const Bytes file = AssembleBmp(h, TableBytes(Table(c.bpp == 8 ? 256 : 16), false), c.stream);
        std::string error;
        const std::optional<ImportImage> image = DecodeImage(file, &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->indices, c.expected);
    }
}

// ---------------------------------------------------------------- true-colour BMP

struct ColourCase {
    const char* name;
    int width;
    int height;
    int bpp;
    std::uint32_t compression;
    std::uint32_t infoSize;
    bool topDown;
    // Empty for the plain forms, where the test fills in the usual layout for the depth.
    std::vector<std::uint32_t> masks;  // red, green, blue (and alpha), as the file says
    // The bits no colour uses: junk (0 in the leftmost column), or 0 everywhere.
    bool junk = true;
    bool alpha = false;  // whether they are alpha: then the leftmost column is transparent
};

// The colour a channel of `bits` bits decodes to: its value's bits repeated.
std::uint32_t Widen(std::uint32_t value, int bits) {
    // Copies the value into the byte from the top down until the byte is full. For five bits, 22
    // (10110) gives 10110000 from the shift by 3, then 101 from the shift by -2, together 181. The
    // largest value becomes 255 and an 8-bit value stays as it is. The value must fit in the given
    // number of bits.
    std::uint32_t out = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? value << at : value >> -at;
    return out & 0xFF;
}

// Each pixel is packed into file bytes by the masks, and the colour expected back is worked out
// beside it, with the precision that narrow channels lose taken into account.
TEST(DecodeImageTest, TrueColourBmpFormsGiveTheirColours) {
    // The 32-bit cases separate the sources of alpha: a fourth byte in a plain file counts unless
    // it is 0 throughout, while with bit fields the alpha mask decides. Without such a mask, or
    // with one of 0, junk in the spare byte must not turn into alpha.
    const std::vector<ColourCase> cases = {
        {"24-bit odd width (row padding)", 5, 3, 24, 0, 40, false, {}},
        {"24-bit 64x64 top-down", 64, 64, 24, 0, 124, true, {}},
        {"32-bit plain, the fourth byte as alpha", 64, 64, 32, 0, 40, false, {}, true, true},
        {"32-bit plain, the fourth byte 0 everywhere: no alpha", 64, 64, 32, 0, 40, false, {}, false, false},
        {"32-bit bit fields after a 40-byte header, no alpha mask", 7, 3, 32, 3, 40, false, {0xFF0000, 0xFF00, 0xFF}},
        {"32-bit bit fields in a 108-byte header", 64, 64, 32, 3, 108, true,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true, true},
        {"32-bit bit fields in a 108-byte header, alpha mask 0", 6, 2, 32, 3, 108, true, {0xFF0000, 0xFF00, 0xFF, 0}},
        {"32-bit other channel order", 4, 2, 32, 3, 124, false, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, true, true},
        {"16-bit plain 5-5-5", 6, 3, 16, 0, 40, false, {}},
        {"16-bit bit fields 5-6-5", 6, 3, 16, 3, 40, false, {0xF800, 0x07E0, 0x001F}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> masks = c.masks;
        if (masks.empty() && c.bpp == 16) masks = {0x7C00, 0x03E0, 0x001F};
        if (masks.empty() && c.bpp == 32) masks = {0xFF0000, 0xFF00, 0xFF};
        Colours expected;
        Bytes expectedAlpha;
        // Rows are padded to 4 bytes as in the indexed files: five 24-bit pixels take 15 bytes and
        // one pad byte.
        const std::size_t stride = (static_cast<std::size_t>(c.width) * c.bpp + 31) / 32 * 4;
        Bytes data(stride * c.height, 0);
        for (int y = 0; y < c.height; ++y) {
            // The expected pixels are gathered top row first, so the flip for bottom-up files is
            // applied to where the bytes go and not to the loop.
            const std::size_t fileRow = c.topDown ? y : c.height - 1 - y;
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t rgb[3] = {static_cast<std::uint32_t>(x * 37 + y) & 0xFF,
                                              static_cast<std::uint32_t>(x * 11 + 5 * y) & 0xFF,
                                              static_cast<std::uint32_t>(200 - x - 3 * y) & 0xFF};
                std::uint8_t* at = data.data() + fileRow * stride + static_cast<std::size_t>(x) * c.bpp / 8;
                // Stored as blue, green, red. No precision is lost at 8 bits per channel, so the
                // expected colour is the input itself.
                if (c.bpp == 24) {
                    at[0] = static_cast<std::uint8_t>(rgb[2]);
                    at[1] = static_cast<std::uint8_t>(rgb[1]);
                    at[2] = static_cast<std::uint8_t>(rgb[0]);
                    expected.push_back(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
                    continue;
                }
                // Alpha, or the unused bits, hold junk the reader must ignore.
                std::uint32_t pixel = c.bpp == 32 ? (c.junk && x > 0 ? 0x5A5A5A5Au : 0u) : 0x8000u;
                // The leftmost column is transparent and the rest has 0x5A, so a decoder that
                // ignores alpha or forces one value for the whole picture fails.
                if (c.alpha) expectedAlpha.push_back(x > 0 ? 0x5A : 0);
                std::uint32_t colour = 0;
                // The bits under the mask are cleared before the channel goes in, so junk survives
                // just in bits that no colour uses. Mask 0x07E0 has six bits starting at bit 5.
                // With 5-5-5, the blue value 200 at the top left is stored as 200 >> 3 = 25 and is
                // expected back as 25 widened, which is 206.
                for (int k = 0; k < 3; ++k) {
                    pixel &= ~masks[k];
                    const int bits = std::popcount(masks[k]);
                    const std::uint32_t value = rgb[k] >> (8 - bits);
                    pixel |= value << std::countr_zero(masks[k]);
                    colour = colour << 8 | Widen(value, bits);
                }
                expected.push_back(colour);
                // Pixels are little-endian, so the lowest byte is written first, two bytes for 16
                // bits and four for 32.
                for (int b = 0; b < c.bpp / 8; ++b) at[b] = static_cast<std::uint8_t>(pixel >> (8 * b));
            }
        }
        BmpHeader h;
        h.infoSize = c.infoSize;
        h.width = c.width;
        h.height = c.topDown ? -c.height : c.height;
        h.bpp = static_cast<std::uint16_t>(c.bpp);
        h.compression = c.compression;
        // Plain files keep the 0x5A filler where long headers have their masks, and the decoder
        // must leave it alone.
        h.masks = c.compression == 3 ? c.masks : std::vector<std::uint32_t>{};
        Bytes file;
        if (c.compression == 3 && c.infoSize == 40) {
            // Masks follow the 40-byte header, where a table would start.
            Bytes maskBytes;
            // Three masks without alpha are written in the place of a colour table, and they count
            // towards the pixel offset. Left in the header struct they would be cut off at 40
            // bytes.
            for (std::size_t k = 0; k < 3; ++k) Put32(maskBytes, c.masks[k]);
            h.masks.clear();
            file = AssembleBmp(h, maskBytes, data);
        } else {
            file = AssembleBmp(h, {}, data);
        }
        std::string error;
        const std::optional<ImportImage> image = DecodeImage(file, &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_FALSE(image->indexed);
        EXPECT_EQ(image->pixels, expected);
        // Empty unless the case has alpha, so a decoder that reports a fully opaque alpha array
        // for a file without alpha fails too.
        EXPECT_EQ(image->alpha, expectedAlpha);
        EXPECT_TRUE(image->indices.empty());
    }
}

// ---------------------------------------------------------------- PNG written with libpng here

struct PngForm {
    int width;
    int height;
    int colourType;
    int bitDepth;
    bool interlaced;
    // 0 for kinds without a palette; WritePng then writes no PLTE chunk.
    int paletteSize;
    bool transparency;  // a tRNS chunk: alpha 0 and 128 for palette entries 0 and 1, else grey or black clear
};

// No C++ objects in frames that libpng may longjmp out of.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the output vector that MakePng registered with png_set_write_fn, so that
    // vector must outlive the writing.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed because a null flush function makes libpng fall back to its own, which would treat the
// output vector as a stdio file.
void NoFlush(png_structp) {}

// Takes raw pointers so that a libpng error can jump back to the setjmp here without skipping a
// destructor in this frame. The vectors behind the pointers belong to the caller and are released
// in the normal way after false is returned.
bool WritePng(png_structp png, png_infop info, const PngForm* form, const png_color* palette,
              png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    // Turns off libpng's check of palette indices, since some test images contain an index one
    // past their palette.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(form->width), static_cast<png_uint_32>(form->height),
                 form->bitDepth, form->colourType, form->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (form->paletteSize > 0) png_set_PLTE(png, info, palette, form->paletteSize);
    if (form->transparency) {
        static png_byte alphas[2] = {0, 128};
        png_color_16 colour{};
        // A palette image gets alpha for its first two entries. Other kinds get the all-zero
        // colour as the one that is transparent, and no alpha list.
        png_set_tRNS(png, info, alphas, form->colourType == PNG_COLOR_TYPE_PALETTE ? 2 : 0, &colour);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// samples: width * channels values per row, top row first.
Bytes MakePng(const PngForm& form, const std::vector<std::uint16_t>& samples, const Colours& palette) {
    // Samples stored per pixel. Palette and plain grey images have one.
    const int channels = form.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : form.colourType == PNG_COLOR_TYPE_RGB     ? 3
                         : form.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
    const std::size_t perRow = static_cast<std::size_t>(form.width) * channels;
    // PNG rows are padded to whole bytes, not to four: thirteen 2-bit samples are 26 bits and take
    // 4 bytes.
    const std::size_t rowBytes = (perRow * form.bitDepth + 7) / 8;
    Bytes packed(rowBytes * form.height, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint8_t* row = packed.data() + (i / perRow) * rowBytes;
        const std::size_t bit = (i % perRow) * form.bitDepth;
        // 16-bit samples are big-endian. Smaller ones are packed from the high bits down, and the
        // shift is 0 for 8-bit samples.
        if (form.bitDepth == 16) {
            row[bit / 8] = static_cast<std::uint8_t>(samples[i] >> 8);
            row[bit / 8 + 1] = static_cast<std::uint8_t>(samples[i]);
        } else {
            row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - form.bitDepth - bit % 8));
        }
    }
    // These pointers lead into packed, which must not be resized before WritePng has returned.
    std::vector<png_bytep> rows;
    for (int y = 0; y < form.height; ++y) rows.push_back(packed.data() + y * rowBytes);
    std::vector<png_color> plte;
    for (const std::uint32_t c : palette) {
        plte.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    // The result is kept and checked after the destroy call, so that the libpng structures are
    // released on failure as well.
    const bool ok = WritePng(png, info, &form, plte.data(), rows.data());
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

// Covers the five PNG colour types at several depths, with and without interlacing and
// transparency. Samples go to MakePng, while indices, pixels and alpha are gathered in the form
// the decoder should return.
TEST(DecodeImageTest, PngOfEveryKindDecodes) {
    struct Case {
        const char* name;
        PngForm form;
    };
    const std::vector<Case> cases = {
        {"palette, depth 8, 200 entries, transparency", {64, 64, PNG_COLOR_TYPE_PALETTE, 8, false, 200, true}},
        {"palette, depth 4, transparency", {8, 8, PNG_COLOR_TYPE_PALETTE, 4, false, 16, true}},
        {"palette, depth 2, 3 entries, an index past them", {13, 5, PNG_COLOR_TYPE_PALETTE, 2, false, 3, false}},
        {"palette, depth 1", {9, 3, PNG_COLOR_TYPE_PALETTE, 1, false, 2, false}},
        {"palette, depth 4, interlaced", {64, 64, PNG_COLOR_TYPE_PALETTE, 4, true, 16, false}},
        {"RGB, depth 8", {64, 64, PNG_COLOR_TYPE_RGB, 8, false, 0, false}},
        {"RGB, depth 16, interlaced", {7, 9, PNG_COLOR_TYPE_RGB, 16, true, 0, false}},
        {"RGB with alpha", {5, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false}},
        {"grey, depth 1", {11, 3, PNG_COLOR_TYPE_GRAY, 1, false, 0, false}},
        {"grey, depth 4, transparency", {6, 6, PNG_COLOR_TYPE_GRAY, 4, false, 0, true}},
        {"grey, depth 16", {4, 4, PNG_COLOR_TYPE_GRAY, 16, false, 0, false}},
        {"grey with alpha, interlaced", {10, 10, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngForm& f = c.form;
        const bool indexed = f.colourType == PNG_COLOR_TYPE_PALETTE;
        const bool colour = (f.colourType & PNG_COLOR_MASK_COLOR) != 0 && !indexed;
        const bool alpha = (f.colourType & PNG_COLOR_MASK_ALPHA) != 0;
        // The largest sample value at this depth: 1, 15, 255 or 65535 for depths 1, 4, 8 and 16.
        const std::uint32_t top = (1u << f.bitDepth) - 1;
        std::vector<std::uint16_t> samples;
        Bytes indices;
        Colours pixels;
        Bytes alphas;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                // With 200 entries at depth 8 the modulus is 201, so index 200 occurs though the
                // last entry is 199. With 16 entries at depth 4 the modulus stays 16, since a
                // larger index does not fit.
                if (indexed) {
                    // Up to one past the palette: the reader keeps such indices.
                    const auto i = static_cast<std::uint8_t>((x + 2 * y) % std::min<std::uint32_t>(top + 1, f.paletteSize + 1));
                    samples.push_back(i);
                    indices.push_back(i);
                    continue;
                }
                std::uint32_t v[3];
                for (int k = 0; k < (colour ? 3 : 1); ++k) {
                    // The product wraps in 32 bits, which is harmless, and the modulus brings it
                    // into the sample range. Grey at the top left comes out as 0, so the
                    // transparent grey image has at least one clear pixel.
                    v[k] = static_cast<std::uint32_t>(x * 53 + y * 31 + k * 7919) * 2654435761u % (top + 1);
                    samples.push_back(static_cast<std::uint16_t>(v[k]));
                }
                // Both kinds with alpha use depth 8, so top / 3 is 85, the value expected below.
                if (alpha) samples.push_back(static_cast<std::uint16_t>(x == 0 ? 0 : top / 3));
                if (!colour) v[1] = v[2] = v[0];
                if (alpha) alphas.push_back(x == 0 ? 0 : 85);
                // A tRNS colour for a non-palette image makes exactly the matching pixels clear
                // and leaves the others opaque.
                if (f.transparency) alphas.push_back(v[0] == 0 && v[1] == 0 && v[2] == 0 ? 0 : 255);
                // Expected 8-bit channels: the top byte of 16-bit samples,
                // small grey depths scaled up to 0-255.
                std::uint32_t rgb = 0;
                for (int k = 0; k < 3; ++k) {
                    // A 16-bit 0x1234 gives 0x12. At depth 4, 5 gives 5 * 255 / 15 = 85; at depth
                    // 1, 1 gives 255; at depth 8 the value does not change.
                    const std::uint32_t c8 = f.bitDepth == 16 ? v[k] >> 8 : v[k] * 255 / top;
                    rgb = rgb << 8 | c8;
                }
                pixels.push_back(rgb);
            }
        }
        const Colours palette = indexed ? Table(f.paletteSize) : Colours{};
        // A palette image's tRNS gives its first entries' alpha (0 and 128).
        Bytes paletteAlpha;
        if (indexed && f.transparency) {
            // Entries past the end of the tRNS chunk are opaque, and the list is expected to be as
            // long as the palette, not as long as the chunk.
            paletteAlpha.assign(palette.size(), 255);
            paletteAlpha[0] = 0;
            paletteAlpha[1] = 128;
        }
        const Bytes file = MakePng(f, samples, palette);
        std::string error;
        const std::optional<ImportImage> image = DecodeImage(file, &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->width, f.width);
        EXPECT_EQ(image->height, f.height);
        EXPECT_EQ(image->indexed, indexed);
        EXPECT_EQ(image->indices, indices);
        EXPECT_EQ(image->palette, palette);
        EXPECT_EQ(image->pixels, pixels);
        // Alpha per pixel and alpha per palette entry are separate results. A transparent palette
        // image leaves this one empty and fills paletteAlpha.
        EXPECT_EQ(image->alpha, alphas);
        EXPECT_EQ(image->paletteAlpha, paletteAlpha);
    }
}

// ---------------------------------------------------------------- the export's PNG and BMP

BmpPaletteEntries SomePalette() {
    // The mask leaves multiples of 8 in each channel, the values five bits can hold without loss.
    // Entry 0 is 0xF80008; entry 1 wraps its red to 0 and is 0x001020.
    BmpPaletteEntries palette{};
    for (std::size_t k = 0; k < palette.size(); ++k) {
        palette[k] = static_cast<std::uint32_t>(k * 0x00081018 + 0x00F80008) & 0x00F8F8F8;
    }
    return palette;
}

// 32 bytes hold one row of 64 four-bit pixels. The seed is the height, so a given height yields
// the same bytes on every call, and a failure can be repeated.
Bytes SomeRows(int height) {
    Bytes rows(static_cast<std::size_t>(32 * height));
    std::mt19937 random(static_cast<unsigned>(height));
    for (std::uint8_t& b : rows) b = static_cast<std::uint8_t>(random());
    return rows;
}

// The picture a buffer of bottom-up rows shows, top row first.
Bytes ShownIndices(const Bytes& rows, int height) {
    Bytes indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The bottom row comes first in the buffer: with height 64, picture row 0 starts at
            // byte 63 * 32 = 2016. The left pixel of a pair is the high half of the byte.
            const std::uint8_t b = rows[static_cast<std::size_t>((height - 1 - y) * 32 + x / 2)];
            indices.push_back(static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F));
        }
    }
    return indices;
}

// Chunk types in file order, a run of IDAT chunks counted once.
std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature and goes on while a length and a type still fit.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (types.empty() || type != types.back()) types.push_back(std::move(type));
        // A chunk takes 12 bytes besides its data: four each for the length, the type and the CRC.
        at += 12 + length;
    }
    return types;
}

// Encodes the same rows as PNG and as BMP, decodes both, and compares each with the picture
// computed directly from the rows, so an error common to the two encoders is still found. Height
// 256 checks that the height's high byte is written.
TEST(EncodePngTest, SamePixelsAndColoursAsTheBmp) {
    const BmpPaletteEntries palette = SomePalette();
    const Colours colours(palette.begin(), palette.end());
    for (const std::int16_t height : {std::int16_t{1}, std::int16_t{64}, std::int16_t{128}, std::int16_t{256}}) {
        SCOPED_TRACE(height);
        const Bytes rows = SomeRows(height);
        const Bytes png = EncodePng(height, palette, rows);
        // The signature takes 8 bytes and the IHDR chunk 12 + 13, so the next chunk starts at byte
        // 33 and the IHDR data at byte 16.
        ASSERT_GT(png.size(), 33u);
        // IHDR: width 64, the height, depth 4, palette colour, not interlaced.
        EXPECT_EQ(Bytes(png.begin() + 16, png.begin() + 29),
                  (Bytes{0, 0, 0, 64, 0, 0, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                         4, 3, 0, 0, 0}));
        // Exactly 16 entries, no time or text chunk: the same bytes every time.
        EXPECT_EQ(Bytes(png.begin() + 33, png.begin() + 41), (Bytes{0, 0, 0, 48, 'P', 'L', 'T', 'E'}));
        EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
        EXPECT_EQ(EncodePng(height, palette, rows), png);

        std::string error;
        const std::optional<ImportImage> fromPng = DecodeImage(png, &error);
        ASSERT_TRUE(fromPng.has_value()) << error;
        const std::optional<ImportImage> fromBmp = DecodeImage(EncodeBmp(height, palette, rows), &error);
        ASSERT_TRUE(fromBmp.has_value()) << error;
        for (const ImportImage* image : {&*fromPng, &*fromBmp}) {
            EXPECT_EQ(image->width, 64);
            EXPECT_EQ(image->height, height);
            EXPECT_TRUE(image->indexed);
            EXPECT_EQ(image->indices, ShownIndices(rows, height));
            EXPECT_EQ(image->palette, colours);
        }
    }
}

// The encoder reports bad input by an empty result, including a buffer one byte short of the 2048
// that 64 rows need. The file writer must return false and also give a reason.
TEST(EncodePngTest, EmptyForBadHeightOrShortPixels) {
    const BmpPaletteEntries palette = SomePalette();
    EXPECT_TRUE(EncodePng(0, palette, SomeRows(64)).empty());
    EXPECT_TRUE(EncodePng(-64, palette, SomeRows(64)).empty());
    EXPECT_TRUE(EncodePng(64, palette, Bytes(32 * 64 - 1)).empty());
    std::string error;
    EXPECT_FALSE(WritePngFile("unused.png", 64, palette, Bytes(10), &error));
    EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------- the general indexed writers

// A chunk's data, or nothing when the file has no such chunk.
std::optional<Bytes> ChunkData(const Bytes& png, const std::string& wanted) {
    // The same walk as in ChunkTypes. It stops at the first chunk of the wanted type, whose name
    // is the four bytes before the data.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length =
            static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (std::string(data - 4, data) == wanted) return Bytes(data, data + static_cast<std::ptrdiff_t>(length));
        at += 12 + length;
    }
    return std::nullopt;
}

// Icons (32 x 64, 4 bits) and footprints (16 x 16, 1 bit), with odd sizes
// for the row packing: both files read back as the picture they were given.
TEST(IndexedWritersTest, FilesReadBackAsTheirPicture) {
    struct Case {
        const char* name;
        int width;
        int height;
        int depth;
        bool index0Transparent;
    };
    const std::vector<Case> cases = {
        {"icon", 32, 64, 4, false},           {"icon, index 0 transparent", 32, 64, 4, true},
        {"footprint", 16, 16, 1, false},      {"footprint, index 0 transparent", 16, 16, 1, true},
        {"1 bit, odd width", 9, 3, 1, false}, {"4 bits, odd width", 5, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writers want a palette of exactly 2^depth entries, so 16 or 2 here.
        const int colours = 1 << c.depth;
        const Colours palette = Table(colours);
        // One index per byte, top row first, unlike the packed bottom-up rows that EncodePng
        // takes.
        const Bytes indices = Pattern(c.width, c.height, colours);
        const Bytes png = EncodeIndexedPng(c.width, c.height, c.depth, palette, indices, c.index0Transparent);
        ASSERT_GT(png.size(), 33u);
        // IHDR: the size, the depth, palette colour, not interlaced.
        EXPECT_EQ(png[24], c.depth);
        EXPECT_EQ(Bytes(png.begin() + 25, png.begin() + 29), (Bytes{3, 0, 0, 0}));
        EXPECT_EQ(ChunkData(png, "PLTE").value_or(Bytes{}).size(), static_cast<std::size_t>(3 * colours));
        // The chunk holds a single 0 for entry 0, as entries it does not list are opaque. Without
        // the flag the chunk must be missing altogether.
        EXPECT_EQ(ChunkData(png, "tRNS"), c.index0Transparent ? std::optional<Bytes>(Bytes{0}) : std::nullopt);
        if (c.index0Transparent) {
            EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
        } else {
            EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
        }
        Bytes paletteAlpha;
        if (c.index0Transparent) {
            // The decoder spreads the one-byte chunk over the whole palette: 0 for the first entry
            // and 255 for the rest.
            paletteAlpha.assign(palette.size(), 255);
            paletteAlpha[0] = 0;
        }

        // The BMP writer has no transparency flag, so reading its file back must give an empty
        // paletteAlpha even when the PNG has one.
        const Bytes bmp = EncodeIndexedBmp(c.width, c.height, c.depth, palette, indices);
        for (const Bytes* file : {&png, &bmp}) {
            SCOPED_TRACE(file == &png ? "PNG" : "BMP");
            std::string error;
            const std::optional<ImportImage> image = DecodeImage(*file, &error);
            ASSERT_TRUE(image.has_value()) << error;
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
            EXPECT_TRUE(image->indexed);
            EXPECT_EQ(image->indices, indices);
            EXPECT_EQ(image->palette, palette);
            EXPECT_EQ(image->paletteAlpha, file == &png ? paletteAlpha : Bytes{});
        }

        // Bits above the depth are no part of the index.
        Bytes high = indices;
        // Sets the four upper bits, so index 3 becomes 0xF3. The output must equal the earlier PNG
        // byte for byte, which holds when the writer masks the index before packing it.
        for (std::uint8_t& i : high) i = static_cast<std::uint8_t>(i | 0xF0);
        EXPECT_EQ(EncodeIndexedPng(c.width, c.height, c.depth, palette, high, c.index0Transparent), png);
    }
}

// A refusal shows as an empty result, and the PNG and BMP writers have to agree on what they
// refuse, with or without the transparency flag.
TEST(IndexedWritersTest, EmptyForBadSizesDepthsOrPalettes) {
    struct Case {
        const char* name;
        int width;
        int height;
        int depth;
        std::size_t colours;
        std::size_t indices;
    };
    // Depths other than 1 and 4 are refused even with a matching palette. At depth 4 both 2 and 17
    // colours fail, so the count has to be exactly 16. An 8 x 8 picture needs 64 indices, and 63
    // is one too few.
    const std::vector<Case> cases = {
        {"width 0", 0, 8, 4, 16, 64},
        {"negative height", 8, -8, 4, 16, 64},
        {"depth 2", 8, 8, 2, 4, 64},
        {"depth 8", 8, 8, 8, 256, 64},
        {"16 colours at depth 1", 8, 8, 1, 16, 64},
        {"2 colours at depth 4", 8, 8, 4, 2, 64},
        {"17 colours at depth 4", 8, 8, 4, 17, 64},
        {"one index short", 8, 8, 1, 2, 63},
    };
    for (const Case& c : cases) {
        const Colours palette(c.colours, 0x00F8F8F8);
        // Index 1 is valid at every depth used here, so the pixel values are not what causes a
        // refusal.
        const Bytes indices(c.indices, 1);
        EXPECT_TRUE(EncodeIndexedPng(c.width, c.height, c.depth, palette, indices).empty()) << c.name;
        EXPECT_TRUE(EncodeIndexedPng(c.width, c.height, c.depth, palette, indices, true).empty()) << c.name;
        EXPECT_TRUE(EncodeIndexedBmp(c.width, c.height, c.depth, palette, indices).empty()) << c.name;
    }
    // Wider than PNG's writer takes: refused, not a broken file.
    EXPECT_TRUE(EncodeIndexedPng(1 << 21, 1, 1, Table(2), Bytes(1 << 21, 1)).empty());
}

// Takes one path through replacing an existing file, reading it back, and two failures that must
// leave the disk as it was.
TEST(PngFileTest, WritesReplacesAndRefusesAsTheBmpWriterDoes) {
    const testing::TempDir dir;
    const std::string path = dir / "pic.PNG";
    const BmpPaletteEntries palette = SomePalette();
    const Bytes rows = SomeRows(128);
    // The old content is longer than the PNG that replaces it, so leftover bytes at the end would
    // show up in the comparison.
    testing::WriteFileBytes(path, std::string(20000, 'x'));

    std::string error;
    ASSERT_TRUE(WritePngFile(path, 128, palette, rows, &error)) << error;
    const Bytes png = EncodePng(128, palette, rows);
    EXPECT_TRUE(testing::SameBytes(testing::ReadFileBytes(path), std::string(png.begin(), png.end())));
    const std::optional<ImportImage> back = ReadImageFile(path, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->indices, ShownIndices(rows, 128));

    // Read-only is kept, as with the BMP writer that shares this code.
    ASSERT_TRUE(testing::MakeReadOnly(path));
    // Asks for height 64 on purpose: its PNG differs from the one on disk, so a file replaced in
    // spite of the error would not pass the check below.
    EXPECT_FALSE(WritePngFile(path, 64, palette, rows, &error));
    EXPECT_EQ(error, "file is read-only");
    EXPECT_TRUE(testing::SameBytes(testing::ReadFileBytes(path), std::string(png.begin(), png.end())));
    // The writer does not create the missing directory.
    EXPECT_FALSE(WritePngFile(dir / "missing/pic.png", 64, palette, rows, &error));
    EXPECT_FALSE(testing::FileExists(dir / "missing/pic.png"));
}

// Sends each name through both the writer and the reader, and compares the pixels to make sure
// that the file read is the one just written.
TEST(PngFileTest, NamesOutsideAsciiAreWrittenAndReadBack) {
    const testing::TempDir dir;
    const BmpPaletteEntries palette = SomePalette();
    const Bytes rows = SomeRows(64);
    for (const std::string& name : testing::kNamesOutsideAscii) {
        const std::string path = dir / (name + ".png");
        std::string error;
        ASSERT_TRUE(WritePngFile(path, 64, palette, rows, &error)) << name << ": " << error;
        const std::optional<ImportImage> back = ReadImageFile(path, &error);
        ASSERT_TRUE(back.has_value()) << name << ": " << error;
        EXPECT_EQ(back->indices, ShownIndices(rows, 64)) << name;
    }
}

// The messages are compared in full, so rewording one in the reader means changing it here too.
TEST(ReadImageFileTest, SaysWhyAFileCannotBeRead) {
    const testing::TempDir dir;
    // The name ends in .bmp but the content is plain text, which shows that the bytes and not the
    // extension decide the format.
    testing::WriteFileBytes(dir / "text.bmp", "hello");
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir / "absent.bmp", "cannot open file: No such file or directory"},
        {dir.path(), "not a regular file"},
        {dir / "text.bmp", "not a BMP or PNG file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadImageFile(c.path, &error).has_value()) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
}

// ---------------------------------------------------------------- inverses of the export's conversions

TEST(RowsToTilesTest, UndoesTilesToRows) {
    // The sizes are whole multiples of 256 bytes, which is one row of eight 32-byte tiles. Seeding
    // with n gives the same data on every run.
    for (const std::int32_t n : {256, 2048, 4096, 8192, 32768}) {
        Bytes tiles(static_cast<std::size_t>(n));
        std::mt19937 random(static_cast<unsigned>(n));
        for (std::uint8_t& b : tiles) b = static_cast<std::uint8_t>(random());
        Bytes rows(tiles.size());
        ASSERT_TRUE(TilesToRows(tiles, n, rows));
        // Filled with 0xAA beforehand, so bytes that RowsToTiles failed to write would most likely
        // differ from the random tiles.
        Bytes back(tiles.size(), 0xAA);
        ASSERT_TRUE(RowsToTiles(rows, n, back));
        EXPECT_EQ(back, tiles) << n;
    }
}

TEST(RowsToTilesTest, RefusesCountsThatAreNoWholeTileRows) {
    const Bytes rows(2048, 0x12);
    // 100 and 2047 are not multiples of 256 and -256 is negative. 2304 is nine whole tile rows but
    // runs past the 2048-byte buffers.
    for (const std::int32_t n : {-256, 100, 2047, 2304}) {
        Bytes tiles(2048, 0xAA);
        EXPECT_FALSE(RowsToTiles(rows, n, tiles)) << n;
        // A refused call must leave the destination untouched, which the 0xAA filling makes
        // visible.
        EXPECT_EQ(tiles, Bytes(2048, 0xAA)) << n;
    }
    // Here the count fits the source but not the destination, which has half the room needed. A
    // count of 0 is no error: it succeeds and writes nothing.
    Bytes small(1024, 0xAA);
    EXPECT_FALSE(RowsToTiles(rows, 2048, small));
    EXPECT_EQ(small, Bytes(1024, 0xAA));
    EXPECT_TRUE(RowsToTiles(rows, 0, small));
    EXPECT_EQ(small, Bytes(1024, 0xAA));
}

TEST(PaletteToGbaTest, UndoesConvertPalette) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Bytes gba(32);
        for (std::size_t k = 0; k < 32; ++k) gba[k] = static_cast<std::uint8_t>(random());
        // A colour uses 15 bits, and the top bit is in the odd byte because the low byte comes
        // first. PaletteToGba gives 0 for that bit, so a random 1 could not survive the round
        // trip.
        for (std::size_t k = 1; k < 32; k += 2) gba[k] &= 0x7F;
        BmpPaletteEntries entries{};
        ConvertPalette(gba, entries);
        const std::array<std::uint8_t, 32> back = PaletteToGba(entries);
        EXPECT_EQ(Bytes(back.begin(), back.end()), gba);
    }
}

// The low three bits of a channel are cut off, not rounded, and red ends up in the lowest five
// bits. 0x00080808 has 8 >> 3 = 1 in each channel, so 1 + 32 + 1024 = 0x0421, while 0x00070707
// becomes 0. The top byte of an entry is ignored.
TEST(PaletteToGbaTest, KeepsTheTopFiveBitsOfEachChannel) {
    struct Case {
        std::uint32_t entry;  // 0x00RRGGBB
        std::uint16_t gba;
    };
    const std::vector<Case> cases = {
        {0x00FFFFFF, 0x7FFF}, {0x00F80000, 0x001F}, {0x0000F800, 0x03E0}, {0x000000F8, 0x7C00},
        {0x00070707, 0x0000}, {0xFF000000, 0x0000}, {0x00080808, 0x0421},
    };
    for (const Case& c : cases) {
        BmpPaletteEntries entries{};
        // Entry 5 goes to bytes 10 and 11, low byte first. The bytes of entries 4 and 6 are
        // checked as well, to catch a value written in the wrong place or too wide.
        entries[5] = c.entry;
        const std::array<std::uint8_t, 32> gba = PaletteToGba(entries);
        EXPECT_EQ(gba[10] | gba[11] << 8, c.gba) << std::hex << c.entry;
        EXPECT_EQ(gba[8] | gba[9] | gba[12] | gba[13], 0);
    }
}

TEST(IsPngNameTest, EndsInPngInAnyCase) {
    // The dot is required, so "png" and "apng" are refused, while a name that is nothing but
    // ".png" is accepted. The ending must be the very last characters: a trailing space is enough
    // to fail.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.png", true},   {"A.PNG", true},   {"pics/x.PnG", true}, {".png", true},
        {"a.bmp", false},  {"a.png.bmp", false}, {"png", false},   {"apng", false},
        {"a.png ", false}, {"", false},
    };
    for (const auto& [name, png] : cases) EXPECT_EQ(IsPngName(name), png) << name;
}

// ---------------------------------------------------------------- malformed input

// Decodes an exact-size copy so that the sanitizers catch any read past it.
std::optional<ImportImage> DecodeCopy(const Bytes& bytes, std::string& error) {
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    // The span has the length of the input, so an empty input reaches the decoder as an empty
    // span.
    return DecodeImage(std::span<const std::uint8_t>(copy.get(), bytes.size()), &error);
}

// Cuts each file at every length from 0 to one byte short of the whole. A cut must either be
// refused with a reason or decode to the very same picture; a partly filled image is a failure.
TEST(DecodeImageTest, EveryCutOfASmallFileIsRefusedOrWhole) {
    const Bytes indices = Pattern(9, 6, 16);
    BmpHeader h4;
    h4.width = 9;
    h4.height = 6;
    // The RLE8 file has 16 table entries while colours used stays at 0. The whole file is still
    // expected to decode, so a table that ends early at the pixel data must be accepted.
    BmpHeader rle8 = h4;
    rle8.bpp = 8;
    rle8.compression = 1;
    BmpHeader rle4 = h4;
    rle4.compression = 2;
    BmpHeader colour = h4;
    colour.bpp = 24;
    PngForm interlaced{9, 6, PNG_COLOR_TYPE_PALETTE, 4, true, 16, false};
    std::vector<std::uint16_t> samples(indices.begin(), indices.end());
    // In the 24-bit file a row is 9 * 3 = 27 bytes plus one pad byte, which makes 168 bytes for
    // six rows.
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"4-bit BMP", AssembleBmp(h4, TableBytes(Table(16), false), IndexRows(indices, 9, 6, 4, false))},
        {"RLE8 BMP", AssembleBmp(rle8, TableBytes(Table(16), false), EncodeRle(indices, 9, 6, 8, false))},
        {"RLE4 BMP", AssembleBmp(rle4, TableBytes(Table(16), false), EncodeRle(indices, 9, 6, 4, false))},
        {"24-bit BMP", AssembleBmp(colour, {}, Bytes(9 * 3 * 6 + 6 * 1, 0x42))},
        {"exported PNG", EncodePng(8, SomePalette(), SomeRows(8))},
        {"interlaced PNG", MakePng(interlaced, samples, Table(16))},
    };
    for (const auto& [name, file] : files) {
        std::string error;
        const std::optional<ImportImage> whole = DecodeCopy(file, error);
        ASSERT_TRUE(whole.has_value()) << name << ": " << error;
        for (std::size_t length = 0; length < file.size(); ++length) {
            // Cleared for each cut, so that a message left from an earlier one cannot satisfy the
            // check for a reason.
            error.clear();
            const std::optional<ImportImage> image = DecodeCopy(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)), error);
            if (!image) {
                EXPECT_FALSE(error.empty()) << name << " cut at " << length;
                continue;
            }
            // Only a cut that loses nothing the picture needs (a last end
            // of bitmap) may decode, and then to the same picture.
            EXPECT_EQ(image->indices, whole->indices) << name << " cut at " << length;
            EXPECT_EQ(image->pixels, whole->pixels) << name << " cut at " << length;
        }
    }
}

// A 40-byte-header BMP whose fields the case then spoils.
Bytes SmallBmp(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::uint32_t compression,
               const Bytes& data, const std::vector<std::uint32_t>& masks = {}) {
    BmpHeader h;
    h.width = width;
    h.height = height;
    h.bpp = bpp;
    h.compression = compression;
    // Depths up to 8 get a full table of 2^bpp entries. Masks are appended after it, which for
    // 32-bit files puts them directly behind the 40-byte header, where bit fields expect them.
    Bytes table = bpp <= 8 ? TableBytes(Table(1 << bpp), false) : Bytes{};
    for (const std::uint32_t m : masks) Put32(table, m);
    return AssembleBmp(h, table, data);
}

// Overwrites four bytes, low byte first, in its own copy of the file. In files from AssembleBmp
// the pixel offset is at 10, the header size at 14, the width at 18 and the height at 22.
Bytes WithField(Bytes file, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) file[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    return file;
}

// A PNG's bytes with the IHDR size replaced (and its CRC redone unless told).
Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height, bool fixCrc = true) {
    // PNG numbers are big-endian, so the highest byte goes first. The width is at byte 16 and the
    // height at byte 20, at the start of the IHDR data.
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
        png[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    if (fixCrc) {
        // The CRC covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is
        // stored right after them at byte 29. Without the new CRC libpng would refuse the header
        // before it looked at the size.
        const uLong crc = crc32(0, png.data() + 12, 17);
        for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    }
    return png;
}

TEST(DecodeImageTest, RefusesMalformedFilesWithAReason) {
    const Bytes rows4x2(8, 0x11);
    // A sound 4 x 2 picture at 8 bits. The BMP cases below change one or two of its fields or cut
    // it, so the refusal comes from that change.
    const Bytes ok = SmallBmp(4, 2, 8, 0, rows4x2);
    const Bytes png = EncodePng(4, SomePalette(), SomeRows(4));
    struct Case {
        const char* name;
        Bytes file;
        std::string reason;
    };
    // Some numbers sit at a limit. 65536 squared is 2^32, which would wrap to 0 in 32 bits, and
    // height 0x80000000 has no positive counterpart. An RLE4 run of 7 in a five-pixel row fails,
    // where 6 would still fit the pad nibble. A PNG of 4096 x 4096, exactly 2^24 pixels, passes
    // the size limit and is refused as cut short, while 4097 x 4096 is too large.
    const std::vector<Case> cases = {
        {"empty", {}, "empty file"},
        {"other format", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a BMP or PNG file"},
        {"only the file header", Bytes(ok.begin(), ok.begin() + 14), "BMP file cut short"},
        {"header cut short", Bytes(ok.begin(), ok.begin() + 40), "BMP file cut short"},
        {"unknown header size", WithField(ok, 14, 20), "unsupported BMP header"},
        {"width 0", WithField(ok, 18, 0), "bad BMP size"},
        {"negative width", WithField(ok, 18, 0xFFFFFFFC), "bad BMP size"},
        {"height 0", WithField(ok, 22, 0), "bad BMP size"},
        {"most negative height", WithField(ok, 22, 0x80000000), "image too large"},
        {"65536 x 65536", WithField(WithField(ok, 18, 65536), 22, 65536), "image too large"},
        {"2^31-1 square", WithField(WithField(ok, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), "image too large"},
        {"RLE8 of huge size", SmallBmp(0x7FFFFFFF, 2, 8, 1, {0, 1}), "image too large"},
        {"2 bits per pixel", SmallBmp(4, 2, 2, 0, rows4x2), "unsupported BMP bit depth"},
        {"RLE8 on 4 bits", SmallBmp(4, 2, 4, 1, rows4x2), "unsupported BMP compression"},
        {"RLE4 on 8 bits", SmallBmp(4, 2, 8, 2, rows4x2), "unsupported BMP compression"},
        {"JPEG inside", SmallBmp(4, 2, 24, 4, rows4x2), "unsupported BMP compression"},
        {"bit fields on 24 bits", SmallBmp(4, 2, 24, 3, Bytes(32), {0xFF0000, 0xFF00, 0xFF}),
         "unsupported BMP compression"},
        {"zero colour mask", SmallBmp(2, 1, 32, 3, Bytes(8), {0xFF0000, 0, 0xFF}), "unsupported BMP colour masks"},
        {"overlapping masks", SmallBmp(2, 1, 32, 3, Bytes(8), {0xFF0000, 0xFFFF00, 0xFF}),
         "unsupported BMP colour masks"},
        {"broken mask", SmallBmp(2, 1, 32, 3, Bytes(8), {0xF0F000, 0xF, 0xF00000}), "unsupported BMP colour masks"},
        {"pixels past the end", WithField(ok, 10, 5000), "bad BMP pixel data offset"},
        {"pixels inside the header", WithField(ok, 10, 30), "bad BMP pixel data offset"},
        {"rows cut short", Bytes(ok.begin(), ok.end() - 5), "BMP file cut short"},
        {"RLE8 run past the row", SmallBmp(4, 2, 8, 1, {5, 1, 0, 1}), "RLE data runs past the image"},
        {"RLE4 run past the pad nibble", SmallBmp(5, 2, 4, 2, {7, 0x11, 0, 1}), "RLE data runs past the image"},
        {"RLE8 rows past the image", SmallBmp(4, 2, 8, 1, {0, 0, 0, 0, 1, 1, 0, 1}), "RLE data runs past the image"},
        {"RLE8 delta past the row", SmallBmp(4, 2, 8, 1, {0, 2, 5, 0, 0, 1}), "RLE data runs past the image"},
        {"RLE8 delta past the image", SmallBmp(4, 2, 8, 1, {0, 2, 0, 3, 0, 1}), "RLE data runs past the image"},
        {"RLE8 absolute run past the row", SmallBmp(4, 2, 8, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}),
         "RLE data runs past the image"},
        {"RLE8 absolute run cut short", SmallBmp(4, 2, 8, 1, {0, 4, 1, 2}), "RLE data cut short"},
        {"RLE8 delta cut short", SmallBmp(4, 2, 8, 1, {0, 2, 1}), "RLE data cut short"},
        {"RLE8 ends inside the image", SmallBmp(4, 2, 8, 1, {2, 1}), "RLE data cut short"},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), "bad PNG: PNG file cut short"},
        {"PNG header CRC wrong", WithPngSize(png, 64, 5, false), "bad PNG: IHDR: CRC error"},
        {"PNG with rows missing", WithPngSize(png, 64, 5), "bad PNG: Not enough image data"},
        {"PNG of 2^24 + 1 pixels", WithPngSize(png, 4097, 4096), "image too large"},
        {"PNG of 2^24 pixels in a small file", WithPngSize(png, 4096, 4096), "PNG file cut short"},
        {"PNG of zero width", WithPngSize(png, 0, 4), "bad PNG: Invalid IHDR data"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeCopy(c.file, error).has_value()) << c.name;
        // Checks the exact reason as well as the refusal, so a file turned down by a different
        // check than the one meant here counts as a failure.
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

}  // namespace
}  // namespace pelloran
