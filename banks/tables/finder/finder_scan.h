#pragma once
// What the parts of the table finder share: the ROM read as words, runs of
// entries, the places that words of the game point at, and how one
// candidate is chosen among several and noted. Each part (finder_parts.h)
// looks for one kind of table.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/rom/rom_address.h"
#include "banks/tables/table_finder.h"

namespace pelloran::finder {

// The file offset of an address that IsRomAddress accepts.
inline std::int64_t OffsetOf(std::uint32_t address) { return static_cast<std::int64_t>(address - kRomAddressBase); }

// The cartridge header and the words some games keep after it (0x128 and
// on hold tables' addresses); a word of the code says more.
constexpr std::int32_t kHeaderWordsEnd = 0x200;
// Every game keeps this many Pokemon pictures, and no more trainers.
constexpr std::int32_t kMonsterCount = 440;
// The counts detect prints are 16-bit keys.
constexpr std::int32_t kMostEntries = 0x7FFF;

inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }

// Entries of 8 bytes {address, size or tag, tag or 0}, and the tables of the
// icons and footprints: addresses alone, bytes, and palettes kept as they are.
enum class RunKind { Pictures, Palettes, UncompressedPictures, Addresses, Bytes, UncompressedPalettes };

// A run of entries whose tags count up from their first one.
struct Run {
    RunKind kind;
    std::int32_t offset;
    std::int32_t count;
    std::uint32_t tagBase;  // 0, or 500 for shiny palettes
    bool allFourFrames;     // every picture entry says 0x2000
    std::int32_t pointers = 0;
    std::optional<std::int32_t> ref;
};

// Offsets [begin, end) at which a table may begin.
struct Zone {
    std::int32_t begin, end;
};

// A word of the ROM holding the address of a place inside a zone.
struct Hit {
    std::int32_t target, word;
};

void AddToZones(std::vector<Zone>& zones, std::size_t at, std::size_t width);

// Calls found(begin, end) for each longest stretch [begin, end) of at least
// count units in a row that are all good, in order. A unit that is not
// rules out every stretch of count that holds it, so most of the others are
// never looked at, and each unit is looked at a bounded number of times.
template <class Good, class Found>
void ForEachStretch(std::size_t units, std::size_t count, Good good, Found found) {
    if (count == 0) return;
    std::size_t begin = 0, known = 0;  // [begin, known) are known to be good
    while (begin + count <= units) {
        std::size_t at = begin + count;
        const std::size_t low = std::max(begin, known);
        while (at > low && good(at - 1)) --at;
        if (at > low) {  // unit at - 1 is not good
            known = begin + count;
            begin = at;
            continue;
        }
        std::size_t end = begin + count;
        while (end < units && good(end)) ++end;
        found(begin, end);
        begin = known = end + 1;
    }
}

// The ROM as the parts read it. Only the first 32 MiB can be addressed, so
// tables and the words that point at them lie there; the rest of a longer
// file is not searched.
class RomScan {
public:
    explicit RomScan(std::span<const std::uint8_t> rom)
        : rom_(rom.first(std::min<std::size_t>(rom.size(), static_cast<std::size_t>(kCartridgeSize)))) {}

    std::span<const std::uint8_t> Rom() const { return rom_; }

    // The LZ77 length of the stream an entry's address leads to, 0 when none.
    std::uint32_t StreamLength(std::uint32_t address) const {
        if (!IsRomAddress(address)) return 0;
        const std::int64_t at = OffsetOf(address);
        if (at + 4 > static_cast<std::int64_t>(rom_.size())) return 0;
        const std::uint8_t* p = rom_.data() + at;
        if (p[0] != 0x10) return 0;
        return Le32(p) >> 8;
    }

    // In one pass, the aligned words that hold the address of a place in a
    // zone of each list (sorted, apart), in the ROM's order.
    std::vector<std::vector<Hit>> WordsInto(const std::vector<std::vector<Zone>>& lists) const;

    std::uint32_t Word(std::size_t at) const { return Le32(rom_.data() + at); }
    // The top byte of a ROM address, which rules out most words at once.
    static bool MaybeRomAddress(const std::uint8_t* word) { return (word[3] & 0xFE) == 0x08; }

    // Runs of at least least entries {address of 16 GBA colours, tag, 0},
    // the tag not 0, as the tables of palettes by tag hold (the icon
    // palettes', the overworld sprites'), sorted by their starts.
    std::vector<Run> PaletteRuns(std::size_t least) const;

    // An aligned address of bytes bytes inside the ROM.
    bool Holds(std::uint32_t address, std::uint32_t bytes) const {
        return IsRomAddress(address) && address % 4 == 0 &&
               OffsetOf(address) + bytes <= static_cast<std::int64_t>(rom_.size());
    }

protected:
    std::span<const std::uint8_t> rom_;
};

std::string Hex(std::int32_t offset);

FoundTable Found(const Run& run);

// What a choice among candidates for one table came to.
struct Choice {
    const Run* chosen = nullptr;
    const Run* tiedWith = nullptr;  // a second candidate that looked the same
};

// The candidate of the highest rank; a second of the same rank is noted.
template <class Rank>
Choice ChooseBest(const std::vector<const Run*>& candidates, Rank rank) {
    Choice choice;
    for (const Run* r : candidates) {
        if (!choice.chosen || rank(r) > rank(choice.chosen)) {
            choice.chosen = r;
            choice.tiedWith = nullptr;
        } else if (rank(r) == rank(choice.chosen)) {
            choice.tiedWith = r;
        }
    }
    return choice;
}

// The best candidate: one the game points at over one it does not (an old
// copy a tool left behind), then the longer, then the one pointed at more.
Choice ChooseOne(const std::vector<const Run*>& candidates);

// One the game points at over one it does not, then the nearest to place
// (tables that follow each other).
Choice ChooseNearest(const std::vector<const Run*>& candidates, std::int64_t place);

// A ";" line of what was found for key, or of two candidates that could not be told apart.
void NoteFound(TableSearch& search, std::string_view key, const Run& run);
void NoteTie(TableSearch& search, std::string_view what, const Run& a, const Run& b);

std::vector<const Run*> Pointers(const std::vector<Run>& runs);

// The first word holding a table's address outside the header, or in it
// when none is outside; words come in the ROM's order.
void CountWord(Run& run, std::int32_t word);

// The places words point at, each a candidate of count entries.
std::vector<Run> PointedPlaces(std::vector<Hit> hits, RunKind kind, std::int32_t count);

// Counts on each run (sorted by their starts) the words that hold the address
// of its start.
void CountWords(std::vector<Run>& runs, const std::vector<Hit>& hits);

std::vector<Zone> RunStarts(const std::vector<Run>& runs);

bool InZones(const std::vector<Zone>& zones, std::int64_t at);

}  // namespace pelloran::finder
