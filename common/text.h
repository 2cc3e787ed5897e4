#pragma once
// Text helpers. Inside the program text is UTF-8; the database file and the
// ROM's game code are bytes in the Windows-1252 code page, which is what the
// games' tools have always written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelloran {

// Windows-1252 byte <-> Unicode code point. Bytes that code page leaves
// undefined (81, 8D, 8F, 90, 9D) map to the C1 control of the same number.
char32_t CodepointFromCp1252(unsigned char byte);
std::optional<unsigned char> Cp1252FromCodepoint(char32_t codepoint);

// Upper / lower case of Windows-1252 bytes (ASCII letters, the accented
// letters, and the few pairs in 8A-9F).
std::string AnsiUpper(std::string_view bytes);
std::string AnsiLower(std::string_view bytes);

// Upper case of UTF-8 text, for the characters Windows-1252 knows; other
// characters stay as they are.
std::string Utf8Upper(std::string_view text);

// The first character of UTF-8 text as its Windows-1252 code, '?' when that
// code page has no such character (as a conversion to it would give). Empty
// text gives nothing. Invalid UTF-8 is read byte by byte as Windows-1252.
std::optional<unsigned char> FirstCharAnsiCode(std::string_view text);

bool IsValidUtf8(std::string_view bytes);

// Decodes the UTF-8 sequence at text[i] into cp; its length, 0 when invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

// Bytes for display: kept when they are valid UTF-8, else read as Windows-1252.
std::string DisplayText(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codepoint);

}  // namespace pelloran
