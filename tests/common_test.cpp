/*
 * Checks the number, text and string-table helpers against exact expected results. The number
 * tests run from lenient reading through strict reading to rounding and formatting; the text tests
 * then cover code-page conversion and message lookup by language. Where a helper can refuse its
 * input, refusal is expected as std::nullopt, which is distinct from a result of zero. The tests
 * share no fixture, but the last one changes environment variables, which belong to the whole
 * process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "common/numbers.h"
#include "common/strings.h"
#include "common/text.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

struct ParseCase {
    const char* text;
    // std::nullopt means the reader refuses the text; 0 is an ordinary result, which ParseNumber
    // also gives for text holding no number.
    std::optional<double> expected;
};

TEST(ParseNumber, ReadsLikeTheLenientReader) {
    const ParseCase cases[] = {
        {"2016572", 2016572},
        {"&H1EC53C", 0x1EC53C},
        {"&h1ec53c", 0x1EC53C},
        {"&HFFFF", -1},                 // 16 bits are taken signed
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},             // 32 bits signed as well
        {"&H80000000", -2147483648.0},
        {"&H100000000", std::nullopt},  // beyond 32 bits
        {"&O17", 15},
        {"&O18", 1},                    // stops at the first non-octal digit
        {"&H", 0},
        {"&X12", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {" 1 2\t3\n", 123},             // blanks, tabs and line feeds anywhere
        {"-4.5", -4.5},
        {"+.5", 0.5},
        {"1e3", 1000},
        {"1D3", 1000},
        {"1e", 1},
        {"1e+", 1},
        {"440.5", 440.5},
        {"1e400", std::nullopt},
        {"-", 0},
    };
    for (const auto& c : cases) {
        // Optionals compare by presence first and then by exact value, without tolerance. The
        // quotes in the failure message make blank or empty input visible.
        EXPECT_EQ(ParseNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Blanks are accepted around the number but not inside it, and leftover text refuses the whole
// input: "12abc" gives 12 in ParseNumber but std::nullopt here.
TEST(ToNumber, AcceptsOnlyAWholeNumber) {
    const ParseCase cases[] = {
        {"0", 0},      {" 12 ", 12},   {"\t-3\t", -3}, {"0.1", 0.1}, {"1e2", 100},
        {".5", 0.5},   {"5.", 5},      {"", std::nullopt},     {" ", std::nullopt},
        {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt},
        {"&H10", std::nullopt}, {"1e", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ToHex, UpperCaseWithoutLeadingZerosAndTwosComplementWhenNegative) {
    EXPECT_EQ(ToHex(0), "0");
    EXPECT_EQ(ToHex(0x1EC53C), "1EC53C");
    // Negative values wrap at 32 bits: 0x100000000 - 0x08000000 = 0xF8000000.
    EXPECT_EQ(ToHex(-0x08000000), "F8000000");
    EXPECT_EQ(ToHex(-1), "FFFFFFFF");
    EXPECT_EQ(ToHex(0x7FFFFFFF), "7FFFFFFF");
}

TEST(Rounding, WholeNumbersGoHalfToEvenAndFailOutOfRange) {
    EXPECT_EQ(RoundToWhole<std::int16_t>(440.5), 440);
    EXPECT_EQ(RoundToWhole<std::int16_t>(441.5), 442);
    EXPECT_EQ(RoundToWhole<std::int16_t>(-0.5), 0);
    // The range applies to the rounded value, not the input: 32767.4 rounds down and fits, 32767.5
    // ties to the even 32768 and fails, and -32768.5 ties to -32768, which still fits.
    EXPECT_EQ(RoundToWhole<std::int16_t>(32767.4), 32767);
    EXPECT_EQ(RoundToWhole<std::int16_t>(32767.5), std::nullopt);
    EXPECT_EQ(RoundToWhole<std::int16_t>(-32768.5), -32768);
    EXPECT_EQ(RoundToWhole<std::int32_t>(2147483648.0), std::nullopt);
    EXPECT_EQ(RoundToWhole<std::int32_t>(NAN), std::nullopt);
}

// Ties go the opposite way from RoundToWhole: 4.5 and 5.5 both give 5, where half-to-even would
// give 4 and 6. Values off the halfway point go to the nearest whole number.
TEST(Rounding, EntryPositionHalfwayGoesToTheOddNeighbour) {
    EXPECT_EQ(RoundEntryPosition(0.8), 1);      // picture 0.1 of a table at 0
    EXPECT_EQ(RoundEntryPosition(4.0), 4);
    EXPECT_EQ(RoundEntryPosition(4.5), 5);
    EXPECT_EQ(RoundEntryPosition(5.5), 5);
    EXPECT_EQ(RoundEntryPosition(-4.5), -5);
    EXPECT_EQ(RoundEntryPosition(-5.5), -5);
    EXPECT_EQ(RoundEntryPosition(2.49), 2);
    EXPECT_EQ(RoundEntryPosition(INFINITY), std::nullopt);
}

TEST(NumberToText, WholeNumbersHaveNoFractionOrBlank) {
    EXPECT_EQ(NumberToText(440), "440");
    EXPECT_EQ(NumberToText(-3), "-3");
    EXPECT_EQ(NumberToText(1.5), "1.5");
    EXPECT_EQ(NumberToText(0.1 + 1), "1.1");
    EXPECT_EQ(NumberToText(1e20), "1E+20");
}

TEST(Text, Windows1252CaseAndDisplay) {
    // The input is single bytes, not UTF-8. Most accented letters differ from their capitals by
    // 0x20, as 0xE9 and 0xC9 do, but 0xFF has its capital at 0x9F, so a fixed offset would fail.
    EXPECT_EQ(AnsiUpper("axve\xe9\xff"), "AXVE\xc9\x9f");
    EXPECT_EQ(AnsiLower("TrainerPics\xc9"), "trainerpics\xe9");
    EXPECT_EQ(Utf8Upper("a\xc3\xa9z"), "A\xc3\x89Z");     // é -> É
    EXPECT_EQ(FirstCharAnsiCode("\xc3\xa9"), 0xE9);
    EXPECT_EQ(FirstCharAnsiCode("\xe2\x82\xac"), 0x80);    // the euro sign
    EXPECT_EQ(FirstCharAnsiCode("\xe4\xb8\x80"), '?');     // no such character in the code page
    EXPECT_EQ(FirstCharAnsiCode(""), std::nullopt);
    // A lone 0xE9 is not valid UTF-8, so it is converted to two bytes; text that is already valid
    // UTF-8 must pass through without being converted twice.
    EXPECT_EQ(DisplayText("Pok\xe9mon"), "Pok\xc3\xa9mon");
    EXPECT_EQ(DisplayText("Pok\xc3\xa9mon"), "Pok\xc3\xa9mon");
}

TEST(StringTable, LanguagesAndPlaceholders) {
    EXPECT_EQ(LanguageFromLocaleName("sv_SE.UTF-8"), Language::Swedish);
    EXPECT_EQ(LanguageFromLocaleName("es_AR"), Language::Spanish);
    EXPECT_EQ(LanguageFromLocaleName("es"), Language::Spanish);
    EXPECT_EQ(LanguageFromLocaleName("de_DE.UTF-8"), Language::English);
    EXPECT_EQ(LanguageFromLocaleName("C"), Language::English);
    // Matching just the first two letters would wrongly make this Spanish.
    EXPECT_EQ(LanguageFromLocaleName("esperanto"), Language::English);

    EXPECT_EQ(Text(100, Language::English), "Unsupported ROM.");
    EXPECT_EQ(Text(100, Language::Spanish), "ROM no soportada...");
    // The literal is split because a hex escape takes every hex digit that follows, so the "d"
    // would otherwise join \xb6.
    EXPECT_EQ(Text(100, Language::Swedish), "ROM som ej st\xc3\xb6" "djs.");
    EXPECT_EQ(Text(106, Language::Spanish).substr(0, 9), "\"verter\" ");
    EXPECT_EQ(Text(132, Language::English, {"F8000000"}),
              "The picture offset F8000000 lies outside the ROM file.");
    EXPECT_EQ(LookupText(9999, Language::English), std::nullopt);

    // Every id has a text in all three languages.
    for (int id : {1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 30, 31, 32, 40, 100, 101,
                   102, 103, 104, 105, 106, 107, 120, 130, 131, 132, 133, 134, 135, 136, 137, 138,
                   139, 140, 141, 300, 301, 302, 303}) {
        for (Language language : {Language::English, Language::Spanish, Language::Swedish}) {
            const auto text = LookupText(id, language);
            // ASSERT rather than EXPECT, since the next line dereferences the optional and must
            // not run when it is empty.
            ASSERT_TRUE(text.has_value()) << id;
            EXPECT_FALSE(text->empty()) << id;
        }
    }
}

// Each step builds on the variables left by the one before: the empty LC_ALL is passed over,
// LC_MESSAGES wins over LANG, and LANG decides once LC_MESSAGES is gone.
TEST(StringTable, EnvironmentOrder) {
    testing::SetEnvironment("LC_ALL", "");
    testing::SetEnvironment("LC_MESSAGES", "sv_SE");
    testing::SetEnvironment("LANG", "es_ES");
    EXPECT_EQ(LanguageFromEnvironment(), Language::Swedish);
    testing::UnsetEnvironment("LC_MESSAGES");
    EXPECT_EQ(LanguageFromEnvironment(), Language::Spanish);
    testing::UnsetEnvironment("LANG");
    testing::UnsetEnvironment("LC_ALL");
#ifndef _WIN32
    // Windows then asks its settings, which are the machine's.
    EXPECT_EQ(LanguageFromEnvironment(), Language::English);
#endif
}

}  // namespace
}  // namespace pelloran
