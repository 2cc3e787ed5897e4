#pragma once
// Looking for the picture and palette tables in a ROM itself, for releases
// and hacks the database does not know, and writing what was found as a
// database section.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelloran {

// The eight tables, in the order detect prints them.
enum class TableRole {
    MonsterPics,
    MonsterBackPics,
    MonsterPals,
    MonsterShinyPals,
    TrainerPics,
    TrainerPals,
    TrainerBackPics,
    TrainerBackPals,
};
inline constexpr std::size_t kTableRoles = 8;

// The database key of a table ("monsterpics", ...).
const char* TableKey(TableRole role);

// The tables of the party icons and the footprints, in the order detect
// prints them.
enum class IconTableRole {
    Icons,           // one ROM address per icon
    IconPalIndices,  // one byte per icon, its icon palette's number
    IconPals,        // entries {address, tag, 0}, the icon palettes first
    Footprints,      // one ROM address per footprint
};
inline constexpr std::size_t kIconTableRoles = 4;

// The database key of such a table ("monstericons", ...).
const char* IconTableKey(IconTableRole role);

struct FoundTable {
    std::int32_t offset = 0;       // file offset of entry 0
    std::int32_t count = 0;        // entries (of the picture and palette tables: whose tag is their number)
    std::int32_t pointers = 0;     // 32-bit words of the ROM that hold its address
    std::optional<std::int32_t> ref;  // the first such word, outside the header when one is
};

struct TableSearch {
    enum class Status { Found, NotGbaRom, NothingFound };
    Status status = Status::NothingFound;
    std::string code;      // the game code bytes at 0xAC
    std::string name;      // the header's title, trailing blanks and zero bytes dropped
    std::uint8_t revision = 0;
    std::array<std::optional<FoundTable>, kTableRoles> tables;
    bool uncompressedTrainerBacks = false;  // trainerbackpics = -1
    // Their table, entries {address, size, tag} (trainerbackrawpics), when found.
    std::optional<FoundTable> trainerBackRaw;
    std::optional<std::int32_t> monsterCount, trainerCount, trainerBackCount;
    std::array<std::optional<FoundTable>, kIconTableRoles> iconTables;
    // How many entries of the icon palette table are icon palettes (monstericonpalcount).
    std::optional<std::int32_t> iconPalCount;
    // The names table; its ref is the word monsternames gives.
    std::optional<FoundTable> names;
    // The overworld sprites' table of graphics ids and their palettes by tag.
    std::optional<FoundTable> overworlds, overworldPals;
    std::vector<std::string> notes;  // what was found and what was left out, for ";" lines

    const std::optional<FoundTable>& Table(TableRole role) const { return tables[static_cast<std::size_t>(role)]; }
    const std::optional<FoundTable>& IconTable(IconTableRole role) const {
        return iconTables[static_cast<std::size_t>(role)];
    }
};

// Searches the whole ROM. Reads it a bounded number of times, whatever it holds.
TableSearch FindTables(std::span<const std::uint8_t> rom);

// A database number for an offset: "&H" and upper-case digits, or decimal
// from 8000 to FFFF (hex), which "&H" would read as a negative 16-bit number.
std::string DatabaseOffset(std::int32_t offset);

// The lines of the section, the ";" notes first, each ended by eol.
std::string SectionText(const TableSearch& search, std::string_view eol = "\n");

}  // namespace pelloran
