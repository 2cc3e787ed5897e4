#pragma once
// ROMs shaped like the releases the database knows, for tests of the table
// finder: the tables of a record where it says, with entries as the games
// keep them, the game's words that point at them, and the look-alike tables
// the games hold too. The entries point at LZ77 headers only, shared by all
// entries of a size, so a ROM is quick to build; no picture decodes.

#include <cstdint>
#include <string>

#include "romdb/rom_database.h"
#include "tests/support/synthetic_rom.h"

namespace pelloran::testing {

struct ReleaseShape {
    RomRecord record;        // tables, counts and the words that point at them
    int frontPointers = 29;  // words holding the front picture table's address
    int backPointers = 8;
    bool headerWords = false;   // Fire Red, Leaf Green, Emerald: the Pokemon tables at 0x128-0x134
    bool twoFrameFronts = false;  // Emerald: every front picture holds two frames
    bool oneFrameCopy = false;    // Emerald: a one-frame front table at 0x301418, pointed at once
};

// The shape of a shipped record: its game's pointer counts and quirks.
ReleaseShape ShapeOf(const RomRecord& record);

SyntheticRom BuildReleaseRom(const ReleaseShape& shape);

}  // namespace pelloran::testing
