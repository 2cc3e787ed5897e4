/*
 * Turns zones of the ROM where a table may begin into ranked candidates. WordsInto finds the words
 * that point into the zones; PointedPlaces makes candidates of those hits, while CountWords adds
 * them to runs that were found by their content. ChooseOne and ChooseNearest rank by these pointer
 * counts, so the counting has to come first. Offsets fit in 32 signed bits because RomScan keeps
 * at most 32 MiB.
 */
#include "banks/tables/finder/finder_scan.h"

#include <iterator>
#include <tuple>

#include "common/numbers.h"

namespace pelloran::finder {

// Only the last zone is compared, so callers add places in rising order and without overlap, which
// gives the sorted list that WordsInto searches. With {0, 8} last, adding 4 bytes at 8 makes it
// {0, 12}.
void AddToZones(std::vector<Zone>& zones, std::size_t at, std::size_t width) {
    const auto begin = static_cast<std::int32_t>(at), end = static_cast<std::int32_t>(at + width);
    if (!zones.empty() && zones.back().end == begin) {
        zones.back().end = end;
    } else {
        zones.push_back({begin, end});
    }
}

std::vector<std::vector<Hit>> RomScan::WordsInto(const std::vector<std::vector<Zone>>& lists) const {
    std::vector<std::vector<Hit>> hits(lists.size());
    // The 4 KiB pages that hold a zone rule out most addresses at once.
    constexpr int kPageBits = 12;
    // For 0x5000 bytes the pages are 0 to 4 and this is 6; its flag stays 0, so addresses outside
    // the ROM fail the same test as those on unmarked pages.
    const std::size_t outside = (rom_.size() >> kPageBits) + 1;  // a page no zone is on
    std::vector<std::uint8_t> pages(outside + 1, 0);
    for (const std::vector<Zone>& zones : lists) {
        for (const Zone& z : zones) {
            // The end is exclusive, hence the - 1: a zone [0xFFF, 0x1001) marks pages 0 and 1, but
            // [0, 0x1000) marks page 0 alone.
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
            // This is the first zone that begins past target, so only the one before it can hold
            // target. That works only while the zones are sorted and apart.
            auto next = std::upper_bound(zones.begin(), zones.end(), target,
                                         [](std::int32_t t, const Zone& z) { return t < z.begin; });
            if (next != zones.begin() && target < std::prev(next)->end) {
                hits[k].push_back({target, static_cast<std::int32_t>(at)});
            }
        }
    }
    return hits;
}

std::vector<Run> RomScan::PaletteRuns(std::size_t least) const {
    constexpr std::uint32_t kPaletteBytes = 32;
    std::vector<Run> runs;
    const auto entry = [&](std::size_t at) {
        const std::uint8_t* e = rom_.data() + at;
        // The entry's own bytes are tested first, and Holds must pass before the colours are read,
        // since it keeps all 32 bytes inside the ROM.
        if ((e[6] | e[7]) != 0 || !MaybeRomAddress(e) || Le16(e + 4) == 0) return false;
        const std::uint32_t address = Le32(e);
        if (!Holds(address, kPaletteBytes)) return false;
        const std::uint8_t* colours = rom_.data() + OffsetOf(address);
        // Colours are little-endian, so bit 15 is the top bit of each odd byte.
        for (std::size_t k = 1; k < kPaletteBytes; k += 2) {
            if (colours[k] & 0x80) return false;  // a colour has 15 bits
        }
        return true;
    };
    // Entries lie 8 bytes apart, from an offset of 0 or 4 modulo 8.
    for (const std::size_t phase : {0, 4}) {
        // Without this, the unsigned subtraction below would wrap for a ROM shorter than the
        // phase.
        if (rom_.size() < phase + 8) continue;
        const auto at = [phase](std::size_t unit) { return phase + 8 * unit; };
        ForEachStretch((rom_.size() - phase) / 8, least, [&](std::size_t unit) { return entry(at(unit)); },
                       [&](std::size_t begin, std::size_t end) {
                           const auto count =
                               static_cast<std::int32_t>(std::min<std::size_t>(end - begin, kMostEntries));
                           runs.push_back({RunKind::UncompressedPalettes, static_cast<std::int32_t>(at(begin)), count,
                                           0, false, 0, std::nullopt});
                       });
    }
    // Each phase gives its runs in order, but the two interleave; CountWords and the zones from
    // RunStarts need one rising order.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.offset < b.offset; });
    return runs;
}

std::string Hex(std::int32_t offset) { return "&H" + ToHex(offset); }

FoundTable Found(const Run& run) { return {run.offset, run.count, run.pointers, run.ref}; }

// Ranks compare from left to right: 3 entries with one pointer beat 400 entries with none. A tie
// needs all three values equal.
Choice ChooseOne(const std::vector<const Run*>& candidates) {
    return ChooseBest(candidates, [](const Run* r) { return std::make_tuple(r->pointers > 0, r->count, r->pointers); });
}

Choice ChooseNearest(const std::vector<const Run*>& candidates, std::int64_t place) {
    return ChooseBest(candidates, [place](const Run* r) {
        // Negated below so that the nearer run ranks higher. Two pointed-at runs 0x10 before and
        // 0x10 after place tie.
        const std::int64_t distance = r->offset > place ? r->offset - place : place - r->offset;
        return std::make_tuple(r->pointers > 0, -distance);
    });
}

void NoteFound(TableSearch& search, std::string_view key, const Run& run) {
    search.notes.push_back(std::string(key) + ": " + std::to_string(run.count) + " entries at " + Hex(run.offset) +
                           ", pointed at from " + std::to_string(run.pointers) +
                           (run.pointers == 1 ? " place" : " places"));
}

void NoteTie(TableSearch& search, std::string_view what, const Run& a, const Run& b) {
    search.notes.push_back(std::string(what) + ": left out, the tables at " + Hex(a.offset) + " and " + Hex(b.offset) +
                           " cannot be told apart (" + std::to_string(a.count) + " and " + std::to_string(b.count) +
                           " entries, pointed at from " + std::to_string(a.pointers) + " and " +
                           std::to_string(b.pointers) + " places)");
}

// The results point into runs, which must outlive them and not grow or be reordered meanwhile.
std::vector<const Run*> Pointers(const std::vector<Run>& runs) {
    std::vector<const Run*> all;
    for (const Run& r : runs) all.push_back(&r);
    return all;
}

void CountWord(Run& run, std::int32_t word) {
    ++run.pointers;
    // Words 0x128, 0x5000 and 0x6000, in that order, leave ref at 0x5000 and add 3 to the count.
    if (!run.ref || (*run.ref < kHeaderWordsEnd && word >= kHeaderWordsEnd)) run.ref = word;
}

std::vector<Run> PointedPlaces(std::vector<Hit> hits, RunKind kind, std::int32_t count) {
    // A stable sort keeps the words of one target in ROM order, on which CountWord's choice of ref
    // depends.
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

void CountWords(std::vector<Run>& runs, const std::vector<Hit>& hits) {
    for (const Hit& hit : hits) {
        const auto it = std::lower_bound(runs.begin(), runs.end(), hit.target,
                                         [](const Run& r, std::int32_t t) { return r.offset < t; });
        // A word that points into a run past its start is not counted.
        if (it != runs.end() && it->offset == hit.target) CountWord(*it, hit.word);
    }
}

std::vector<Zone> RunStarts(const std::vector<Run>& runs) {
    std::vector<Zone> starts;
    // One byte wide, so that only a word holding the exact start is a hit.
    for (const Run& r : runs) starts.push_back({r.offset, r.offset + 1});
    return starts;
}

bool InZones(const std::vector<Zone>& zones, std::int64_t at) {
    return std::any_of(zones.begin(), zones.end(), [at](const Zone& z) { return z.begin <= at && at < z.end; });
}

}  // namespace pelloran::finder
