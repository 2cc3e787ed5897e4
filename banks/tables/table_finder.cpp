#include "banks/tables/table_finder.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_set>

#include "banks/rom/rom_address.h"
#include "common/numbers.h"

namespace pelloran {
namespace {

// The file offset of an address that IsRomAddress accepts.
std::int64_t OffsetOf(std::uint32_t address) { return static_cast<std::int64_t>(address - kRomAddressBase); }

constexpr std::size_t kHeaderEnd = 0xC0;
// The cartridge header and the words some games keep after it (0x128 to
// 0x134 hold the Pokemon tables' addresses); a word of the code says more.
constexpr std::int32_t kHeaderWordsEnd = 0x200;
// Every game keeps this many Pokemon pictures, and no more trainers.
constexpr std::int32_t kMonsterCount = 440;
// Shiny palettes are tagged with their number plus this.
constexpr std::uint32_t kShinyTagBase = 500;
// A trainer back picture is four frames of 64 x 64; kept uncompressed, the
// player's own have a fifth.
constexpr std::uint32_t kTrainerBackSize = 0x2000;
constexpr std::uint32_t kFiveFrameTrainerBackSize = 0x2800;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }

// Entries of 8 bytes {address, size or tag, tag or 0}, and the tables of the
// icons and footprints: addresses alone, bytes, and palettes kept as they are.
enum class RunKind { Pictures, Palettes, UncompressedPictures, Addresses, Bytes, UncompressedPalettes };

// A run of entries whose tags count up from their first one.
struct Run {
    RunKind kind;
    std::int32_t offset;
    std::int32_t count;
    std::uint32_t tagBase;   // 0, or 500 for shiny palettes
    bool allFourFrames;      // every picture entry says 0x2000
    std::int32_t pointers = 0;
    std::optional<std::int32_t> ref;
};

// An icon is 0x400 bytes of 4-bit tiles, a footprint 32 bytes of 1-bit
// tiles, an icon palette 16 colours of 16 bits.
constexpr std::uint32_t kIconBytes = 0x400;
constexpr std::uint32_t kFootprintBytes = 32;
constexpr std::uint32_t kIconPaletteBytes = 32;
// The icon palettes (every icon's palette number is 0, 1 or 2); a shorter
// run of palette entries is some other table.
constexpr std::int32_t kIconPalettes = 3;
constexpr std::uint8_t kHighestPaletteNumber = 2;
// Every game has 413 footprints; a shorter run of such addresses is some
// other table.
constexpr std::int32_t kLeastFootprints = 64;
// The counts detect prints are 16-bit keys.
constexpr std::int32_t kMostEntries = 0x7FFF;

// Offsets [begin, end) at which a table may begin.
struct Zone {
    std::int32_t begin, end;
};

// A word of the ROM holding the address of a place inside a zone.
struct Hit {
    std::int32_t target, word;
};

void AddToZones(std::vector<Zone>& zones, std::size_t at, std::size_t width) {
    const auto begin = static_cast<std::int32_t>(at), end = static_cast<std::int32_t>(at + width);
    if (!zones.empty() && zones.back().end == begin) {
        zones.back().end = end;
    } else {
        zones.push_back({begin, end});
    }
}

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

class Scanner {
public:
    // Only the first 32 MiB can be addressed, so tables and the words that
    // point at them lie there; the rest of a longer file is not searched.
    explicit Scanner(std::span<const std::uint8_t> rom)
        : rom_(rom.first(std::min<std::size_t>(rom.size(), static_cast<std::size_t>(kCartridgeSize)))) {}

    // The LZ77 length of the stream an entry's address leads to, 0 when none.
    std::uint32_t StreamLength(std::uint32_t address) const {
        if (!IsRomAddress(address)) return 0;
        const std::int64_t at = OffsetOf(address);
        if (at + 4 > static_cast<std::int64_t>(rom_.size())) return 0;
        const std::uint8_t* p = rom_.data() + at;
        if (p[0] != 0x10) return 0;
        return Le32(p) >> 8;
    }

    bool PictureEntry(std::size_t at, std::uint32_t tag) const {
        const std::uint8_t* e = rom_.data() + at;
        if (Le16(e + 6) != tag) return false;
        const std::uint32_t field = Le16(e + 4);
        if (field == 0) return false;
        const std::uint32_t length = StreamLength(Le32(e));
        return length != 0 && (2 * length == field || length == field || length == 2 * field || length == 4 * field);
    }

    // An entry of uncompressed trainer back pictures: a trainer back's size,
    // and all of its tiles inside the ROM.
    bool UncompressedEntry(std::size_t at, std::uint32_t tag) const {
        const std::uint8_t* e = rom_.data() + at;
        if (Le16(e + 6) != tag) return false;
        const std::uint32_t size = Le16(e + 4);
        const std::uint32_t address = Le32(e);
        return (size == kTrainerBackSize || size == kFiveFrameTrainerBackSize) && IsRomAddress(address) &&
               OffsetOf(address) + size <= static_cast<std::int64_t>(rom_.size());
    }

    bool PaletteEntry(std::size_t at, std::uint32_t tag) const {
        const std::uint8_t* e = rom_.data() + at;
        if (Le16(e + 4) != tag || Le16(e + 6) != 0) return false;
        const std::uint32_t length = StreamLength(Le32(e));
        return length != 0 && length % 0x20 == 0 && length <= 0x200;
    }

    // Every run that starts with tag 0 (or 500 for palettes) and counts up.
    // An entry inside a run never has tag 0 again, so each entry is looked
    // at a bounded number of times.
    std::vector<Run> Runs() const {
        std::vector<Run> runs;
        const std::size_t size = rom_.size();
        for (std::size_t at = 0; at + 8 <= size; at += 4) {
            const std::uint8_t* e = rom_.data() + at;
            if (e[6] != 0 || e[7] != 0) continue;  // both kinds of first entry end in 16 bits of 0
            const std::uint32_t address = Le32(e);
            if (!IsRomAddress(address)) continue;
            const std::uint32_t first = Le16(e + 4);
            if (PictureEntry(at, 0)) {
                Run run{RunKind::Pictures, static_cast<std::int32_t>(at), 0, 0, true, 0, std::nullopt};
                for (std::size_t p = at; p + 8 <= size && run.count < 0xFFFF &&
                                         PictureEntry(p, static_cast<std::uint32_t>(run.count));
                     p += 8) {
                    run.allFourFrames = run.allFourFrames && Le16(rom_.data() + p + 4) == kTrainerBackSize;
                    ++run.count;
                }
                if (run.count >= 2) runs.push_back(run);
            } else if (UncompressedEntry(at, 0)) {
                Run run{RunKind::UncompressedPictures, static_cast<std::int32_t>(at), 0, 0, false, 0, std::nullopt};
                for (std::size_t p = at;
                     p + 8 <= size && run.count < 0xFFFF && UncompressedEntry(p, static_cast<std::uint32_t>(run.count));
                     p += 8) {
                    ++run.count;
                }
                if (run.count >= 2) runs.push_back(run);
            } else if ((first == 0 || first == kShinyTagBase) && PaletteEntry(at, first)) {
                Run run{RunKind::Palettes, static_cast<std::int32_t>(at), 0, first, false, 0, std::nullopt};
                for (std::size_t p = at; p + 8 <= size && first + static_cast<std::uint32_t>(run.count) <= 0xFFFF &&
                                         PaletteEntry(p, first + static_cast<std::uint32_t>(run.count));
                     p += 8) {
                    ++run.count;
                }
                if (run.count >= 2) runs.push_back(run);
            }
        }
        return runs;
    }

    // Counts, in one pass, the aligned words that hold each run's address.
    void CountPointers(std::vector<Run>& runs) const {
        std::vector<std::pair<std::uint32_t, std::size_t>> addresses;
        for (std::size_t i = 0; i < runs.size(); ++i) addresses.emplace_back(static_cast<std::uint32_t>(runs[i].offset) + kRomAddressBase, i);
        std::sort(addresses.begin(), addresses.end());
        if (addresses.empty()) return;
        const std::uint32_t low = addresses.front().first, high = addresses.back().first;
        for (std::size_t at = 0; at + 4 <= rom_.size(); at += 4) {
            const std::uint32_t word = Le32(rom_.data() + at);
            if (word < low || word > high) continue;
            auto it = std::lower_bound(addresses.begin(), addresses.end(), std::make_pair(word, std::size_t{0}));
            for (; it != addresses.end() && it->first == word; ++it) {
                Run& run = runs[it->second];
                ++run.pointers;
                if (!run.ref || (*run.ref < kHeaderWordsEnd && static_cast<std::int32_t>(at) >= kHeaderWordsEnd)) {
                    run.ref = static_cast<std::int32_t>(at);
                }
            }
        }
    }

    // A shiny table right after a normal one of 500 entries continues its
    // tags, so the normal run reads on into it; where the game points at a
    // table inside a run, the run ends.
    static void CutAtPointedStarts(std::vector<Run>& runs) {
        std::vector<std::int32_t> starts;
        for (const Run& r : runs) {
            if (r.pointers > 0) starts.push_back(r.offset);
        }
        std::sort(starts.begin(), starts.end());
        for (Run& r : runs) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), r.offset);
            if (next == starts.end()) continue;
            const std::int64_t room = (std::int64_t{*next} - r.offset) / 8;
            if (room < r.count) r.count = static_cast<std::int32_t>(room);
        }
    }

    // Where a table of n icon addresses may begin: each entry the address
    // of 0x400 bytes inside the ROM, and at least a quarter of them right
    // after the one before (the games keep most icons one after another,
    // which no table of other addresses does).
    std::vector<Zone> IconStarts(std::int32_t n) const {
        std::vector<Zone> zones;
        if (n < 2) return zones;
        const std::size_t count = static_cast<std::size_t>(n);
        const std::uint8_t* p = rom_.data();
        const auto icon = [&](std::size_t j) { return MaybeRomAddress(p + 4 * j) && Holds(Word(4 * j), kIconBytes); };
        const auto step = [&](std::size_t j) { return Word(4 * j + 4) == Word(4 * j) + kIconBytes ? 1u : 0u; };
        // In each run of icon addresses, each window of n entries, sliding a word at a time.
        ForEachStretch(rom_.size() / 4, count, icon, [&](std::size_t begin, std::size_t end) {
            std::size_t steps = 0;
            for (std::size_t k = begin; k + 1 < begin + count; ++k) steps += step(k);
            for (std::size_t i = begin;; ++i) {
                if (4 * steps >= count - 1) AddToZones(zones, 4 * i, 4);
                if (i + count >= end) break;
                steps = steps - step(i) + step(i + count - 1);
            }
        });
        return zones;
    }

    // Where a table of n icon palette numbers may begin: n bytes of 0 to 2,
    // not all 0.
    std::vector<Zone> PaletteNumberStarts(std::int32_t n) const {
        std::vector<Zone> zones;
        if (n < 1) return zones;
        const std::size_t count = static_cast<std::size_t>(n);
        const std::uint8_t* p = rom_.data();
        const auto number = [&](std::size_t k) { return p[k] <= kHighestPaletteNumber; };
        // In each run of such bytes, the windows that hold a byte other than 0.
        ForEachStretch(rom_.size(), count, number, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                if (p[k] == 0) continue;
                // The windows that hold byte k, past those already in a zone.
                std::size_t first = std::max(begin, k + 1 >= count ? k + 1 - count : 0);
                const std::size_t last = std::min(k, end - count);
                if (!zones.empty()) first = std::max(first, static_cast<std::size_t>(zones.back().end));
                if (first <= last) AddToZones(zones, first, last + 1 - first);
            }
        });
        return zones;
    }

    // Runs of at least three entries {address of 16 GBA colours, tag, 0},
    // the tag not 0, as the icon palette table holds.
    std::vector<Run> IconPaletteRuns() const {
        std::vector<Run> runs;
        const auto entry = [&](std::size_t at) {
            const std::uint8_t* e = rom_.data() + at;
            if ((e[6] | e[7]) != 0 || !MaybeRomAddress(e) || Le16(e + 4) == 0) return false;
            const std::uint32_t address = Le32(e);
            if (!Holds(address, kIconPaletteBytes)) return false;
            const std::uint8_t* colours = rom_.data() + OffsetOf(address);
            for (std::size_t k = 1; k < kIconPaletteBytes; k += 2) {
                if (colours[k] & 0x80) return false;  // a colour has 15 bits
            }
            return true;
        };
        // Entries lie 8 bytes apart, from an offset of 0 or 4 modulo 8.
        for (const std::size_t phase : {0, 4}) {
            if (rom_.size() < phase + 8) continue;
            const auto at = [phase](std::size_t unit) { return phase + 8 * unit; };
            ForEachStretch((rom_.size() - phase) / 8, static_cast<std::size_t>(kIconPalettes),
                           [&](std::size_t unit) { return entry(at(unit)); },
                           [&](std::size_t begin, std::size_t end) {
                               const auto count =
                                   static_cast<std::int32_t>(std::min<std::size_t>(end - begin, kMostEntries));
                               runs.push_back({RunKind::UncompressedPalettes, static_cast<std::int32_t>(at(begin)),
                                               count, 0, false, 0, std::nullopt});
                           });
        }
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.offset < b.offset; });
        return runs;
    }

    // Runs of addresses of 32 bytes each, the next footprint right after the
    // one before or one of the run's again (footprints that are shared).
    std::vector<Run> FootprintRuns() const {
        std::vector<Run> runs;
        const auto footprint = [&](std::size_t j) {
            return MaybeRomAddress(rom_.data() + 4 * j) && Holds(Word(4 * j), kFootprintBytes);
        };
        const auto least = static_cast<std::size_t>(kLeastFootprints);
        ForEachStretch(rom_.size() / 4, least, footprint, [&](std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j + least <= end;) {
                if (Word(4 * j + 4) != Word(4 * j) + kFootprintBytes) {
                    ++j;
                    continue;
                }
                std::unordered_set<std::uint32_t> seen{Word(4 * j)};
                std::uint32_t last = Word(4 * j);
                std::size_t k = j + 1;
                for (; k < end && k - j < static_cast<std::size_t>(kMostEntries); ++k) {
                    const std::uint32_t address = Word(4 * k);
                    if (address == last + kFootprintBytes) {
                        last = address;
                    } else if (!seen.contains(address)) {
                        break;
                    }
                    seen.insert(address);
                }
                if (k - j >= least) {
                    runs.push_back({RunKind::Addresses, static_cast<std::int32_t>(4 * j),
                                    static_cast<std::int32_t>(k - j), 0, false, 0, std::nullopt});
                }
                j = k;
            }
        });
        return runs;
    }

    // In one pass, the aligned words that hold the address of a place in a
    // zone of each list (sorted, apart), in the ROM's order.
    std::vector<std::vector<Hit>> WordsInto(const std::vector<std::vector<Zone>>& lists) const {
        std::vector<std::vector<Hit>> hits(lists.size());
        // The 4 KiB pages that hold a zone rule out most addresses at once.
        constexpr int kPageBits = 12;
        const std::size_t outside = (rom_.size() >> kPageBits) + 1;  // a page no zone is on
        std::vector<std::uint8_t> pages(outside + 1, 0);
        for (const std::vector<Zone>& zones : lists) {
            for (const Zone& z : zones) {
                for (std::int32_t page = z.begin >> kPageBits; page <= (z.end - 1) >> kPageBits; ++page) {
                    pages[static_cast<std::size_t>(page)] = 1;
                }
            }
        }
        const auto size = static_cast<std::uint32_t>(rom_.size());  // at most 32 MiB
        for (std::size_t at = 0; at + 4 <= rom_.size(); at += 4) {
            // Below the base the difference wraps round to far above the size.
            const std::uint32_t offset = Word(at) - kRomAddressBase;
            if (pages[offset < size ? offset >> kPageBits : outside] == 0) continue;
            const auto target = static_cast<std::int32_t>(offset);
            for (std::size_t k = 0; k < lists.size(); ++k) {
                const std::vector<Zone>& zones = lists[k];
                auto next = std::upper_bound(zones.begin(), zones.end(), target,
                                             [](std::int32_t t, const Zone& z) { return t < z.begin; });
                if (next != zones.begin() && target < std::prev(next)->end) {
                    hits[k].push_back({target, static_cast<std::int32_t>(at)});
                }
            }
        }
        return hits;
    }

private:
    std::uint32_t Word(std::size_t at) const { return Le32(rom_.data() + at); }
    // The top byte of a ROM address, which rules out most words at once.
    static bool MaybeRomAddress(const std::uint8_t* word) { return (word[3] & 0xFE) == 0x08; }

    // An aligned address of bytes bytes inside the ROM.
    bool Holds(std::uint32_t address, std::uint32_t bytes) const {
        return IsRomAddress(address) && address % 4 == 0 &&
               OffsetOf(address) + bytes <= static_cast<std::int64_t>(rom_.size());
    }

    std::span<const std::uint8_t> rom_;
};

std::string Hex(std::int32_t offset) { return "&H" + ToHex(offset); }

FoundTable Found(const Run& run) { return {run.offset, run.count, run.pointers, run.ref}; }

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
Choice ChooseOne(const std::vector<const Run*>& candidates) {
    return ChooseBest(candidates, [](const Run* r) { return std::make_tuple(r->pointers > 0, r->count, r->pointers); });
}

// One the game points at over one it does not, then the nearest to place
// (the icon tables follow each other).
Choice ChooseNearest(const std::vector<const Run*>& candidates, std::int64_t place) {
    return ChooseBest(candidates, [place](const Run* r) {
        const std::int64_t distance = r->offset > place ? r->offset - place : place - r->offset;
        return std::make_tuple(r->pointers > 0, -distance);
    });
}

void NoteFound(TableSearch& search, std::string_view key, const Run& run) {
    search.notes.push_back(std::string(key) + ": " + std::to_string(run.count) + " entries at " + Hex(run.offset) +
                           ", pointed at from " + std::to_string(run.pointers) +
                           (run.pointers == 1 ? " place" : " places"));
}
void NoteFound(TableSearch& search, TableRole role, const Run& run) { NoteFound(search, TableKey(role), run); }

void NoteTie(TableSearch& search, std::string_view what, const Run& a, const Run& b) {
    search.notes.push_back(std::string(what) + ": left out, the tables at " + Hex(a.offset) + " and " +
                           Hex(b.offset) + " cannot be told apart (" + std::to_string(a.count) + " and " +
                           std::to_string(b.count) + " entries, pointed at from " + std::to_string(a.pointers) +
                           " and " + std::to_string(b.pointers) + " places)");
}

void Take(TableSearch& search, TableRole role, const Choice& choice) {
    if (!choice.chosen) return;
    if (choice.tiedWith) {
        NoteTie(search, TableKey(role), *choice.chosen, *choice.tiedWith);
        return;
    }
    search.tables[static_cast<std::size_t>(role)] = Found(*choice.chosen);
    NoteFound(search, role, *choice.chosen);
}

// Front and back pictures look the same; the game loads the front table's
// address from more places. A third table of their size (such as a one-frame
// copy of the front pictures) is left out when it is pointed at less.
void TakeMonsterPictures(TableSearch& search, std::vector<const Run*> candidates) {
    std::erase_if(candidates, [](const Run* r) { return r->pointers == 0; });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Run* a, const Run* b) { return a->pointers > b->pointers; });
    if (candidates.empty()) return;
    if (candidates.size() == 1) {
        search.notes.push_back("monsterpics and monsterbackpics: left out, only one table of Pokemon pictures (" +
                               Hex(candidates[0]->offset) + ") is pointed at, and front and back cannot be told apart");
        return;
    }
    const Run& front = *candidates[0];
    const Run& back = *candidates[1];
    if (front.pointers == back.pointers) {
        NoteTie(search, "monsterpics and monsterbackpics", front, back);
        return;
    }
    search.tables[static_cast<std::size_t>(TableRole::MonsterPics)] = Found(front);
    NoteFound(search, TableRole::MonsterPics, front);
    if (candidates.size() > 2 && candidates[2]->pointers == back.pointers) {
        NoteTie(search, "monsterbackpics", back, *candidates[2]);
        return;
    }
    search.tables[static_cast<std::size_t>(TableRole::MonsterBackPics)] = Found(back);
    NoteFound(search, TableRole::MonsterBackPics, back);
}

void Take(TableSearch& search, IconTableRole role, const Choice& choice) {
    if (!choice.chosen) return;
    if (choice.tiedWith) {
        NoteTie(search, IconTableKey(role), *choice.chosen, *choice.tiedWith);
        return;
    }
    search.iconTables[static_cast<std::size_t>(role)] = Found(*choice.chosen);
    NoteFound(search, IconTableKey(role), *choice.chosen);
}

std::vector<const Run*> Pointers(const std::vector<Run>& runs) {
    std::vector<const Run*> all;
    for (const Run& r : runs) all.push_back(&r);
    return all;
}

// The first word holding a table's address outside the header, or in it
// when none is outside; words come in the ROM's order.
void CountWord(Run& run, std::int32_t word) {
    ++run.pointers;
    if (!run.ref || (*run.ref < kHeaderWordsEnd && word >= kHeaderWordsEnd)) run.ref = word;
}

// The places words point at, each a candidate of count entries.
std::vector<Run> PointedPlaces(std::vector<Hit> hits, RunKind kind, std::int32_t count) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.target < b.target; });
    std::vector<Run> places;
    for (const Hit& hit : hits) {
        if (places.empty() || places.back().offset != hit.target) {
            places.push_back({kind, hit.target, count, 0, false, 0, std::nullopt});
        }
        CountWord(places.back(), hit.word);
    }
    return places;
}

// Counts on each run (sorted by their starts) the words that hold the address
// of its start.
void CountWords(std::vector<Run>& runs, const std::vector<Hit>& hits) {
    for (const Hit& hit : hits) {
        const auto it = std::lower_bound(runs.begin(), runs.end(), hit.target,
                                         [](const Run& r, std::int32_t t) { return r.offset < t; });
        if (it != runs.end() && it->offset == hit.target) CountWord(*it, hit.word);
    }
}

std::vector<Zone> RunStarts(const std::vector<Run>& runs) {
    std::vector<Zone> starts;
    for (const Run& r : runs) starts.push_back({r.offset, r.offset + 1});
    return starts;
}

bool InZones(const std::vector<Zone>& zones, std::int64_t at) {
    return std::any_of(zones.begin(), zones.end(), [at](const Zone& z) { return z.begin <= at && at < z.end; });
}

// The icon table, and beside it the palette numbers and palettes.
void FindIconTablesBeside(TableSearch& search, const std::vector<std::vector<Zone>>& zones,
                          const std::vector<std::vector<Hit>>& hits, const std::vector<Run>& palettes, std::int32_t n,
                          std::span<const std::uint8_t> rom) {
    std::vector<Run> icons = PointedPlaces(hits[0], RunKind::Addresses, n);
    std::erase_if(icons, [](const Run& r) { return r.offset % 4 != 0; });
    if (icons.empty()) {
        for (const Zone& z : zones[0]) icons.push_back({RunKind::Addresses, z.begin, n, 0, false, 0, std::nullopt});
    }
    Take(search, IconTableRole::Icons, ChooseOne(Pointers(icons)));
    const std::optional<FoundTable>& iconTable = search.IconTable(IconTableRole::Icons);
    if (!iconTable) return;

    const std::int64_t afterIcons = std::int64_t{iconTable->offset} + 4 * std::int64_t{n};
    std::vector<Run> numbers = PointedPlaces(hits[1], RunKind::Bytes, n);
    if (InZones(zones[1], afterIcons) &&
        std::none_of(numbers.begin(), numbers.end(), [&](const Run& r) { return r.offset == afterIcons; })) {
        numbers.push_back({RunKind::Bytes, static_cast<std::int32_t>(afterIcons), n, 0, false, 0, std::nullopt});
    }
    Take(search, IconTableRole::IconPalIndices, ChooseNearest(Pointers(numbers), afterIcons));
    const std::optional<FoundTable>& numberTable = search.IconTable(IconTableRole::IconPalIndices);

    const std::int64_t palettePlace =
        numberTable ? (std::int64_t{numberTable->offset} + n + 3) & ~std::int64_t{3} : afterIcons;
    std::vector<const Run*> paletteTables;
    for (const Run& r : palettes) {
        if (r.pointers > 0 || r.offset == palettePlace) paletteTables.push_back(&r);
    }
    Take(search, IconTableRole::IconPals, ChooseNearest(paletteTables, palettePlace));
    if (const std::optional<FoundTable>& paletteTable = search.IconTable(IconTableRole::IconPals)) {
        // As many as the palette numbers name.
        std::int32_t named = kIconPalettes;
        if (numberTable) {
            const auto first = rom.begin() + numberTable->offset;
            named = *std::max_element(first, first + n) + 1;
        }
        search.iconPalCount = std::min(named, paletteTable->count);
    }
}

// The icons, their palette numbers and palettes, and the footprints. The
// icon table has an entry per Pokemon picture; the other two icon tables
// are looked for beside it, the nearest the game points at, or the one
// right after it.
void FindIconTables(TableSearch& search, const Scanner& scanner, std::span<const std::uint8_t> rom) {
    const std::int32_t n = search.monsterCount.value_or(kMonsterCount);
    std::vector<Run> palettes = scanner.IconPaletteRuns();
    std::vector<Run> footprints = scanner.FootprintRuns();
    const std::vector<std::vector<Zone>> zones = {scanner.IconStarts(n), scanner.PaletteNumberStarts(n),
                                                  RunStarts(palettes), RunStarts(footprints)};
    const std::vector<std::vector<Hit>> hits = scanner.WordsInto(zones);
    CountWords(palettes, hits[2]);
    CountWords(footprints, hits[3]);
    FindIconTablesBeside(search, zones, hits, palettes, n, rom);
    Take(search, IconTableRole::Footprints, ChooseOne(Pointers(footprints)));
}

std::optional<std::int32_t> SmallestCount(const TableSearch& search, std::initializer_list<TableRole> roles) {
    std::optional<std::int32_t> count;
    for (const TableRole role : roles) {
        if (const auto& t = search.Table(role)) count = count ? std::min(*count, t->count) : t->count;
    }
    return count;
}

}  // namespace

const char* IconTableKey(IconTableRole role) {
    static constexpr const char* kKeys[kIconTableRoles] = {"monstericons", "monstericonpalindices", "monstericonpals",
                                                           "monsterfootprints"};
    return kKeys[static_cast<std::size_t>(role)];
}

const char* TableKey(TableRole role) {
    static constexpr const char* kKeys[kTableRoles] = {"monsterpics", "monsterbackpics", "monsterpals",
                                                       "monstershinypals", "trainerpics", "trainerpals",
                                                       "trainerbackpics", "trainerbackpals"};
    return kKeys[static_cast<std::size_t>(role)];
}

TableSearch FindTables(std::span<const std::uint8_t> rom) {
    TableSearch search;
    // Every cartridge header holds 0x96 at 0xB2.
    if (rom.size() < kHeaderEnd || rom[0xB2] != 0x96) {
        search.status = TableSearch::Status::NotGbaRom;
        return search;
    }
    search.code.assign(reinterpret_cast<const char*>(rom.data() + 0xAC), 4);
    // A section header holds the code as it stands and the loader upper-cases
    // it: a code that would not survive that matches no section.
    for (const char c : search.code) {
        if (c <= ' ' || c > '~' || (c >= 'a' && c <= 'z') || c == ';' || c == '\'' || c == ']' || c == '[') {
            search.status = TableSearch::Status::NotGbaRom;
            return search;
        }
    }
    std::string title(reinterpret_cast<const char*>(rom.data() + 0xA0), 12);
    while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.pop_back();
    // A line break or a control byte would break the section's line.
    for (char& c : title) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    search.name = title;
    search.revision = rom[0xBC];
    search.uncompressedTrainerBacks = search.code.starts_with("BPE") || search.code.starts_with("BPR") ||
                                      search.code.starts_with("BPG");

    const Scanner scanner(rom);
    std::vector<Run> runs = scanner.Runs();
    scanner.CountPointers(runs);
    Scanner::CutAtPointedStarts(runs);
    std::erase_if(runs, [](const Run& r) { return r.count < 2; });

    std::vector<const Run*> monsterPics, trainerPics, trainerBackPics, uncompressedBacks, monsterPals, shinyPals,
        smallPals;
    for (const Run& r : runs) {
        if (r.kind == RunKind::UncompressedPictures) {
            uncompressedBacks.push_back(&r);
        } else if (r.kind == RunKind::Pictures) {
            if (r.allFourFrames) {
                trainerBackPics.push_back(&r);
            } else {
                (r.count >= kMonsterCount ? monsterPics : trainerPics).push_back(&r);
            }
        } else if (r.tagBase == kShinyTagBase) {
            if (r.count >= kMonsterCount) shinyPals.push_back(&r);
        } else {
            (r.count >= kMonsterCount ? monsterPals : smallPals).push_back(&r);
        }
    }

    TakeMonsterPictures(search, monsterPics);
    Take(search, TableRole::MonsterPals, ChooseOne(monsterPals));
    Take(search, TableRole::MonsterShinyPals, ChooseOne(shinyPals));

    // Trainer back pictures keep their palette table right after them.
    if (!search.uncompressedTrainerBacks) {
        const Choice backs = ChooseOne(trainerBackPics);
        Take(search, TableRole::TrainerBackPics, backs);
        if (const auto& t = search.Table(TableRole::TrainerBackPics)) {
            const std::int32_t after = t->offset + 8 * t->count;
            for (const Run* r : smallPals) {
                if (r->offset != after) continue;
                search.tables[static_cast<std::size_t>(TableRole::TrainerBackPals)] = Found(*r);
                NoteFound(search, TableRole::TrainerBackPals, *r);
                std::erase(smallPals, r);
                break;
            }
        }
    }
    // Uncompressed, they keep it there too; a table of that shape with no
    // palettes after it is some other table of sprites.
    if (search.uncompressedTrainerBacks) {
        std::vector<const Run*> withPalettes;
        for (const Run* r : uncompressedBacks) {
            const std::int32_t after = r->offset + 8 * r->count;
            if (std::any_of(smallPals.begin(), smallPals.end(), [&](const Run* p) { return p->offset == after; })) {
                withPalettes.push_back(r);
            }
        }
        const Choice backs = ChooseOne(withPalettes);
        if (backs.chosen && backs.tiedWith) {
            NoteTie(search, "trainerbackrawpics", *backs.chosen, *backs.tiedWith);
        } else if (backs.chosen) {
            const Run& raw = *backs.chosen;
            search.trainerBackRaw = Found(raw);
            search.notes.push_back("trainerbackrawpics: " + std::to_string(raw.count) + " entries at " +
                                   Hex(raw.offset) + ", pointed at from " + std::to_string(raw.pointers) +
                                   (raw.pointers == 1 ? " place" : " places"));
            const auto pals = std::find_if(smallPals.begin(), smallPals.end(),
                                           [&](const Run* p) { return p->offset == raw.offset + 8 * raw.count; });
            search.tables[static_cast<std::size_t>(TableRole::TrainerBackPals)] = Found(**pals);
            NoteFound(search, TableRole::TrainerBackPals, **pals);
            smallPals.erase(pals);
        }
    }
    Take(search, TableRole::TrainerPics, ChooseOne(trainerPics));
    const Choice trainerPals = ChooseOne(smallPals);
    Take(search, TableRole::TrainerPals, trainerPals);
    if (search.uncompressedTrainerBacks && !search.Table(TableRole::TrainerBackPals)) {
        // What is left of the small palette tables: the trainer back palettes.
        if (trainerPals.chosen) std::erase(smallPals, trainerPals.chosen);
        if (trainerPals.tiedWith) std::erase(smallPals, trainerPals.tiedWith);
        if (!trainerPals.tiedWith) Take(search, TableRole::TrainerBackPals, ChooseOne(smallPals));
    }

    search.monsterCount = SmallestCount(
        search, {TableRole::MonsterPics, TableRole::MonsterBackPics, TableRole::MonsterPals, TableRole::MonsterShinyPals});
    search.trainerCount = SmallestCount(search, {TableRole::TrainerPics, TableRole::TrainerPals});
    search.trainerBackCount = SmallestCount(search, {TableRole::TrainerBackPics, TableRole::TrainerBackPals});
    if (search.trainerBackRaw && search.trainerBackCount) {
        search.trainerBackCount = std::min(*search.trainerBackCount, search.trainerBackRaw->count);
    }

    FindIconTables(search, scanner,
                   rom.first(std::min<std::size_t>(rom.size(), static_cast<std::size_t>(kCartridgeSize))));

    const auto found = [](const auto& t) { return t.has_value(); };
    const bool any = search.trainerBackRaw.has_value() ||
                     std::any_of(search.tables.begin(), search.tables.end(), found) ||
                     std::any_of(search.iconTables.begin(), search.iconTables.end(), found);
    search.status = any ? TableSearch::Status::Found : TableSearch::Status::NothingFound;
    return search;
}

std::string DatabaseOffset(std::int32_t offset) {
    if (offset >= 0x8000 && offset <= 0xFFFF) return std::to_string(offset);
    return Hex(offset);
}

std::string SectionText(const TableSearch& search, std::string_view eol) {
    std::string text;
    const std::string end(eol);
    for (const std::string& note : search.notes) text += "; " + note + end;
    text += "[" + search.code + "]" + end;
    text += "name = " + search.name + end;
    text += "revision = " + std::to_string(search.revision) + end;
    auto table = [&](TableRole role) {
        if (const auto& t = search.Table(role)) text += std::string(TableKey(role)) + " = " + DatabaseOffset(t->offset) + end;
    };
    auto count = [&](const char* key, const std::optional<std::int32_t>& n) {
        if (n) text += std::string(key) + " = " + std::to_string(*n) + end;
    };
    table(TableRole::MonsterPics);
    table(TableRole::MonsterBackPics);
    table(TableRole::MonsterPals);
    table(TableRole::MonsterShinyPals);
    count("monsterpiccount", search.monsterCount);
    table(TableRole::TrainerPics);
    table(TableRole::TrainerPals);
    count("trainerpiccount", search.trainerCount);
    if (search.uncompressedTrainerBacks) {
        text += "trainerbackpics = -1" + end;
        if (search.trainerBackRaw)
            text += "trainerbackrawpics = " + DatabaseOffset(search.trainerBackRaw->offset) + end;
    } else {
        table(TableRole::TrainerBackPics);
    }
    table(TableRole::TrainerBackPals);
    count("trainerbackpiccount", search.trainerBackCount);
    auto iconTable = [&](IconTableRole role) {
        if (const auto& t = search.IconTable(role)) {
            text += std::string(IconTableKey(role)) + " = " + DatabaseOffset(t->offset) + end;
        }
    };
    iconTable(IconTableRole::Icons);
    iconTable(IconTableRole::IconPalIndices);
    iconTable(IconTableRole::IconPals);
    if (search.IconTable(IconTableRole::IconPals)) count("monstericonpalcount", search.iconPalCount);
    iconTable(IconTableRole::Footprints);
    if (const auto& t = search.IconTable(IconTableRole::Footprints)) count("monsterfootprintcount", t->count);
    for (std::size_t r = 0; r < kTableRoles; ++r) {
        const auto& t = search.tables[r];
        if (t && t->ref) {
            text += std::string(TableKey(static_cast<TableRole>(r))) + "ref = " + DatabaseOffset(*t->ref) + end;
        }
    }
    for (std::size_t r = 0; r < kIconTableRoles; ++r) {
        const auto& t = search.iconTables[r];
        if (t && t->ref) {
            text += std::string(IconTableKey(static_cast<IconTableRole>(r))) + "ref = " + DatabaseOffset(*t->ref) + end;
        }
    }
    return text;
}

}  // namespace pelloran
