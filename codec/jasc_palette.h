#pragma once
// JASC palette files (".pal"), the text form in which palettes travel with
// the art of these games: the lines "JASC-PAL", "0100", the number of
// colours, then one "R G B" line of 8-bit decimal values per colour.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelloran {

// The colours a palette file gives, as 15-bit GBA colours (red in bits 0-4,
// green 5-9, blue 10-14, bit 15 clear): at most 16, in the file's order.
struct JascPalette {
    std::vector<std::uint16_t> colours;
};

// The file for 16 GBA colours (bit 15 of each is ignored), byte for byte as
// the games' own palette files are written: every line ends in CR LF, the
// last one too, and each 5-bit value v becomes (v * 255) / 31, rounded down.
std::string EncodeJascPalette(std::span<const std::uint16_t, 16> colours);
// Writes EncodeJascPalette's bytes through WriteFileSafely, with its
// guarantees. On failure returns false and, when error is given, a short
// reason.
bool WriteJascPaletteFile(const std::string& path, std::span<const std::uint16_t, 16> colours,
                          std::string* error = nullptr);

// Reads a palette file. Lines may end in CR LF or LF, the last one in
// nothing; spaces and tabs around numbers and blank lines are allowed. The
// header must be "JASC-PAL", "0100" and a count of 1 to 256, followed by
// exactly that many lines of three whole numbers 0 to 255. Each 8-bit value
// keeps its top five bits. A file of more than 16 colours gives its first 16;
// one of fewer gives as many as it holds. Empty for anything else, and for
// more than 64 KiB of bytes; error, when given, then says why in a few words.
std::optional<JascPalette> DecodeJascPalette(std::string_view bytes, std::string* error = nullptr);
std::optional<JascPalette> ReadJascPaletteFile(const std::string& path, std::string* error = nullptr);

}  // namespace pelloran
