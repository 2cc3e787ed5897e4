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

// The icon palette table holds this many entries {address, tag, 0}: the
// record's icon palettes (monstericonpalcount, 3) first, then palettes of
// other sprites, as the games keep them; entry k is tagged
// kDemoIconPaletteTagBase + k.
inline constexpr int kDemoIconPaletteEntries = 6;
inline constexpr std::uint16_t kDemoIconPaletteTagBase = 0xDAC0;

// The picture whose icon entry n of a game of this code shows, as the games
// share them: in Ruby, Sapphire and Emerald entry 1 shows entry 0's icon; the
// 25 placeholder entries from 252 on share 252's, which in Fire Red and Leaf
// Green entry 0 shows too (so there 252 to 276 show 0's).
int SharedIconOf(const std::string& code, int n);
// The same for footprints: entries 1 and 412 show 0's, the placeholders 252's.
int SharedFootprintOf(int n);
inline constexpr int kFirstPlaceholder = 252;
inline constexpr int kPlaceholders = 25;

// The whole file: header, tables, the words of "code" that load the tables'
// addresses (at the places the record's ref keys name), compressed pictures
// and palettes (Castform's front and palettes holding its four forms, and in
// a Fire Red or Leaf Green layout Deoxys' front and back its two, as the
// games keep them), then 0xFF up to kDemoRomSize (twice that, or more, when
// the pictures and tables would leave no run of 1 MiB free) as free space for
// imported pictures. Each Pokemon's graphics lie together, as the games keep them:
// its front, palette, back, shiny palette, party icon (0x400 bytes, in icon
// palette IconPaletteNumber) and footprint (32 bytes, below
// monsterfootprintcount), then the next one's; Emerald's two-frame fronts
// lie in a block of their own before them. Shared entries (SharedIconOf,
// SharedFootprintOf) point at one copy. This block goes in the zeros below
// the tables when it fits there. The icon palettes come before it. The four
// icon and footprint tables lie where the record says (none for a key of
// 0), also when that is inside the free space, which then goes around them;
// a Fire Red, Leaf Green or Emerald layout keeps the three icon tables'
// addresses in the header words at 0x138, 0x13C and 0x140 too. The names
// table (names.h) follows the pictures, where the record's monsternames word
// points (and the header word at 0x144 in an Emerald, Fire Red or Leaf
// Green layout); the moved layouts copy it too. The overworld sprites
// (overworlds.h) come after it. The same bytes on every call.
std::vector<std::uint8_t> BuildDemoRom(const DemoHack& hack = {}, DemoTables* moved = nullptr);

// Writes BuildDemoRom(hack) to path; false with a reason when it cannot.
bool WriteDemoRom(const std::string& path, std::string* error = nullptr, const DemoHack& hack = {});

}  // namespace pelloran::demo
