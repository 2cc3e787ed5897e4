#pragma once
// Number conversions shared by every part of the program: the lenient reader
// used for database values and boxes, the strict one used for picture numbers,
// hexadecimal display and the rounding rules for storing into integers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace pelloran {

// Lenient reading: blanks, tabs and line feeds anywhere are ignored; an
// optional sign, digits, fraction and exponent (E or D), or "&H" hexadecimal /
// "&O" octal digits. Reading stops at the first character that does not fit,
// and no digits give 0. Hexadecimal and octal values up to FFFF are signed
// 16-bit numbers (FFFF is -1), larger ones up to FFFFFFFF signed 32-bit.
// Empty only when the value cannot be represented (a decimal overflow, or a
// hexadecimal / octal value beyond 32 bits).
std::optional<double> ParseNumber(std::string_view text);

// The hexadecimal digits at the start of text (after blanks are dropped as
// ParseNumber drops them), as ParseNumber reads them after "&H": the raw value
// and how many digits were read. value is only meaningful when digits <= 16.
struct HexDigits {
    std::uint64_t value = 0;
    int digits = 0;
};
HexDigits ReadHexDigits(std::string_view text);

// Strict reading: the whole text, with blanks and tabs around it, must be a
// decimal number (sign, fraction and exponent allowed).
std::optional<double> ToNumber(std::string_view text);

// Upper-case hexadecimal without prefix or leading zeros; a negative value
// shows as the eight digits of its 32-bit two's complement.
std::string ToHex(std::int32_t value);

// Nearest whole number, a half going to the even neighbour; empty when the
// value is not finite or does not fit T.
template <typename T>
std::optional<T> RoundToWhole(double value);

// Nearest whole number, a value exactly halfway going to the odd neighbour
// (how a fractional picture number turns into a table position).
// Empty when the value is not finite or does not fit 64 bits.
std::optional<std::int64_t> RoundEntryPosition(double value);

// A number as decimal text the way the boxes show it: whole numbers without
// fraction or leading blank, others with up to 15 significant digits.
std::string NumberToText(double value);

// ---------------------------------------------------------------------------

std::optional<std::int64_t> RoundHalfEven(double value);

template <typename T>
std::optional<T> RoundToWhole(double value) {
    const std::optional<std::int64_t> whole = RoundHalfEven(value);
    if (!whole || *whole < std::numeric_limits<T>::min() || *whole > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(*whole);
}

}  // namespace pelloran
