/*
 * Exercises conversion between arrays of sixteen 15-bit colours and JASC-PAL text, first in memory
 * and then through files on disk. The helpers build input text and the colours it should decode
 * to, so each expectation comes from a rule separate from the codec. Encoding is pinned byte for
 * byte, and decoding is checked through tables of accepted and refused inputs. The file tests then
 * compare what is written with the in-memory encoding and read it back. Refusals are expected to
 * give both a failed result and a non-empty reason.
 */
#include "codec/jasc_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/same_bytes.h"
#include "support/temp_dir.h"

namespace pelloran {
namespace {

using Colours = std::vector<std::uint16_t>;
using Palette16 = std::array<std::uint16_t, 16>;

// A 15-bit GBA colour from its three 5-bit channels.
constexpr std::uint16_t Gba(int r, int g, int b) { return static_cast<std::uint16_t>(r | (g << 5) | (b << 10)); }

// Lines joined as the games' files end them, CR LF after each.
std::string CrLf(std::initializer_list<std::string> lines) {
    std::string out;
    // The last line gets its CR LF too, so a case needing an unterminated line must append that
    // text itself.
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// A file of count colour lines "k k k" (k below 32), each line ended by eol.
std::string Numbered(int count, const std::string& eol = "\r\n") {
    std::string out = "JASC-PAL" + eol + "0100" + eol + std::to_string(count) + eol;
    for (int k = 0; k < count; ++k) {
        // Multiples of 8 have zero low three bits, so the decoder's top five bits give k % 32 back
        // exactly: k = 33 writes 8 and reads as 1. The wrap keeps values at 248 or below, even for
        // 256 lines.
        const std::string v = std::to_string(8 * (k % 32));
        out += v + " " + v + " " + v + eol;
    }
    return out;
}

// The colours that Numbered(count) should decode to. For counts above 16 the decoder returns only
// the first sixteen, so those cases compare with NumberedColours(16).
Colours NumberedColours(int count) {
    Colours out;
    for (int k = 0; k < count; ++k) out.push_back(Gba(k % 32, k % 32, k % 32));
    return out;
}

// ---------------------------------------------------------------- writing

TEST(EncodeJascPaletteTest, WritesTheHeaderAndScaledColoursWithCrLfEverywhere) {
    Palette16 colours;
    // Entries 6 to 15 keep this grey, which accounts for the ten closing "131 131 131" lines.
    colours.fill(Gba(16, 16, 16));
    colours[0] = Gba(0, 0, 0);
    colours[1] = Gba(1, 16, 31);
    colours[2] = Gba(31, 0, 1);
    colours[3] = Gba(16, 31, 0);
    colours[4] = 0xFFFF;  // bit 15 set: still white
    colours[5] = Gba(30, 15, 2);

    // Each channel is v * 255 / 31 with the fraction dropped: 16 gives 131.6 and is written as
    // 131, 30 gives 246.8 and is written as 246. Rounding to nearest, or copying the high bits
    // into the low ones, would give 132 and 247 instead.
    const std::string expected =
        "JASC-PAL\r\n0100\r\n16\r\n"
        "0 0 0\r\n"
        "8 131 255\r\n"
        "255 0 8\r\n"
        "131 255 0\r\n"
        "255 255 255\r\n"
        "246 123 16\r\n"
        "131 131 131\r\n131 131 131\r\n131 131 131\r\n131 131 131\r\n131 131 131\r\n"
        "131 131 131\r\n131 131 131\r\n131 131 131\r\n131 131 131\r\n131 131 131\r\n";
    EXPECT_TRUE(testing::SameBytes(EncodeJascPalette(colours), expected));
}

// Every 5-bit value in every channel comes back from the file as it was.
TEST(EncodeJascPaletteTest, EveryFiveBitValueSurvivesEncodeAndDecode) {
    // A palette holds 16 entries, so the 32 channel values need two: v runs 0 to 15 in the first
    // and 16 to 31 in the second.
    for (int half = 0; half < 2; ++half) {
        Palette16 colours;
        for (int k = 0; k < 16; ++k) {
            const int v = 16 * half + k;
            // Blue covers all the values because 7 is odd and so shares no factor with 32; an even
            // multiplier would repeat some and skip others.
            colours[k] = Gba(v, 31 - v, (7 * v + 3) % 32);  // each channel meets all 32 values
        }
        std::string error;
        const std::optional<JascPalette> read = DecodeJascPalette(EncodeJascPalette(colours), &error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->colours, Colours(colours.begin(), colours.end())) << "half " << half;
    }
}

// ---------------------------------------------------------------- reading

TEST(DecodeJascPaletteTest, ReadsTheFormsPaletteFilesComeIn) {
    struct Case {
        const char* name;
        std::string bytes;
        Colours expected;
    };
    // Decoding keeps value / 8 without rounding: 7 becomes 0, 15 becomes 1 and 247 becomes 30. The
    // declared count may be anything from 1 to 256, but at most sixteen colours come back, and
    // fewer are not padded.
    const std::vector<Case> cases = {
        {"LfLineEnds", Numbered(16, "\n"), NumberedColours(16)},
        {"LastLineWithoutEnd", CrLf({"JASC-PAL", "0100", "2", "0 0 0"}) + "255 8 131", {Gba(0, 0, 0), Gba(31, 1, 16)}},
        {"BlanksAroundNumbersAndLines",
         "  JASC-PAL \t\r\n\t0100  \r\n 2\t\r\n  255\t 0   8 \r\n0  0\t\t0\t\r\n",
         {Gba(31, 0, 1), Gba(0, 0, 0)}},
        {"BlankLinesBetweenAndAfter",
         "JASC-PAL\r\n\r\n0100\r\n2\r\n8 8 8\r\n  \r\n16 16 16\r\n\r\n\n",
         {Gba(1, 1, 1), Gba(2, 2, 2)}},
        {"LeadingZeros", CrLf({"JASC-PAL", "0100", "01", "008 000 255"}), {Gba(1, 0, 31)}},
        {"TopFiveBitsOfEachValue",
         CrLf({"JASC-PAL", "0100", "2", "7 248 255", "15 16 247"}),
         {Gba(0, 31, 31), Gba(1, 2, 30)}},
        {"ByteOrderMark", "\xEF\xBB\xBF" + CrLf({"JASC-PAL", "0100", "1", "255 255 255"}), {Gba(31, 31, 31)}},
        {"TwentyFourColoursGiveTheFirstSixteen", Numbered(24), NumberedColours(16)},
        {"LargestCountGivesTheFirstSixteen", Numbered(256), NumberedColours(16)},
        {"FourColoursGiveFour", Numbered(4), NumberedColours(4)},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<JascPalette> read = DecodeJascPalette(c.bytes, &error);
        // The fatal check keeps the next line from dereferencing an empty optional; it also ends
        // the test, so later cases don't run after a failure here.
        ASSERT_TRUE(read) << c.name << ": " << error;
        EXPECT_EQ(read->colours, c.expected) << c.name;
    }
}

TEST(DecodeJascPaletteTest, RefusesWhatIsNoPaletteAndSaysWhere) {
    const std::string header = CrLf({"JASC-PAL", "0100"});
    std::string tooLarge = Numbered(16);
    // Trailing blanks are otherwise accepted, so size alone is the reason this valid palette must
    // be refused.
    tooLarge.append(64 * 1024, ' ');
    struct Case {
        const char* name;
        std::string bytes;
        const char* where;  // what the reason must name, or nothing
    };
    const std::vector<Case> cases = {
        {"Empty", "", ""},
        {"OnlyLineEnds", "\r\n \r\n\n", ""},
        {"PngSignature", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), ""},
        {"NulByteInALine", header + "1\r\n" + std::string("0 0 0\0", 6) + "\r\n", ""},
        {"WrongHeader", CrLf({"JASC-PAX", "0100", "1", "0 0 0"}), ""},
        {"HeaderInLowerCase", CrLf({"jasc-pal", "0100", "1", "0 0 0"}), ""},
        {"OldMacLineEnds", "JASC-PAL\r0100\r1\r0 0 0\r", ""},
        {"WrongVersion", CrLf({"JASC-PAL", "0200", "1", "0 0 0"}), "line 2"},
        {"VersionMissing", CrLf({"JASC-PAL"}), ""},
        {"CountMissing", header, ""},
        {"CountZero", header + CrLf({"0"}), "line 3"},
        {"CountAbove256", Numbered(257), "line 3"},
        {"CountNotANumber", header + CrLf({"16a"}), "line 3"},
        {"FewerLinesThanTheCount", header + CrLf({"3", "0 0 0", "0 0 0"}), ""},
        {"MoreLinesThanTheCount", header + CrLf({"2", "0 0 0", "0 0 0", "0 0 0"}), "line 6"},
        {"Value256", header + CrLf({"2", "0 0 0", "0 256 0"}), "line 5"},
        {"HugeValue", header + CrLf({"1", "99999999999999999999 0 0"}), "line 4"},
        {"NegativeValue", header + CrLf({"1", "-1 0 0"}), "line 4"},
        {"TwoNumbers", header + CrLf({"1", "8 8"}), "line 4"},
        {"FourNumbers", header + CrLf({"1", "8 8 8 8"}), "line 4"},
        {"Letters", header + CrLf({"1", "red green blue"}), "line 4"},
        {"LetterAfterANumber", header + CrLf({"1", "8 8 8x"}), "line 4"},
        {"CommasBetweenNumbers", header + CrLf({"1", "8,8,8"}), "line 4"},
        {"TooLarge", tooLarge, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeJascPalette(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // An empty where is found at position 0 in any string, so those cases ask only for a
        // non-empty reason.
        EXPECT_NE(error.find(c.where), std::string::npos) << c.name << ": " << error;
    }
}

// ---------------------------------------------------------------- files

TEST(JascPaletteFileTest, WrittenFileHoldsTheEncodingAndReadsBack) {
    testing::TempDir dir;
    Palette16 colours;
    // At k = 15 this gives 30, 16 and 15, so every channel stays within five bits and the three
    // differ enough to expose swapped channels.
    for (int k = 0; k < 16; ++k) colours[k] = Gba(2 * k, 31 - k, k);
    std::vector<std::string> names = {"front.pal"};
    for (const std::string& name : testing::kNamesOutsideAscii) names.push_back(name + ".pal");
    for (const std::string& name : names) {
        const std::string path = dir / name;
        std::string error;
        ASSERT_TRUE(WriteJascPaletteFile(path, colours, &error)) << name << ": " << error;
        // Comparing raw bytes catches newline translation on writing, which could turn CR LF into
        // CR CR LF and still leave a readable file.
        EXPECT_TRUE(testing::SameBytes(testing::ReadFileBytes(path), EncodeJascPalette(colours))) << name;
        const std::optional<JascPalette> read = ReadJascPaletteFile(path, &error);
        ASSERT_TRUE(read) << name << ": " << error;
        EXPECT_EQ(read->colours, Colours(colours.begin(), colours.end())) << name;
    }
}

TEST(JascPaletteFileTest, ReadingRefusesMissingLargeAndBadFilesWithAReason) {
    testing::TempDir dir;
    std::string tooLarge = Numbered(16);
    tooLarge.append(64 * 1024, '\n');
    testing::WriteFileBytes(dir / "large.pal", tooLarge);
    testing::WriteFileBytes(dir / "short.pal", CrLf({"JASC-PAL", "0100", "2", "0 0 0"}));
    // missing.pal is deliberately never created. short.pal declares two colours but holds one, so
    // its refusal has to come from decoding rather than from opening the file.
    for (const char* name : {"missing.pal", "large.pal", "short.pal"}) {
        std::string error;
        EXPECT_FALSE(ReadJascPaletteFile(dir / name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(JascPaletteFileTest, WritingOverAFolderFailsWithAReason) {
    testing::TempDir dir;
    Palette16 colours{};
    std::string error;
    // The target path is the existing folder itself, which can't be opened as a file for writing;
    // the all-black palette is valid, so the path is what makes this fail.
    EXPECT_FALSE(WriteJascPaletteFile(dir.path(), colours, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pelloran
