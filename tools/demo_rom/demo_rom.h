#pragma once
// A ROM of our own that the program can open at once: the Ruby (US) game
// code and tables where the built-in record expects them, filled with
// pictures drawn by artwork.h. It holds no game code or data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "romdb/rom_database.h"

namespace pelloran::demo {

inline constexpr std::size_t kDemoRomSize = 4 * 1024 * 1024;

// How the demo ROM differs from the game's layout, to make ROMs like the
// ones tools that expand a game leave behind.
struct DemoHack {
    // Copy all eight tables, and the tables of icons, icon palette numbers,
    // icon palettes and footprints, to the free space and rewrite the words
    // that point at them; the old tables stay where they were.
    bool moveTables = false;
    // Entries added at the end of the moved tables (new pictures of their
    // own; each new Pokemon gets an icon and its palette number, but no
    // footprint).
    int extraMonsters = 0;
    int extraTrainers = 0;
    // Lay the tables out where this record says, under its game code and
    // revision, instead of where Ruby (US) keeps them: a ROM shaped like
    // Fire Red or Emerald. Bank 2 is kept as plain tiles when the record
    // says so (trainerbackpics -1 and trainerbackrawpics), as those games
    // keep it: five frames for the two player characters (entries 0 and 1,
    // or 2 and 3 in Emerald), four for the others. Emerald's front pictures
    // get their second frame. Not together with moveTables.
    std::optional<RomRecord> like;
};

// Where the moved tables went (file offsets), in the order of the keys
// monsterpics, monsterbackpics, monsterpals, monstershinypals, trainerpics,
// trainerpals, trainerbackpics, trainerbackpals, monstericons,
// monstericonpalindices, monstericonpals, monsterfootprints.
using DemoTables = std::array<std::int32_t, 12>;

// The words of "code" that hold the addresses of the tables of monstericons,
// monstericonpalindices, monstericonpals and monsterfootprints, in that
// order, where the record gives no ref for them (the built-in record and the
// shipped sections give none). They lie in the zeros below the tables.
inline constexpr std::array<std::int32_t, 4> kDemoIconRefs = {0x200, 0x204, 0x208, 0x20C};
// The icon palette table holds this many entries {address, tag, 0}: the
// record's icon palettes (monstericonpalcount, 3) first, then palettes of
// other sprites, as the games keep them; entry k is tagged
// kDemoIconPaletteTagBase + k.
inline constexpr int kDemoIconPaletteEntries = 6;
inline constexpr std::uint16_t kDemoIconPaletteTagBase = 0x1000;

// The whole file: header, tables, the words of "code" that load the tables'
// addresses (at the places Ruby (US) keeps them), compressed pictures and
// palettes (Castform's front and palettes holding its four forms, and in a
// Fire Red or Leaf Green layout Deoxys' front and back its two, as the games
// keep them), then 0xFF up to kDemoRomSize (twice that, or more, when the
// pictures and tables would leave no run of 1 MiB free) as free space for imported
// pictures. The party icons (0x400 bytes each, one per Pokemon picture, each
// in icon palette IconPaletteNumber), the icon palettes and the footprints
// (32 bytes each, monsterfootprintcount of them) are kept uncompressed in the
// zeros below the tables; their tables lie where the record says (none for a
// key of 0), also when that is inside the free space, which then goes around
// them. The same bytes on every call.
std::vector<std::uint8_t> BuildDemoRom(const DemoHack& hack = {}, DemoTables* moved = nullptr);

// Writes BuildDemoRom(hack) to path; false with a reason when it cannot.
bool WriteDemoRom(const std::string& path, std::string* error = nullptr, const DemoHack& hack = {});

}  // namespace pelloran::demo
