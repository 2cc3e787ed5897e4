#pragma once
// The demo ROM's overworld sprites: people and creatures of our own art,
// laid out as the games lay theirs out. A table of graphics ids (one ROM
// address of a 36-byte graphics info each) and a table of palettes by tag
// lie where the record says; the infos, their frame lists (one after
// another, with no count stored) and the frames go where the ROM has room.
//
// What the sprites are, by id (the record's overworldcount of them):
// - 0 the player, 16 x 32, 18 frames from 6 drawings (walking and running,
//   each 0, 1, 2, 0, 0, 1, 1, 2, 2), its info's size field 512 while each
//   frame is 256 bytes; 1 and 2 (a rival and a link player) share its list,
//   each with a palette of its own;
// - 3 a tree of five frames, two of 128 bytes (its top half) and three of 256;
// - 4 a 16 x 16 sign whose one frame's entry says 256 bytes (its 128 bytes
//   and 128 more the picture does not show);
// - 5 and 6, 7 and 8: pairs of 64 x 64 creatures, each pair sharing one list
//   of three frames;
// - from 9 on, by id % 8: 0 to 4 people of 16 x 32 in the four people's
//   palettes, three drawings in nine slots (0, 1, 2, 0, 0, 1, 1, 2, 2);
//   5 a 16 x 16 creature, the same; 6 a 32 x 32 creature, the same; 7 a
//   person whose list's first frame is the frame 0 of the person before it.
// The palette table holds overworldpalcount entries {address, 0x1100 + k, 0};
// its last entry points at the colours of entry 0.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "romdb/rom_database.h"

namespace pelloran::demo {

inline constexpr std::uint16_t kDemoOverworldTagBase = 0x1100;
// The palette tags of the player, and of the first of the four people's palettes.
inline constexpr std::uint16_t kDemoPlayerTag = 0x1100;
inline constexpr std::uint16_t kDemoPeopleTag = 0x1103;
inline constexpr int kDemoPeoplePalettes = 4;
// The ids of the sprites above that tests look at.
inline constexpr int kDemoPlayer = 0, kDemoRival = 1, kDemoLinkPlayer = 2, kDemoTree = 3, kDemoSign = 4, kDemoPairA = 5,
                     kDemoPairB = 6, kDemoFirstPerson = 9;
// The further words of the game that hold the palette table's address,
// this far after overworldpalsref.
inline constexpr std::int32_t kDemoPaletteWordSteps[2] = {0x94, 0xEC};

// How the overworld sprites reach the ROM being built.
struct DemoSpace {
    // Zero-filled room for bytes at the next 4-byte boundary of the data; its offset.
    std::function<std::size_t(std::size_t bytes)> allocate;
    std::function<void(std::size_t at, const std::vector<std::uint8_t>& bytes)> put;
    std::function<void(std::size_t from, std::size_t to, std::size_t bytes)> copy;
};

// The places of the two tables (offset, bytes) the record gives, which the
// ROM's other data must go around.
std::vector<std::pair<std::size_t, std::size_t>> OverworldTableRanges(const RomRecord& r);

// The sprites, their tables, and the game's words that point at the tables.
void PutOverworlds(const RomRecord& r, const DemoSpace& space);

// What a tool that adds sprites does: copies both tables to new room, the
// id table lengthened by extra people of their own, and rewrites the words.
void MoveOverworlds(const RomRecord& r, int extra, const DemoSpace& space);

}  // namespace pelloran::demo
