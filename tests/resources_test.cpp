// The committed theme pictures and icons, and the icon file reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/icon_group.h"
#include "codec/image_file.h"

namespace pelloran {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps Windows from translating line ends inside the picture data. A missing file is
// not reported here: it gives an empty vector, which the callers catch through their size check or
// a failed decode.
Bytes ReadResource(const std::string& name) {
    std::ifstream file(std::string(PELLORAN_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Little-endian: the bytes 34 12 give 0x1234. There is no range check, so the caller has to know
// that at + 1 lies inside the data.
std::uint32_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

// Writes the low byte first, so 0x7FFFFFFE becomes FE FF FF 7F. It overwrites bytes that exist
// already and does not grow the vector.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// ---------------------------------------------------------------- themes

// Walks 4-bit run-length data strictly: every row gets exactly `width`
// pixels, rows end with end-of-line, the last with end-of-bitmap, which
// must also end the data; absolute runs are padded to 16 bits; no deltas.
// The pixel count, or nothing when the data breaks any of that.
std::optional<long> WalkRle4(const Bytes& data, int width, int height) {
    std::size_t at = 0;
    long pixels = 0;
    for (int row = 0; row < height; ++row) {
        int x = 0;
        while (true) {
            // Each step starts with a pair of bytes. This also catches an absolute run that moved
            // the position past the end, because a row still needs its end marker after the run.
            if (at + 2 > data.size()) {
                return std::nullopt;
            }
            const int count = data[at];
            const int value = data[at + 1];
            at += 2;
            if (count > 0) {
                // An encoded run: the second byte holds the two colours that alternate, which do
                // not matter for counting.
                x += count;
            } else if (value == 0 || value == 1) {
                // Both markers need a full row. End-of-bitmap (1) is accepted in the last row and
                // nowhere else, end-of-line (0) in the others.
                if (x != width || (value == 1) != (row == height - 1)) {
                    return std::nullopt;
                }
                break;
            } else if (value == 2) {
                return std::nullopt;
            } else {
                x += value;
                // Two pixels share a byte and the run is padded to an even number of bytes: 5
                // pixels take 3 bytes and so 4 in the data, 3 pixels take exactly 2.
                at += static_cast<std::size_t>(((value + 1) / 2 + 1) / 2 * 2);
            }
            // Tested after each run, so a run that crosses the row's end fails at once instead of
            // being carried into the next row.
            if (x > width) {
                return std::nullopt;
            }
        }
        pixels += x;
    }
    if (at != data.size()) {
        return std::nullopt;
    }
    return pixels;
}

// Tells which text the picture lies under, and so whether its pixels have to be light or dark.
enum class Backdrop { kNo, kUnderBlackText, kUnderWhiteText };

// The header values a committed picture must have; the number is also its file name. The data of
// an rle4 picture is walked by WalkRle4, that of the others is checked by size alone.
struct ThemeCase {
    int number;
    int width;
    int height;
    int bitCount;
    bool rle4;
    Backdrop backdrop;
};

// Both theme tests run over this table, so a picture is checked only if it has a row here.
const std::vector<ThemeCase> kThemes = {
    {10, 64, 64, 8, false, Backdrop::kNo},  {11, 64, 64, 8, false, Backdrop::kUnderBlackText},
    {20, 24, 24, 8, false, Backdrop::kNo},  {21, 64, 64, 8, false, Backdrop::kUnderBlackText},
    {30, 20, 18, 1, false, Backdrop::kNo},  {31, 20, 18, 1, false, Backdrop::kUnderBlackText},
    {40, 24, 24, 4, true, Backdrop::kNo},   {41, 64, 64, 4, true, Backdrop::kUnderWhiteText},
    {50, 400, 300, 8, false, Backdrop::kNo}, {51, 64, 64, 8, false, Backdrop::kUnderBlackText},
};

TEST(ThemeBitmapTest, EachHasItsSizeDepthAndForm) {
    for (const ThemeCase& t : kThemes) {
        SCOPED_TRACE("theme bitmap " + std::to_string(t.number));
        const Bytes bmp = ReadResource("themes/" + std::to_string(t.number) + ".bmp");
        // The file header of 14 bytes and the info header of 40. This has to stop the test, as the
        // reads below do not check their range.
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(Get32(bmp, 2), bmp.size());
        EXPECT_EQ(Get32(bmp, 14), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(Get32(bmp, 18)), t.width);
        EXPECT_EQ(static_cast<std::int32_t>(Get32(bmp, 22)), t.height);  // positive: bottom-up
        EXPECT_EQ(Get16(bmp, 26), 1u);
        EXPECT_EQ(Get16(bmp, 28), static_cast<std::uint32_t>(t.bitCount));
        // 2 is BI_RLE4, 0 is BI_RGB, which is uncompressed.
        EXPECT_EQ(Get32(bmp, 30), t.rle4 ? 2u : 0u);
        const std::uint32_t colours = 1u << t.bitCount;
        const std::uint32_t used = Get32(bmp, 46);
        // Zero is the format's short form for a full colour table, so both spellings mean the
        // same.
        EXPECT_TRUE(used == 0 || used == colours) << used;
        const std::uint32_t offset = Get32(bmp, 10);
        // The pixels must follow the full table directly: 54 + 4 * 16 = 118 for 4 bits, 1078 for 8
        // bits.
        ASSERT_EQ(offset, 54 + 4 * colours);
        // Without this stop an offset past the end would make the iterator below invalid.
        ASSERT_LE(offset, bmp.size());
        const Bytes data(bmp.begin() + offset, bmp.end());
        if (t.rle4) {
            EXPECT_EQ(Get32(bmp, 34), data.size());
            EXPECT_EQ(WalkRle4(data, t.width, t.height), std::optional<long>(long{t.width} * t.height));
        } else {
            // Rows are padded to 32 bits: 20 pixels of 1 bit give (20 + 31) / 32 * 4 = 4 bytes, 24
            // pixels of 8 bits give 24.
            const std::size_t stride = static_cast<std::size_t>((t.width * t.bitCount + 31) / 32 * 4);
            EXPECT_EQ(data.size(), stride * static_cast<std::size_t>(t.height));
        }
    }
}

// Labels are black on every backdrop but the garnet one, whose are white.
TEST(ThemeBitmapTest, BackdropsKeepTheirLabelsReadable) {
    for (const ThemeCase& t : kThemes) {
        if (t.backdrop == Backdrop::kNo) {
            continue;
        }
        SCOPED_TRACE("theme bitmap " + std::to_string(t.number));
        std::string error;
        const std::optional<ImportImage> image =
            DecodeImage(ReadResource("themes/" + std::to_string(t.number) + ".bmp"), &error);
        ASSERT_TRUE(image) << error;
        ASSERT_TRUE(image->indexed);
        // The two start at the opposite ends of the range, so the first pixel replaces both.
        double darkest = 1;
        double lightest = 0;
        // Goes by the pixels and not by the palette, so a colour that no pixel uses cannot fail
        // the test.
        for (const std::uint8_t index : image->indices) {
            ASSERT_LT(index, image->palette.size());
            const std::uint32_t c = image->palette[index];
            // Weighted brightness from 0 for black to 1 for white; the weights add up to 1. The
            // grey 0xC0C0C0 gives 192 / 255, about 0.75, and passes under black text.
            const double luma = (0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF)) / 255;
            darkest = std::min(darkest, luma);
            lightest = std::max(lightest, luma);
        }
        // The worst pixel decides, not the average: a single dark spot under black text is enough
        // to fail.
        if (t.backdrop == Backdrop::kUnderBlackText) {
            EXPECT_GE(darkest, 0.7);
        } else {
            EXPECT_LE(lightest, 0.3);
        }
    }
}

// ---------------------------------------------------------------- icons

struct Shape {
    int size;
    int bitCount;
    // Orders by size, then by depth, for the sorting below; equality is what compares the sorted
    // lists.
    bool operator<(const Shape& o) const { return std::pair(size, bitCount) < std::pair(o.size, o.bitCount); }
    bool operator==(const Shape&) const = default;
};

TEST(IconFileTest, TheGroupsHoldTheirPictures) {
    const std::vector<std::pair<std::string, std::vector<Shape>>> files = {
        {"AAA.ico", {{16, 4}, {32, 4}, {48, 4}, {16, 8}, {32, 8}, {48, 8}, {32, 32}, {48, 32}}},
        {"program.ico", {{32, 4}}},
    };
    for (const auto& [name, expected] : files) {
        SCOPED_TRACE(name);
        const Bytes ico = ReadResource("icons/" + name);
        const std::optional<std::vector<IconImage>> images = DecodeIconGroup(ico);
        ASSERT_TRUE(images);
        std::vector<Shape> shapes;
        // Picture i is compared with directory entry i. That pairing holds only while the decoder
        // skips nothing, so a PNG picture in one of these files would shift it.
        for (std::size_t i = 0; i < images->size(); ++i) {
            const IconImage& image = (*images)[i];
            EXPECT_EQ(image.width, image.height);
            shapes.push_back({image.width, image.bitCount});
            // What the directory says is what the system picks by.
            const std::size_t entry = 6 + 16 * i;
            EXPECT_EQ(ico[entry], image.width);
            EXPECT_EQ(ico[entry + 1], image.height);
            // The colour count is a single byte: 16 for 4 bits, and 0 for the deeper ones, since
            // 256 does not fit.
            EXPECT_EQ(ico[entry + 2], image.bitCount == 4 ? 16 : 0);
            EXPECT_EQ(Get16(ico, entry + 4), 1u);
            EXPECT_EQ(Get16(ico, entry + 6), static_cast<std::uint32_t>(image.bitCount));
            // The picture stands in the upper left: its top right corner is
            // clear and the magnifier's handle reaches into the lower right.
            const auto w = static_cast<std::size_t>(image.width);
            EXPECT_EQ(image.argb[w - 1] >> 24, 0u);
            // The pixel one row up and one column in from the lower right corner; for a width of
            // 16 that is index 14 * 16 + 14 = 238.
            EXPECT_EQ(image.argb[(w - 2) * w + w - 2] >> 24, 0xFFu);
        }
        // Both lists are sorted, so the order inside the file is free, but a missing, extra or
        // doubled picture still shows.
        std::vector<Shape> want = expected;
        std::sort(shapes.begin(), shapes.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shapes, want);
    }
}

TEST(IconFileTest, DesktopPicturesHaveTheirSizes) {
    for (const int size : {16, 32, 48}) {
        std::string error;
        // The number in the file name has to be the real edge length in pixels.
        const std::optional<ImportImage> png =
            DecodeImage(ReadResource("icons/pelloran-" + std::to_string(size) + ".png"), &error);
        ASSERT_TRUE(png) << size << ": " << error;
        EXPECT_EQ(png->width, size);
        EXPECT_EQ(png->height, size);
    }
}

// ---------------------------------------------------------------- reader

// One picture of an icon file; pixels top row first, as colour indices or
// as 0xAARRGGBB for 32 bits; clear marks the pixels whose mask bit is set.
struct Picture {
    int width;
    int height;
    int bitCount;
    // May be shorter than the depth allows; Dib writes its length into the header as the number of
    // colours used.
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint32_t> pixels;
    // Needs one element per pixel, in the same order as pixels, even where the mask is expected to
    // be ignored.
    std::vector<bool> clear;
};

// Lays out a picture as icon files store it: header, colour table, colour rows, then mask rows of
// one bit per pixel, both bottom row first. Only 4, 8 and 32 bits are supported, as any other
// depth would be packed like 4.
Bytes Dib(const Picture& p) {
    Bytes out(40, 0);
    Put32(out, 0, 40);
    Put32(out, 4, static_cast<std::uint32_t>(p.width));
    // The header's height covers the colour rows and the mask rows together, so a picture of 2
    // rows says 4.
    Put32(out, 8, static_cast<std::uint32_t>(2 * p.height));
    out[12] = 1;
    out[14] = static_cast<std::uint8_t>(p.bitCount);
    Put32(out, 32, static_cast<std::uint32_t>(p.palette.size()));
    for (const std::uint32_t c : p.palette) {
        // Stored as blue, green, red and a zero byte: 0x102030 becomes 30 20 10 00.
        out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c >> 16), 0});
    }
    const auto w = static_cast<std::size_t>(p.width);
    // Colour and mask rows are each padded to 32 bits. Three pixels of 4 bits give (12 + 31) / 32
    // * 4 = 4 bytes, of which two are used.
    const std::size_t stride = (w * static_cast<std::size_t>(p.bitCount) + 31) / 32 * 4;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    Bytes colour(stride * static_cast<std::size_t>(p.height), 0);
    Bytes mask(maskStride * static_cast<std::size_t>(p.height), 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
        const std::size_t fileRow = static_cast<std::size_t>(p.height) - 1 - y;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t v = p.pixels[y * w + x];
            if (p.bitCount == 32) {
                Put32(colour, fileRow * stride + 4 * x, v);
            } else if (p.bitCount == 8) {
                colour[fileRow * stride + x] = static_cast<std::uint8_t>(v);
            } else {
                // The left pixel of a pair takes the high half of the byte: the row 1, 2, 3
                // becomes 12 30.
                colour[fileRow * stride + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
            }
            if (p.clear[y * w + x]) {
                // The leftmost pixel is the top bit, so x = 1 sets 0x40.
                mask[fileRow * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// Puts finished pictures behind a directory. Width, height and depth stay zero in the entries, so
// a decoder has to take them from each picture's own header. The count is written as one byte,
// which limits this to 255 pictures.
Bytes IconOf(const std::vector<Bytes>& images) {
    Bytes out = {0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), 0};
    // The first picture starts right after the whole directory: with five pictures at 6 + 16 * 5 =
    // 86.
    std::size_t offset = 6 + 16 * images.size();
    for (const Bytes& image : images) {
        Bytes entry(16, 0);
        Put32(entry, 8, static_cast<std::uint32_t>(image.size()));
        Put32(entry, 12, static_cast<std::uint32_t>(offset));
        out.insert(out.end(), entry.begin(), entry.end());
        offset += image.size();
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// 3 x 2 in 16 colours: odd width, so rows carry padding nibbles and bytes.
const Picture kFourBit = {3, 2, 4, {0x000000, 0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0},
                          {1, 2, 3, 4, 5, 1}, {false, true, false, false, false, false}};

TEST(DecodeIconGroupTest, GivesColoursTopRowFirstWithTheMaskApplied) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    const Picture eightBit = {2, 1, 8, {0x112233}, {0, 7}, {false, false}};
    const Picture alpha = {2, 1, 32, {}, {0x80FF0000, 0xFF00FF00}, {true, true}};
    const Picture noAlpha = {2, 1, 32, {}, {0x00FF0000, 0x0000FF00}, {true, false}};
    const std::optional<std::vector<IconImage>> images =
        DecodeIconGroup(IconOf({Dib(kFourBit), png, Dib(eightBit), Dib(alpha), Dib(noAlpha)}));
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 4u);  // the PNG picture is skipped
    // In the first row of kFourBit, index 1 gives 0x102030 made opaque, the masked second pixel
    // becomes fully zero, and the padding half-byte after the third must not turn up as a pixel.
    const std::vector<std::pair<int, std::vector<std::uint32_t>>> expected = {
        {4, {0xFF102030, 0x00000000, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF102030}},
        {8, {0xFF112233, 0xFF000000}},  // index 7 lies past a one-colour table
        {32, {0x80FF0000, 0xFF00FF00}},  // alpha rules; the mask is ignored
        {32, {0x00000000, 0xFF00FF00}},  // no alpha anywhere: the mask rules
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*images)[i].bitCount, expected[i].first);
        EXPECT_EQ((*images)[i].argb, expected[i].second);
    }
    EXPECT_EQ((*images)[0].width, 3);
    // The header said 4, and the decoder has to halve it.
    EXPECT_EQ((*images)[0].height, 2);
}

TEST(DecodeIconGroupTest, RefusesMalformedFiles) {
    const Bytes good = IconOf({Dib(kFourBit)});
    // Shows that the unspoiled file decodes, so that each refusal below comes from the one change
    // made to it.
    ASSERT_TRUE(DecodeIconGroup(good));
    constexpr std::size_t kEntry = 6;
    // The picture follows directly because the file has a single entry. Inside an entry the size
    // is at 8 and the offset at 12.
    constexpr std::size_t kDib = 6 + 16;
    // Each change breaks one rule and leaves the rest of the file as it was. The numbers sit close
    // to a limit where there is one: 15 bytes of a 16-byte entry, an offset one past the end, 17
    // colours where 4 bits allow 16.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"directory cut short", [](Bytes& b) { b.resize(5); }},
        {"entry cut short", [](Bytes& b) { b.resize(kEntry + 15); }},
        {"picture cut short", [](Bytes& b) { b.pop_back(); }},
        {"a cursor, not an icon", [](Bytes& b) { b[2] = 2; }},
        {"no entries", [](Bytes& b) { b[4] = 0; }},
        {"more entries than written", [](Bytes& b) { b[4] = 2; }},
        {"offset past the end", [](Bytes& b) { Put32(b, kEntry + 12, static_cast<std::uint32_t>(b.size() + 1)); }},
        {"size past the end", [](Bytes& b) { Put32(b, kEntry + 8, static_cast<std::uint32_t>(b.size())); }},
        {"offset and size wrap round", [](Bytes& b) {
             Put32(b, kEntry + 8, 0x100);
             Put32(b, kEntry + 12, 0xFFFFFFF0);
         }},
        {"header size past the picture", [](Bytes& b) { Put32(b, kDib, 0x7FFFFFFF); }},
        {"header too small", [](Bytes& b) { Put32(b, kDib, 12); }},
        {"absurd width", [](Bytes& b) { Put32(b, kDib + 4, 100000); }},
        {"absurd height", [](Bytes& b) { Put32(b, kDib + 8, 0x7FFFFFFE); }},
        {"zero width", [](Bytes& b) { Put32(b, kDib + 4, 0); }},
        {"negative height", [](Bytes& b) { Put32(b, kDib + 8, static_cast<std::uint32_t>(-4)); }},
        {"height not doubled", [](Bytes& b) { Put32(b, kDib + 8, 3); }},
        {"unknown depth", [](Bytes& b) { b[kDib + 14] = 7; }},
        {"compressed", [](Bytes& b) { Put32(b, kDib + 16, 2); }},
        {"more colours than the depth holds", [](Bytes& b) { Put32(b, kDib + 32, 17); }},
        {"nothing but PNG", [](Bytes& b) {
             const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             // The signature over its first eight bytes turns the only picture into a PNG. Such
             // pictures are skipped, and a file with none left must be refused rather than give an
             // empty list.
             std::copy(png.begin(), png.end(), b.begin() + kDib);
         }},
    };
    for (const auto& [name, spoil] : cases) {
        // A fresh copy for each case, so the changes do not add up.
        Bytes bytes = good;
        spoil(bytes);
        EXPECT_FALSE(DecodeIconGroup(bytes)) << name;
    }
}

}  // namespace
}  // namespace pelloran
