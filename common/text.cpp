/*
 * Converts text between UTF-8, Unicode code points and Windows-1252 bytes, and changes case by way
 * of the bytes. Utf8Upper shows the whole path: DecodeUtf8 yields a code point,
 * Cp1252FromCodepoint a byte, UpperByte its capital, then CodepointFromCp1252 and AppendUtf8 lead
 * back to UTF-8. The functions share no state but one constant table, so they can be called in any
 * order.
 */
#include "common/text.h"

#include <array>

namespace pelloran {
namespace {

// Indexed by byte minus 0x80, so 0x80 gives U+20AC. Cp1252FromCodepoint searches the same table
// backwards, which needs every value to be distinct.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

unsigned char UpperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // 0xF7 is the division sign; minus 32 it would become 0xD7, the multiplication sign. 0xFF is
    // left to the switch because its capital is not 32 below.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        default: return c;
    }
}

unsigned char LowerByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

}  // namespace

// The index i must lie inside text, as the first byte is read unchecked. On a result of 0, cp may
// hold half-built bits, so use it only after a non-zero length. E2 82 AC builds 0x2, 0x82, then
// 0x20AC.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t len;
    if (c < 0x80) { cp = c; return 1; }
    // Lead bytes C0 and C1 could only spell values below 0x80, so leaving them out spares two-byte
    // forms the check for overlong ones below.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0), values above 0x10FFFF and surrogates (ED A0 80
    // gives 0xD800).
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

char32_t CodepointFromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

std::optional<unsigned char> Cp1252FromCodepoint(char32_t codepoint) {
    // 0x80 to 0x9F must go through the table: U+0081 is found there, but U+0080 is not and gives
    // nothing.
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF)) {
        return static_cast<unsigned char>(codepoint);
    }
    for (std::size_t k = 0; k < kHighControls.size(); ++k) {
        if (kHighControls[k] == codepoint) return static_cast<unsigned char>(0x80 + k);
    }
    return std::nullopt;
}

std::string AnsiUpper(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return out;
}

std::string AnsiLower(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
    return out;
}

// Does not check cp: the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf8Upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {  // not UTF-8: leave the byte alone
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (const auto ansi = Cp1252FromCodepoint(cp)) {
            AppendUtf8(out, CodepointFromCp1252(UpperByte(*ansi)));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::optional<unsigned char> FirstCharAnsiCode(std::string_view text) {
    if (text.empty()) return std::nullopt;
    char32_t cp = 0;
    if (DecodeUtf8(text, 0, cp) == 0) return static_cast<unsigned char>(text[0]);
    return Cp1252FromCodepoint(cp).value_or(static_cast<unsigned char>('?'));
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string DisplayText(std::string_view bytes) {
    // Decided for the whole text: C3 A9 alone stays one character, but a stray E9 after it makes
    // all three bytes read as Windows-1252.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // Only an estimate, as a byte such as 0x80 grows to three; the string enlarges itself if
    // needed.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) AppendUtf8(out, CodepointFromCp1252(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace pelloran
