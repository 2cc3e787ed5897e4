#pragma once
// The games' own character set, in which names are kept: one byte a
// character, 0xFF ending the text. Text inside the program is UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelloran {

inline constexpr std::uint8_t kGameTextEnd = 0xFF;

// The character of a byte; 0 for a byte that is no character.
char32_t GameCharacter(std::uint8_t byte);

// The bytes up to the first 0xFF (or all of them) as UTF-8. A byte that is
// no character becomes U+FFFD, so that a damaged name still shows.
std::string GameTextToUtf8(std::span<const std::uint8_t> bytes);

// UTF-8 text as the games' bytes, without the end byte. Empty, with the
// first character the set lacks in missing (its UTF-8), when one is not in
// the set or the text is no UTF-8.
std::optional<std::vector<std::uint8_t>> Utf8ToGameText(std::string_view text, std::string* missing = nullptr);

}  // namespace pelloran
