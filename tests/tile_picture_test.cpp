/*
 * Checks the conversion between 8 by 8 tile bytes and arrays of one palette index per pixel, in
 * both directions, at 4 and 1 bits per pixel. The first tests pin down the layout with single
 * bytes, then short input and unusable sizes; the round trip afterwards runs seeded random data
 * through both functions. The last test ties the indices to the BMP and PNG writers: a picture 64
 * pixels wide must give equal files by either route.
 */
#include "codec/tile_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "codec/bitmap.h"
#include "codec/image_file.h"

namespace pelloran {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The standard fixes the output of mt19937 for a given seed, so a failure repeats with the same
// bytes on each run and platform.
Bytes RandomBytes(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

struct Pixel {
    int x;
    int y;
    std::uint8_t index;
};

// One tile byte set in otherwise empty tiles shows at exactly these pixels.
TEST(TilesToIndicesTest, EachTileByteLandsOnItsPixels) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bpp;
        std::size_t offset;
        std::uint8_t value;
        std::vector<Pixel> pixels;
    };
    // A 4 bpp tile takes 32 bytes, four to a pixel row; a 1 bpp tile takes 8, one to a row. In a
    // picture four tiles wide, offset 127 is byte 31 of tile 3: row 7, x = 24 + 6 = 30, so 0xF5
    // puts 5 at x 30 and 15 at x 31.
    const std::vector<Case> cases = {
        {"icon, first byte: low nibble left", 32, 64, 4, 0, 0x21, {{0, 0, 1}, {1, 0, 2}}},
        {"icon, last byte of a tile's first row", 32, 64, 4, 3, 0x21, {{6, 0, 1}, {7, 0, 2}}},
        {"icon, a tile's second row", 32, 64, 4, 4, 0x43, {{0, 1, 3}, {1, 1, 4}}},
        {"icon, second tile", 32, 64, 4, 32, 0x21, {{8, 0, 1}, {9, 0, 2}}},
        {"icon, last byte of the first tile row", 32, 64, 4, 127, 0xF5, {{30, 7, 5}, {31, 7, 15}}},
        {"icon, second tile row", 32, 64, 4, 128, 0x21, {{0, 8, 1}, {1, 8, 2}}},
        {"icon, second frame", 32, 64, 4, 512, 0x06, {{0, 32, 6}}},
        {"icon, last byte", 32, 64, 4, 1023, 0x70, {{31, 63, 7}}},
        {"footprint, bit 0 is the left column", 16, 16, 1, 0, 0x01, {{0, 0, 1}}},
        {"footprint, bit 7 is the right column", 16, 16, 1, 0, 0x80, {{7, 0, 1}}},
        {"footprint, a byte per pixel row", 16, 16, 1, 5, 0x05, {{0, 5, 1}, {2, 5, 1}}},
        {"footprint, top-right tile", 16, 16, 1, 8, 0x01, {{8, 0, 1}}},
        {"footprint, bottom-left tile", 16, 16, 1, 16, 0x08, {{3, 8, 1}}},
        {"footprint, bottom-right tile", 16, 16, 1, 31, 0x80, {{15, 15, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tiles(static_cast<std::size_t>(c.width * c.height * c.bpp / 8), 0);
        tiles[c.offset] = c.value;
        Bytes expected(static_cast<std::size_t>(c.width * c.height), 0);
        for (const Pixel& p : c.pixels) expected[static_cast<std::size_t>(p.y * c.width + p.x)] = p.index;
        // The whole arrays are compared, so a stray pixel fails as surely as a missing one.
        EXPECT_EQ(TilesToIndices(tiles, c.width, c.height, c.bpp), expected);
        EXPECT_EQ(IndicesToTiles(expected, c.width, c.height, c.bpp), tiles);
    }
}

TEST(TilesToIndicesTest, BytesPastTheTilesReadAsZero) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bpp;
        std::size_t tileBytes;
        int fullRowsOfSecondTile;  // the first tile is whole
    };
    // At 4 bpp, 40 bytes are one tile of 32 plus 8, which is two rows of four bytes. At 1 bpp, 9
    // bytes are one tile of 8 plus a single row.
    const std::vector<Case> cases = {
        {"4 bpp, two rows into the second tile", 16, 8, 4, 40, 2},
        {"1 bpp, one row into the second tile", 16, 16, 1, 9, 1},
        {"1 bpp, no second tile", 16, 16, 1, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input bytes of 0xFF give the highest index of the depth: 15 at 4 bpp, 1 at 1 bpp.
        const std::uint8_t top = static_cast<std::uint8_t>((1 << c.bpp) - 1);
        const Bytes indices = TilesToIndices(Bytes(c.tileBytes, 0xFF), c.width, c.height, c.bpp);
        ASSERT_EQ(indices.size(), static_cast<std::size_t>(c.width * c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const bool set = (x < 8 && y < 8) || (x >= 8 && x < 16 && y < c.fullRowsOfSecondTile);
                ASSERT_EQ(indices[static_cast<std::size_t>(y * c.width + x)], set ? top : 0) << x << "," << y;
            }
        }
        // Missing data still gives a picture of full size, all zeros; an empty result is kept for
        // sizes that are refused.
        EXPECT_EQ(TilesToIndices({}, c.width, c.height, c.bpp), Bytes(indices.size(), 0));
    }
}

TEST(TilesToIndicesTest, RefusesSizesThatAreNoWholeTiles) {
    struct Case {
        int width;
        int height;
        int bpp;
    };
    const std::vector<Case> cases = {
        {0, 8, 4}, {8, 0, 4}, {-8, 8, 4}, {8, -8, 1}, {12, 8, 4}, {8, 12, 1}, {8, 8, 2}, {8, 8, 8}, {8, 8, 0},
    };
    // More bytes than any of these sizes could use, so an empty result can only come from the size
    // or the depth.
    const Bytes plenty(4096, 0x11);
    for (const Case& c : cases) {
        EXPECT_TRUE(TilesToIndices(plenty, c.width, c.height, c.bpp).empty())
            << c.width << "x" << c.height << "@" << c.bpp;
        EXPECT_TRUE(IndicesToTiles(plenty, c.width, c.height, c.bpp).empty())
            << c.width << "x" << c.height << "@" << c.bpp;
    }
}

TEST(IndicesToTilesTest, UndoesTilesToIndices) {
    struct Case {
        int width;
        int height;
        int bpp;
    };
    for (const Case& c : {Case{32, 64, 4}, Case{64, 64, 4}, Case{8, 8, 4}, Case{16, 16, 1}, Case{24, 8, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bpp);
        const std::size_t pixels = static_cast<std::size_t>(c.width * c.height);
        // The seed is the pixel count, so sizes with different counts get different data.
        const Bytes tiles = RandomBytes(pixels * static_cast<std::size_t>(c.bpp) / 8, static_cast<unsigned>(pixels));
        EXPECT_EQ(IndicesToTiles(TilesToIndices(tiles, c.width, c.height, c.bpp), c.width, c.height, c.bpp), tiles);

        // Indices beyond the depth keep their low bits; missing ones are 0.
        Bytes indices = RandomBytes(pixels, 1);
        Bytes low = indices;
        // The mask keeps what the depth can hold: 0xA7 becomes 7 at 4 bpp and 1 at 1 bpp.
        for (std::uint8_t& i : low) i = static_cast<std::uint8_t>(i & ((1 << c.bpp) - 1));
        EXPECT_EQ(TilesToIndices(IndicesToTiles(indices, c.width, c.height, c.bpp), c.width, c.height, c.bpp), low);
        indices.resize(pixels / 2);
        low.resize(pixels / 2);
        // Shrinking first is what clears the second half: growing back fills it with zeros, while
        // a plain resize to the full count would keep the old values.
        low.resize(pixels, 0);
        EXPECT_EQ(IndicesToTiles(indices, c.width, c.height, c.bpp), IndicesToTiles(low, c.width, c.height, c.bpp));
    }
}

// A 64-pixel-wide 4-bpp picture through the indices and the general writers
// gives the very files the export makes from TilesToRows' rows.
TEST(TilesToIndicesTest, WidePicturesGiveTheFilesOfTheExport) {
    BmpPaletteEntries palette{};
    // The mask clears the low three bits of each channel, leaving colours of five bits a channel.
    for (std::size_t k = 0; k < palette.size(); ++k)
        palette[k] = static_cast<std::uint32_t>(0x00F81008 * k) & 0x00F8F8F8;
    // n counts tile bytes. A row of 64 pixels at 4 bpp is 32 bytes, so the heights are 8, 64 and
    // 256.
    for (const std::int32_t n : {256, 2048, 8192}) {
        SCOPED_TRACE(n);
        const std::int16_t height = static_cast<std::int16_t>(n / 32);
        const Bytes tiles = RandomBytes(static_cast<std::size_t>(n), static_cast<unsigned>(n));
        Bytes rows(tiles.size());
        ASSERT_TRUE(TilesToRows(tiles, n, rows));
        const Bytes indices = TilesToIndices(tiles, 64, height, 4);

        const Bytes bmp = EncodeBmp(height, palette, rows);
        const std::optional<BmpImage> shown = DecodeBmp(bmp);
        ASSERT_TRUE(shown.has_value());
        // This compares the two tile readers through the decoder alone, so a difference here is
        // told apart from one in the general writers below.
        EXPECT_EQ(shown->indices, indices);
        EXPECT_EQ(EncodeIndexedBmp(64, height, 4, palette, indices), bmp);
        EXPECT_EQ(EncodeIndexedPng(64, height, 4, palette, indices), EncodePng(height, palette, rows));
    }
}

}  // namespace
}  // namespace pelloran
