/*
 * Checks the path of a picture from GBA data to a 4-bit BMP and back: colours are converted, tiles
 * are rearranged into bottom-up rows, both are encoded with headers, and the bytes are written to
 * disk, read and decoded. Expected values come from small independent helpers here or from literal
 * bytes, so the codec is not measured against itself, except that the file tests compare with
 * EncodeBmp, which has its own tests. Output buffers are often filled with a marker first, so that
 * a byte left alone can be told from one written as zero. The file tests also look at the whole
 * folder, to see that nothing but the wanted files remains.
 */
#include "codec/bitmap.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- palette

struct ColourCase {
    // Five bits for each component, red lowest, then green, then blue. Bit 15 has no effect:
    // 0x8000 is black and 0xFFFF gives the same bytes as 0x7FFF.
    std::uint16_t gba;
    std::array<std::uint8_t, 4> fileBytes;  // blue, green, red, 0
};

TEST(ConvertPaletteTest, ScalesEachComponentByEight) {
    const std::vector<ColourCase> cases = {
        {0x7FFF, {0xF8, 0xF8, 0xF8, 0x00}}, {0x001F, {0x00, 0x00, 0xF8, 0x00}},
        {0x03E0, {0x00, 0xF8, 0x00, 0x00}}, {0x7C00, {0xF8, 0x00, 0x00, 0x00}},
        {0x8000, {0x00, 0x00, 0x00, 0x00}}, {0x0421, {0x08, 0x08, 0x08, 0x00}},
        {0xFFFF, {0xF8, 0xF8, 0xF8, 0x00}},
    };
    for (const ColourCase& c : cases) {
        // Put the colour at entry 9 so that both bytes' positions matter.
        Bytes buffer(32, 0);
        // A colour takes two bytes, low byte first, so entry 9 starts at byte 18. For 0x0421 each
        // component is 1 and becomes 8; the largest, 31, becomes 248, or 0xF8.
        buffer[18] = static_cast<std::uint8_t>(c.gba);
        buffer[19] = static_cast<std::uint8_t>(c.gba >> 8);
        BmpPaletteEntries entries;
        // The marker shows that black entries are really written as zero and not merely skipped.
        entries.fill(0xDEADBEEF);
        ConvertPalette(buffer, entries);
        // Blue is the lowest byte of the entry, so writing the value in little-endian order gives
        // the blue, green, red, 0 of a BMP colour table.
        const std::uint32_t e = entries[9];
        EXPECT_EQ((std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(e >> 8),
                                                static_cast<std::uint8_t>(e >> 16), static_cast<std::uint8_t>(e >> 24)}),
                  c.fileBytes)
            << std::hex << c.gba;
        EXPECT_EQ(entries[8], 0u);
        EXPECT_EQ(entries[10], 0u);
    }
}

TEST(ConvertPaletteTest, OnlyFirst32BytesCountAndMissingBytesAreBlack) {
    Bytes full(64, 0xFF);
    BmpPaletteEntries entries;
    ConvertPalette(full, entries);
    for (const std::uint32_t e : entries) {
        EXPECT_EQ(e, 0x00F8F8F8u);
    }
    // 5 bytes: entries 0 and 1 from the data, entry 2 half from it, the rest black.
    const Bytes shortBuffer = {0x1F, 0x00, 0xE0, 0x03, 0x1F};
    entries.fill(0xDEADBEEF);
    // The bytes 1F 00 make 0x001F, pure red, and E0 03 make 0x03E0, pure green. The last 1F has no
    // high byte; that counts as 0, which gives red again.
    ConvertPalette(shortBuffer, entries);
    EXPECT_EQ(entries[0], 0x00F80000u);
    EXPECT_EQ(entries[1], 0x0000F800u);
    EXPECT_EQ(entries[2], 0x00F80000u);
    for (std::size_t k = 3; k < 16; ++k) {
        EXPECT_EQ(entries[k], 0u) << k;
    }
}

// ---------------------------------------------------------------- tiles

// Lays a picture of 64-pixel rows (one colour index per byte, top row
// first) out as GBA tiles: 8x8 tiles of 32 bytes, low nibble = left pixel.
Bytes ToTiles(const Bytes& pixels) {
    // Two pixels share a byte. The number of rows must be a multiple of 8, since a partly filled
    // tile row would still be addressed across its full 256 bytes and run past the end.
    Bytes tiles(pixels.size() / 2);
    const std::size_t rows = pixels.size() / 64;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < 64; x += 2) {
            // A row of eight tiles takes 256 bytes, a tile 32 and a line within a tile 4. The
            // pixel pair at x = 10, y = 9 lands at 256 + 32 + 4 + 1 = 293.
            const std::size_t at = (y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2;
            tiles[at] = static_cast<std::uint8_t>(pixels[y * 64 + x] | pixels[y * 64 + x + 1] << 4);
        }
    }
    return tiles;
}

// Every pixel has its own colour pattern, so a misplaced pair shows.
Bytes TestPicture(std::size_t rows) {
    Bytes pixels(rows * 64);
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            // A step to the right adds 7, a step down 3, and each new row of tiles 5 more, so
            // shifts by a pixel, a line or a tile row change the values. The remainder keeps every
            // index within one nibble.
            pixels[y * 64 + x] = static_cast<std::uint8_t>((x * 7 + y * 3 + (y / 8) * 5) % 16);
        }
    }
    return pixels;
}

TEST(TilesToRowsTest, WholeTileRowsBecomeBottomUpRowsWithHighNibbleLeft) {
    for (const std::size_t rows : {8u, 64u, 128u, 256u}) {
        const Bytes pixels = TestPicture(rows);
        const Bytes tiles = ToTiles(pixels);
        // Larger than the longest case, 256 rows of 32 bytes or 8192, so that the byte just after
        // the output can be checked for the marker.
        Bytes out(32768, 0xEE);
        ASSERT_TRUE(TilesToRows(tiles, static_cast<std::int32_t>(tiles.size()), out));
        for (std::size_t r = 0; r < rows; ++r) {
            // Row r of the bitmap counts from the bottom: with 64 rows, r = 0 is picture row 63.
            const std::size_t y = rows - 1 - r;
            for (std::size_t c = 0; c < 32; ++c) {
                // The left pixel moves to the high nibble here, while ToTiles put it in the low
                // one.
                const std::uint8_t expected =
                    static_cast<std::uint8_t>(pixels[y * 64 + 2 * c] << 4 | pixels[y * 64 + 2 * c + 1]);
                ASSERT_EQ(out[r * 32 + c], expected) << rows << " rows, bitmap row " << r << " byte " << c;
            }
        }
        EXPECT_EQ(out[rows * 32], 0xEE) << "wrote past n";
    }
}

struct IndexCase {
    std::int32_t n;
    std::size_t outputIndex;
    std::size_t tileIndex;
};

// One marked tile byte 0x21 must arrive, swapped to 0x12, at exactly one place.
TEST(TilesToRowsTest, OutputByteComesFromItsTileByte) {
    // The cases fit one rule: output byte i comes from picture row (n - 1 - i) / 32 and byte i %
    // 32 of that row. For n = 2048 and i = 0 that is row 63, byte 0: 7 * 256 + 7 * 4 = 1820. For n
    // = 100 and i = 4 it is row 2, byte 4, which begins the second tile: 32 + 2 * 4 = 40.
    const std::vector<IndexCase> cases = {
        {2048, 0, 1820}, {2048, 31, 2047}, {2048, 32, 1816}, {2048, 2047, 227},
        {4096, 0, 3868}, {4096, 4095, 227},
        // n not a whole number of tile rows: the index sum still decides.
        {96, 0, 8}, {96, 95, 227},
        {100, 0, 12}, {100, 4, 40}, {100, 99, 3}, {300, 0, 256 + 4},
    };
    for (const IndexCase& c : cases) {
        Bytes tiles(4096, 0);
        tiles[c.tileIndex] = 0x21;
        Bytes out(4096, 0xEE);
        ASSERT_TRUE(TilesToRows(tiles, c.n, out));
        EXPECT_EQ(out[c.outputIndex], 0x12) << "n " << c.n << " byte " << c.outputIndex;
        // With whole tile rows every other output byte must come from a zero tile byte, so
        // anything but 0 elsewhere means that the marked byte was copied twice.
        if (c.n % 256 == 0) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(c.n); ++i) {
                if (i != c.outputIndex) {
                    ASSERT_EQ(out[i], 0) << "n " << c.n << ": tile byte also copied to " << i;
                }
            }
        }
    }
}

TEST(TilesToRowsTest, MoreRowsThanBitmapShowsBottomRowsUpright) {
    // 128-row picture, 64-row bitmap: the first 2048 output bytes are the
    // bottom 64 picture rows, bottom first.
    const Bytes pixels = TestPicture(128);
    Bytes out(4096);
    // The count n is that of the whole picture, 128 rows of 32 bytes, not that of the bitmap.
    // EncodeBmp with height 64 then takes just the first 2048 bytes of the output.
    ASSERT_TRUE(TilesToRows(ToTiles(pixels), 4096, out));
    for (std::size_t r = 0; r < 64; ++r) {
        const std::size_t y = 127 - r;
        EXPECT_EQ(out[r * 32], static_cast<std::uint8_t>(pixels[y * 64] << 4 | pixels[y * 64 + 1])) << r;
    }
}

TEST(TilesToRowsTest, RefusesOrSkipsOutOfRangeCounts) {
    struct Case {
        std::int32_t n;
        std::size_t tileSize;
        std::size_t pixelSize;
        bool result;
    };
    // A count of zero or less is a success that does nothing. A positive count is refused when it
    // exceeds the tile buffer or the output buffer, each tried with one byte too few, and a huge
    // count is refused in the same way.
    const std::vector<Case> cases = {
        {0, 64, 64, true},     {-5, 64, 64, true},   {65, 64, 256, false},
        {65, 256, 64, false},  {32769, 32768, 32768, false}, {2147483647, 32768, 32768, false},
    };
    for (const Case& c : cases) {
        const Bytes tiles(c.tileSize, 0x21);
        Bytes out(c.pixelSize, 0xEE);
        EXPECT_EQ(TilesToRows(tiles, c.n, out), c.result) << c.n;
        // The buffer must still hold only markers: a refusal comes before the first write, not
        // halfway through.
        EXPECT_EQ(out, Bytes(c.pixelSize, 0xEE)) << "n " << c.n << " filled something";
    }
}

TEST(TilesToRowsTest, IndicesBeyondShortTileBufferReadAsZero) {
    // n = 100 reaches tile index 224 and more (output bytes 28-31).
    const Bytes tiles(100, 0x21);
    Bytes out(100, 0xEE);
    // The count itself fits the buffer, so the call succeeds, yet the index sum can go further.
    // Output byte 28 belongs to row 2 and the eighth tile: 7 * 32 + 2 * 4 = 232, beyond the 100
    // bytes present. Byte 0 needs index 12 and finds its data.
    ASSERT_TRUE(TilesToRows(tiles, 100, out));
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[28], 0x00);
    EXPECT_EQ(out[31], 0x00);
}

// ---------------------------------------------------------------- BMP bytes

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
    // does not fit a signed int.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t Le16(const Bytes& b, std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); }

BmpPaletteEntries CountingPalette() {
    BmpPaletteEntries p;
    for (std::uint32_t k = 0; k < 16; ++k) {
        // The three colour bytes differ within an entry and from one entry to the next, so swapped
        // components or entries show. The largest value, 0x00102030 at k = 15, has no carry
        // between bytes and leaves the top byte 0.
        p[k] = 0x00010203u * (k + 1);
    }
    return p;
}

Bytes CountingPixels(std::size_t n) {
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i * 31 alone would repeat every 256 bytes; adding i / 256 shifts each block, so that
        // data taken from the wrong block is noticed.
        p[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    }
    return p;
}

TEST(EncodeBmpTest, LaysOutHeadersColoursAndRows) {
    struct Case {
        std::int16_t height;
        std::uint32_t fileSize;
        std::uint32_t imageSize;
    };
    const BmpPaletteEntries palette = CountingPalette();
    const Bytes pixels = CountingPixels(32768);
    // Pixels start at 14 + 40 + 16 * 4 = 118 bytes, and a row of 64 pixels takes 32. For 64 rows
    // that makes 2048 + 118 = 2166.
    for (const Case c : {Case{64, 2166, 2048}, Case{128, 4214, 4096}, Case{256, 8310, 8192}}) {
        const Bytes file = EncodeBmp(c.height, palette, pixels);
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), c.fileSize);
        EXPECT_EQ(Le32(file, 6), 0u);
        EXPECT_EQ(Le32(file, 10), 118u);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), 64u);
        EXPECT_EQ(Le32(file, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(Le16(file, 26), 1u);
        EXPECT_EQ(Le16(file, 28), 4u);
        EXPECT_EQ(Le32(file, 30), 0u);
        EXPECT_EQ(Le32(file, 34), c.imageSize);
        EXPECT_EQ(Le32(file, 38), 0u);
        EXPECT_EQ(Le32(file, 42), 0u);
        EXPECT_EQ(Le32(file, 46), 16u);
        EXPECT_EQ(Le32(file, 50), 16u);
        for (std::size_t k = 0; k < 16; ++k) {
            EXPECT_EQ(Le32(file, 54 + 4 * k), palette[k]) << "colour " << k;
        }
        // The pixel buffer is longer than any of these images. Only its beginning goes into the
        // file, unchanged and in the same order.
        EXPECT_TRUE(std::equal(file.begin() + 118, file.end(), pixels.begin()));
    }
}

TEST(EncodeBmpTest, EmptyForBadHeightOrShortPixels) {
    const BmpPaletteEntries palette{};
    EXPECT_TRUE(EncodeBmp(0, palette, Bytes(2048)).empty());
    EXPECT_TRUE(EncodeBmp(-64, palette, Bytes(32768)).empty());
    // One byte short of the 2048 that 64 rows need gives an empty result; the next line shows that
    // exactly 2048 is enough.
    EXPECT_TRUE(EncodeBmp(64, palette, Bytes(2047)).empty());
    EXPECT_EQ(EncodeBmp(64, palette, Bytes(2048)).size(), 2166u);
}

// Sizes other than the export's: the same headers, rows bottom-up with the
// left pixel in the highest bits and zero padding, and only each index's low
// bits. Rows are given top row first.
TEST(EncodeIndexedBmpTest, LaysOutHeadersAndPaddedRows) {
    struct Case {
        const char* name;
        int width;
        int bpp;
        // One index per byte, so a byte may carry bits that the depth has no room for. At 1 bpp
        // the row FF 02 03 keeps only the lowest bits, 1 0 1, and is stored as 0xA0.
        std::vector<Bytes> indexRows;
        Bytes fileRows;  // bottom row first
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"4 bpp, odd width",
         9, 4,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 0, 1, 2}},
         {0xAB, 0xCD, 0xEF, 0x01, 0x20, 0, 0, 0, /**/ 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0}},
        {"4 bpp, high bits ignored", 2, 4, {{0x1F, 0xF0}}, {0xF0, 0, 0, 0}},
        {"1 bpp, a footprint's two bytes a row",
         16, 1,
         {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
         {0xEF, 0xFF, 0, 0, /**/ 0x80, 0x01, 0, 0}},
        {"1 bpp, odd width, high bits ignored", 3, 1, {{0xFF, 0x02, 0x03}}, {0xA0, 0, 0, 0}},
        {"1 bpp, 40 pixels need two words", 40, 1, {Bytes(40, 1)}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes indices;
        for (const Bytes& row : c.indexRows) indices.insert(indices.end(), row.begin(), row.end());
        const int height = static_cast<int>(c.indexRows.size());
        std::vector<std::uint32_t> palette;
        // The colour table is full for the depth: 2 entries at 1 bpp and 16 at 4 bpp.
        for (std::uint32_t k = 0; k < (1u << c.bpp); ++k) palette.push_back(0x00102030u + k);
        const Bytes file = EncodeIndexedBmp(c.width, height, c.bpp, palette, indices);

        // The table's length moves the pixels: they start at 62 with 2 colours and at 118 with 16.
        const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
        // Rows are padded to a multiple of 4 bytes, and the padding counts towards the image size.
        // Nine pixels at 4 bpp need 5 bytes and take 8.
        const std::uint32_t imageSize = static_cast<std::uint32_t>(c.fileRows.size());
        ASSERT_EQ(file.size(), offset + imageSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), offset + imageSize);
        EXPECT_EQ(Le32(file, 6), 0u);
        EXPECT_EQ(Le32(file, 10), offset);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(Le32(file, 22), static_cast<std::uint32_t>(height));
        EXPECT_EQ(Le16(file, 26), 1u);
        EXPECT_EQ(Le16(file, 28), static_cast<std::uint32_t>(c.bpp));
        EXPECT_EQ(Le32(file, 30), 0u);
        EXPECT_EQ(Le32(file, 34), imageSize);
        EXPECT_EQ(Le32(file, 38), 0u);
        EXPECT_EQ(Le32(file, 42), 0u);
        EXPECT_EQ(Le32(file, 46), palette.size());
        EXPECT_EQ(Le32(file, 50), palette.size());
        for (std::size_t k = 0; k < palette.size(); ++k) {
            EXPECT_EQ(Le32(file, 54 + 4 * k), palette[k]) << "colour " << k;
        }
        EXPECT_EQ(Bytes(file.begin() + offset, file.end()), c.fileRows);
    }
}

// ---------------------------------------------------------------- BMP files

class BmpFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = PathFromUtf8(temp_.path()); }
    std::string PathOf(const std::string& name) const { return Utf8FromPath(dir_ / name); }
    // A file that cannot be opened reads as empty, so a comparison with expected content also
    // fails when the file is missing.
    static Bytes Slurp(const std::string& path) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Spit(const std::string& path, const Bytes& bytes) {
        std::ofstream(PathFromUtf8(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // Names in the folder, to catch temporary files left behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            names.push_back(Utf8FromPath(e.path().filename()));
        }
        // The order in which a directory is listed is not specified, so names are sorted before
        // tests compare them.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempDir temp_;
    fs::path dir_;
    const BmpPaletteEntries palette_ = CountingPalette();
    const Bytes pixels_ = CountingPixels(32768);
};

#ifndef _WIN32

TEST_F(BmpFileTest, WritesEncodedBytesWithUmaskModePosixOnly) {
    const mode_t old = umask(027);
    std::string error;
    const bool ok = WriteBmpFile(PathOf("poke.bmp"), 128, palette_, pixels_, &error);
    // The mask belongs to the whole process. It is put back before the first ASSERT, which could
    // leave the test early and pass 027 on to later tests.
    umask(old);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Slurp(PathOf("poke.bmp")), EncodeBmp(128, palette_, pixels_));
    struct stat st {};
    ASSERT_EQ(stat(PathOf("poke.bmp").c_str(), &st), 0);
    // A new file asks for 0666, and a mask of 027 takes away group write and everything for
    // others, which leaves 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"poke.bmp"});
}

#endif

TEST_F(BmpFileTest, ReplacesLongerFileWithExactLength) {
    // The old file is longer than the new 2166 bytes, so a writer that did not cut it would leave
    // a tail of 0xAB.
    Spit(PathOf("poke.bmp"), Bytes(10000, 0xAB));
    ASSERT_TRUE(WriteBmpFile(PathOf("poke.bmp"), 64, palette_, pixels_));
    EXPECT_EQ(Slurp(PathOf("poke.bmp")).size(), 2166u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"poke.bmp"});
}

#ifndef _WIN32

TEST_F(BmpFileTest, ReplacingAFileKeepsItsModeAndLinksPosixOnly) {
    Spit(PathOf("poke.bmp"), Bytes(10, 0xAB));
    ASSERT_EQ(chmod(PathOf("poke.bmp").c_str(), 0604), 0);
    // A hard link is a second name for the same file. Had the writer put a new file in place of
    // poke.bmp, this name would still lead to the old ten bytes, so reading through it shows that
    // the existing file was filled.
    ASSERT_EQ(link(PathOf("poke.bmp").c_str(), PathOf("other-name.bmp").c_str()), 0);
    ASSERT_TRUE(WriteBmpFile(PathOf("poke.bmp"), 64, palette_, pixels_));
    EXPECT_EQ(Slurp(PathOf("other-name.bmp")), EncodeBmp(64, palette_, pixels_));
    struct stat st {};
    ASSERT_EQ(stat(PathOf("poke.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

#else

TEST_F(BmpFileTest, ReplacingAFileKeepsItsAttributesAndLinksWindowsOnly) {
    Spit(PathOf("poke.bmp"), Bytes(10, 0xAB));
    const std::wstring poke = PathFromUtf8(PathOf("poke.bmp")).wstring();
    ASSERT_TRUE(::SetFileAttributesW(poke.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // The new name comes first and the existing file second. As in the POSIX test, the content is
    // then read through the second name.
    ASSERT_TRUE(::CreateHardLinkW(PathFromUtf8(PathOf("other-name.bmp")).wstring().c_str(), poke.c_str(), nullptr));
    ASSERT_TRUE(WriteBmpFile(PathOf("poke.bmp"), 64, palette_, pixels_));
    EXPECT_EQ(Slurp(PathOf("other-name.bmp")), EncodeBmp(64, palette_, pixels_));
    // Only the two attributes set above are compared, so others that the file system may add do
    // not matter.
    EXPECT_EQ(::GetFileAttributesW(poke.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

#endif

TEST_F(BmpFileTest, FailuresKeepExistingFileAndLeaveNoTemporary) {
    const Bytes old(100, 0xAB);
    Spit(PathOf("locked.bmp"), old);
    fs::permissions(PathOf("locked.bmp"), fs::perms::owner_read | fs::perms::group_read);
    Spit(PathOf("kept.bmp"), old);
    fs::create_directory(PathOf("folder.bmp"));

    struct Case {
        std::string path;
        std::int16_t height;
        std::size_t pixelCount;
    };
    const std::vector<Case> cases = {
        {PathOf("locked.bmp"), 64, 2048},        // read-only target
        {PathOf("folder.bmp"), 64, 2048},        // target is a folder
        {PathOf("missing/poke.bmp"), 64, 2048},  // folder does not exist
        {PathOf("kept.bmp"), 0, 2048},           // nothing to write
        {PathOf("kept.bmp"), 64, 100},           // pixel buffer too short
    };
    for (const Case& c : cases) {
        std::string error;
        // The span shortens the shared pixels to the case's count. With 100 bytes for 64 rows, the
        // failure comes from the data and not from the path.
        EXPECT_FALSE(WriteBmpFile(c.path, c.height, palette_, std::span(pixels_).first(c.pixelCount), &error))
            << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
    }
    EXPECT_EQ(Slurp(PathOf("locked.bmp")), old);
    EXPECT_EQ(Slurp(PathOf("kept.bmp")), old);
    // The list also shows that the absent folder named missing was not created on the way.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.bmp", "kept.bmp", "locked.bmp"}));
}

#ifndef _WIN32

TEST_F(BmpFileTest, UnwritableFolderFailsCleanlyPosixOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may create files in any folder";
    }
    fs::create_directory(PathOf("ro"));
    // The owner may list and enter the folder but not create files in it.
    fs::permissions(PathOf("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteBmpFile(PathOf("ro/poke.bmp"), 64, palette_, pixels_));
}

#endif

TEST_F(BmpFileTest, ReadsBackWrittenFile) {
    ASSERT_TRUE(WriteBmpFile(PathOf("poke.bmp"), 64, palette_, pixels_));
    const std::optional<BmpImage> image = ReadBmpFile(PathOf("poke.bmp"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    EXPECT_EQ(image->palette, palette_);
    // A missing file and a path that is a folder both give an empty optional, not an exception.
    EXPECT_FALSE(ReadBmpFile(PathOf("absent.bmp")).has_value());
    EXPECT_FALSE(ReadBmpFile(Utf8FromPath(dir_)).has_value());
}

// ---------------------------------------------------------------- decoding

// A 4-bpp file with the given width, height field and colours-used field.
Bytes MakeBmp(std::int32_t width, std::int32_t height, std::uint32_t coloursUsed, const Bytes& rows) {
    // In a BMP header, zero colours used stands for the full table, here 16 entries. Any other
    // value gives the table's real length, which the file size and pixel offset below depend on.
    const std::uint32_t tableBytes = 4 * (coloursUsed == 0 ? 16 : coloursUsed);
    Bytes b;
    auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v);
        put16(v >> 16);
    };
    b = {'B', 'M'};
    put32(54 + tableBytes + static_cast<std::uint32_t>(rows.size()));
    put32(0);
    put32(54 + tableBytes);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    // A negative height marks rows stored top first. The cast keeps its bit pattern, so -2 is
    // written as FE FF FF FF.
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(4);
    put32(0);
    put32(static_cast<std::uint32_t>(rows.size()));
    put32(0);
    put32(0);
    put32(coloursUsed);
    put32(0);
    for (std::uint32_t k = 0; k < tableBytes / 4; ++k) {
        put32(0x00102030u + k);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(DecodeBmpTest, DecodesEncodedFileTopRowFirst) {
    const Bytes pixels = CountingPixels(2048);
    const std::optional<BmpImage> image = DecodeBmp(EncodeBmp(64, CountingPalette(), pixels));
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->bottomUp);
    ASSERT_EQ(image->indices.size(), 64u * 64u);
    // Top row = last stored row; left pixel = high nibble.
    EXPECT_EQ(image->indices[0], pixels[63 * 32] >> 4);
    EXPECT_EQ(image->indices[1], pixels[63 * 32] & 0x0F);
    // The last index is the bottom right pixel. The bottom row is stored first, so it is the low
    // nibble of byte 31.
    EXPECT_EQ(image->indices[63 * 64 + 63], pixels[31] & 0x0F);
}

TEST(DecodeBmpTest, TopDownOddWidthAndShortColourTable) {
    // Width 3 needs 2 bytes, padded to 4; two rows stored top row first.
    const Bytes rows = {0x12, 0x30, 0xFF, 0xFF, 0x45, 0x60, 0xFF, 0xFF};
    const std::optional<BmpImage> image = DecodeBmp(MakeBmp(3, -2, 2, rows));
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->bottomUp);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // Three pixels use a byte and a half. The spare nibble and the two 0xFF padding bytes of each
    // row must not turn up among the indices.
    EXPECT_EQ(image->indices, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image->palette[0], 0x00102030u);
    EXPECT_EQ(image->palette[1], 0x00102031u);
    // The file has two colours; the palette still has 16 entries, and the ones the file does not
    // supply are 0.
    EXPECT_EQ(image->palette[2], 0u);
}

TEST(DecodeBmpTest, RejectsOtherFormats) {
    const Bytes good = MakeBmp(8, 2, 0, Bytes(8, 0x11));
    // The unpatched file must decode, or the rejections below would prove nothing about the
    // patched field.
    ASSERT_TRUE(DecodeBmp(good).has_value());
    struct Case {
        std::string what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Each case overwrites one header field. Eight pixels take 4 bytes a row, so the 8 bytes
    // present hold two rows and a height of 3 asks for too many. The most negative height has no
    // positive counterpart in 32 bits, so it cannot simply be negated. A pixel offset of 54 falls
    // where the colour table starts.
    const std::vector<Case> cases = {
        {"magic", 0, {'B', 'A'}},
        {"info header size", 14, {12, 0, 0, 0}},
        {"bits per pixel", 28, {8, 0}},
        {"compression", 30, {2, 0, 0, 0}},
        {"width zero", 18, {0, 0, 0, 0}},
        {"width negative", 18, {0xF8, 0xFF, 0xFF, 0xFF}},
        {"height zero", 22, {0, 0, 0, 0}},
        {"height too large", 22, {3, 0, 0, 0}},
        {"height most negative", 22, {0, 0, 0, 0x80}},
        {"colours used", 46, {17, 0, 0, 0}},
        {"pixels inside colour table", 10, {54, 0, 0, 0}},
        {"pixels beyond end", 10, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_FALSE(DecodeBmp(bad).has_value()) << c.what;
    }
}

TEST(DecodeBmpTest, RejectsEveryTruncation) {
    const Bytes file = EncodeBmp(64, CountingPalette(), CountingPixels(2048));
    // Covers the empty input, cuts inside the headers and colour table, and the loss of just the
    // last pixel byte. The full length is left out, as that file is valid.
    for (std::size_t length = 0; length < file.size(); ++length) {
        ASSERT_FALSE(DecodeBmp(std::span(file).first(length)).has_value()) << length;
    }
}

}  // namespace
}  // namespace pelloran
