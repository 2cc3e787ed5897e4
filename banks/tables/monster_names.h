#pragma once
// The Pokemon's names, read from the game's own table: where the word of
// the game's code that the record names points (so a table a hack moved is
// followed), entries of 11 bytes in the games' characters. Banks 1, 3, 4
// and 5 number their pictures as the names table does, so a name can stand
// for a picture number there, and a pack of folders is named by them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/tables/table_follow.h"
#include "romdb/rom_database.h"

namespace pelloran {

inline constexpr std::int32_t kNameEntryBytes = 11;
inline constexpr std::size_t kLongestName = 10;
// Entries when the record gives no count.
inline constexpr std::int32_t kDefaultNameCount = 412;

// Whether the pictures of a bank ("0" to "5") are named.
bool BankHasNames(std::string_view bank);

struct PictureNames {
    std::int32_t table = 0;  // file offset of entry 0
    std::int32_t count = 0;  // entries
    // Of every picture of the Pokemon bank: its name ("" for a picture that
    // has none) and its pack folder name.
    std::vector<std::string> names;
    std::vector<std::string> folders;

    // The picture a text names: a name in any letter case, or a pack folder
    // name; empty for any other text.
    std::optional<std::int32_t> Find(std::string_view text) const;
};

// The names of a ROM whose record is record; empty when the record gives
// no word, or the word or the table lies outside the ROM.
std::optional<PictureNames> ReadPictureNames(const RomRecord& record, const RomBytes& rom);

// The name of picture n for the table's names (entries): its own entry,
// then EGG and the Unown forms past the table; "" for none.
std::string PictureName(std::span<const std::string> entries, std::int32_t n);

// A name as a folder name: lower case, the gender signs as _f and _m,
// apostrophes and full stops dropped, every other run of characters that
// are no letter a-z or digit one "_", none at either end.
std::string FolderOfName(std::string_view name);

// The pack folder names of pictures 0, 1, ... named names: the decompilations'
// own folders for the egg, the Unown forms, picture 0 and the placeholders
// still named "?", a name met before followed by "_<number>".
std::vector<std::string> PackFolderNames(std::span<const std::string> names);

// A name as its table entry: the characters, 0xFF, zeros to 11 bytes.
struct NameEntry {
    enum class Problem { None, Empty, TooLong, Character };
    Problem problem = Problem::None;
    std::string character;   // the first character the games lack
    std::size_t length = 0;  // characters
    std::array<std::uint8_t, kNameEntryBytes> bytes{};
};
NameEntry EncodeNameEntry(std::string_view name);

}  // namespace pelloran
