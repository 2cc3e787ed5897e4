/*
 * Turns text into numbers and numbers into text, and rounds doubles to 64-bit integers.
 * ParseNumber and ToNumber share DecimalPrefix, which measures the decimal number at the start of
 * a text, and DecimalValue, which converts it. ParseNumber drops blanks first and accepts whatever
 * prefix fits, while ToNumber demands that the prefix cover the whole trimmed text. The two
 * rounding functions differ only in where an exact half goes.
 */
#include "common/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pelloran {
namespace {

bool IsIgnoredBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsIgnoredBlank(c)) out.push_back(c);
    }
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a radix-prefixed value the way the lenient reader does: 16 bits are
// taken signed, 32 bits signed, more is unrepresentable.
std::optional<double> RadixValue(std::string_view digits, int radix) {
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = HexValue(c);
        if (d < 0 || d >= radix) break;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Tested after each digit, so value never grows far enough to wrap its 64 bits.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // The size of the value decides, not the number of digits: &HFFFF and &H0000FFFF both give -1,
    // &H8000 gives -32768, but &H10000 gives 65536.
    if (value <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// Length of the longest prefix of s that forms a decimal number with optional
// sign, fraction and exponent; 0 when there are no mantissa digits. When
// exponentD is set the exponent letter was a D, which strtod does not know.
std::size_t DecimalPrefix(std::string_view s, std::size_t& exponentAt) {
    // exponentAt receives the index of the exponent letter, or npos without a complete exponent.
    // "1.5D3x" gives length 5 and exponentAt 3. In "12e+" no digit follows the sign, so the
    // exponent is left out and the length is 2.
    std::size_t i = 0;
    exponentAt = std::string_view::npos;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) { ++i; ++mantissaDigits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) { ++i; ++mantissaDigits; }
    }
    if (mantissaDigits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && IsDigit(s[j])) ++j;
        if (j > expStart) {
            exponentAt = i;
            i = j;
        }
    }
    return i;
}

std::optional<double> DecimalValue(std::string_view number, std::size_t exponentAt) {
    std::string buffer(number);
    if (exponentAt != std::string_view::npos) buffer[exponentAt] = 'e';
    errno = 0;
    const double value = std::strtod(buffer.c_str(), nullptr);
    // Only overflow is refused. ERANGE also reports underflow, where the tiny or zero result is
    // kept.
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
    const std::string s = WithoutBlanks(text);
    // The blanks are gone by now, so "& H1F" is read as 31. An ampersand followed by another
    // letter falls through to the decimal reader and gives 0.
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'h' || s[1] == 'H') return RadixValue(std::string_view(s).substr(2), 16);
        if (s[1] == 'o' || s[1] == 'O') return RadixValue(std::string_view(s).substr(2), 8);
    }
    std::size_t exponentAt = 0;
    const std::size_t length = DecimalPrefix(s, exponentAt);
    if (length == 0) return 0.0;
    return DecimalValue(std::string_view(s).substr(0, length), exponentAt);
}

HexDigits ReadHexDigits(std::string_view text) {
    HexDigits result;
    for (char c : text) {
        if (IsIgnoredBlank(c)) continue;
        const int d = HexValue(c);
        if (d < 0) break;
        // Sixteen digits fill the 64 bits. Further ones are only counted, which lets the caller
        // see that value is incomplete.
        if (result.digits < 16) result.value = result.value * 16 + static_cast<std::uint64_t>(d);
        ++result.digits;
    }
    return result;
}

std::optional<double> ToNumber(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    const std::string_view core = text.substr(begin, end - begin);
    std::size_t exponentAt = 0;
    const std::size_t length = DecimalPrefix(core, exponentAt);
    // Line feeds are not trimmed, so "5\n" is refused, as are "1 2" and an empty text.
    if (length == 0 || length != core.size()) return std::nullopt;
    return DecimalValue(core, exponentAt);
}

std::string ToHex(std::int32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Unsigned, so the shift brings in zeros and the loop ends after at most eight digits, the
    // size of buffer. The digits come out lowest first and are reversed below.
    std::uint32_t v = static_cast<std::uint32_t>(value);
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    std::string out;
    while (n > 0) out.push_back(buffer[--n]);
    return out;
}

std::optional<std::int64_t> RoundHalfEven(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // nearbyint follows the default rounding mode, which is to nearest, ties to even.
    const double r = std::nearbyint(value);
    // The limit is 2^63. Its negative still fits in 64 bits, but 2^63 itself does not, hence < on
    // one side and >= on the other.
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

std::optional<std::int64_t> RoundEntryPosition(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // floor goes downwards for negative values too: 2.5 has down 2 and gives 3, 3.5 gives 3, and
    // -2.5 has down -3 and gives -3.
    const double down = std::floor(value);
    double r;
    if (value - down == 0.5) {
        // Exactly halfway: take whichever neighbour is odd.
        r = std::fmod(down, 2.0) != 0.0 ? down : down + 1.0;
    } else {
        r = std::round(value);
    }
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

std::string NumberToText(double value) {
    if (value == 0.0) return "0";
    // The bound also keeps infinity and values too large for the cast away from it. From 1E+15 on,
    // whole numbers take the exponent form.
    if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string out = buffer;
    // Exponent form without leading zeros in the exponent ("1E+20", not "1E+020").
    const std::size_t e = out.find('E');
    // Skips the letter and the sign, then drops zeros but keeps the last digit: 0.00001 prints as
    // "1E-05" and becomes "1E-5".
    if (e != std::string::npos && e + 2 < out.size()) {
        std::size_t digits = e + 2;
        while (digits + 1 < out.size() && out[digits] == '0') out.erase(digits, 1);
    }
    return out;
}

}  // namespace pelloran
