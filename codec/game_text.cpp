/*
 * Converts between the games' one-byte characters and UTF-8 through a single table of 256 entries,
 * built at compile time from short runs of neighbouring characters. Decoding indexes the table by
 * byte, while encoding searches it for each character, so both directions follow from the same
 * runs.
 */
#include "codec/game_text.h"

#include <array>

#include "common/text.h"

namespace pelloran {
namespace {

// Runs of bytes and their characters, as the games' fonts draw them.
struct Run {
    std::uint8_t first;
    std::u32string_view characters;
};

// clang-format off
constexpr Run kRuns[] = {
    {0x00, U" "},
    {0x01, U"ÀÁÂÇÈÉÊËÌ"},
    {0x0B, U"ÎÏÒÓÔŒÙÚÛÑßàá"},
    {0x19, U"çèéêëì"},
    {0x20, U"îïòóôœùúûñºª"},
    {0x2D, U"&+"},
    {0x35, U"=;"},
    {0x51, U"¿¡"},
    {0x5A, U"Í%()"},
    {0x68, U"â"},
    {0x6F, U"í"},
    {0x85, U"<>"},
    {0xA1, U"0123456789!?.-·…“”‘'♂♀¥,×/"},
    {0xBB, U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz▶:ÄÖÜäöü"},
};
// clang-format on

constexpr std::array<char32_t, 256> MakeTable() {
    // Entries that no run covers stay 0, which marks a byte without a character. In the last run A
    // is 0xBB, so B falls on 0xBC and a, 26 places on, on 0xD5. A run reaching past 0xFF would not
    // compile, as kTable is a constant expression.
    std::array<char32_t, 256> table{};
    for (const Run& run : kRuns) {
        for (std::size_t k = 0; k < run.characters.size(); ++k) table[run.first + k] = run.characters[k];
    }
    return table;
}

constexpr std::array<char32_t, 256> kTable = MakeTable();

// The typographic apostrophe that editors put in for ' is read as it.
constexpr char32_t kRightQuote = U'\u2019';

}  // namespace

char32_t GameCharacter(std::uint8_t byte) { return kTable[byte]; }

std::string GameTextToUtf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (b == kGameTextEnd) break;
        const char32_t c = GameCharacter(b);
        AppendUtf8(text, c != 0 ? c : U'\uFFFD');
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Utf8ToGameText(std::string_view text, std::string* missing) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0) {
            if (missing) *missing = DisplayText(text.substr(i, 1));
            return std::nullopt;
        }
        // So ’ is stored as 0xB4 and reads back as the plain '.
        if (c == kRightQuote) c = U'\'';
        std::optional<std::uint8_t> found;
        // Stops short of 0xFF, so the end byte is never written as a character.
        for (std::size_t b = 0; b < kGameTextEnd && !found; ++b) {
            if (GameCharacter(static_cast<std::uint8_t>(b)) == c) found = static_cast<std::uint8_t>(b);
        }
        if (!found) {
            if (missing) *missing = std::string(text.substr(i, length));
            return std::nullopt;
        }
        bytes.push_back(*found);
        i += length;
    }
    return bytes;
}

}  // namespace pelloran
