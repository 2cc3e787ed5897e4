#include <algorithm>
#include <set>
#include <unordered_set>

#include "banks/tables/finder/finder_parts.h"
#include "banks/tables/finder/finder_scan.h"
#include "banks/tables/overworld_tables.h"

namespace pelloran::finder {
namespace {

// Every game has more than 150 graphics ids; a shorter run of such
// addresses is some other table.
constexpr std::size_t kLeastGraphicsIds = 64;
// The overworld palette tables hold more entries than the icon palettes'.
constexpr std::size_t kLeastPalettes = 8;

class OverworldScan : public RomScan {
public:
    explicit OverworldScan(const RomScan& scan) : RomScan(scan) {}

    bool InfoAt(std::uint32_t address) const {
        return address % 4 == 0 && Holds(address, static_cast<std::uint32_t>(kGraphicsInfoBytes)) &&
               ShapedLikeGraphicsInfo(rom_.subspan(static_cast<std::size_t>(OffsetOf(address))));
    }
    GraphicsInfo Info(std::uint32_t address) const {
        return ReadGraphicsInfo(rom_.subspan(static_cast<std::size_t>(OffsetOf(address))));
    }

    // The stretches of words that are each the address of a graphics info.
    std::vector<Zone> IdStretches() const {
        std::vector<Zone> zones;
        const std::uint8_t* p = rom_.data();
        ForEachStretch(
            rom_.size() / 4, kLeastGraphicsIds,
            [&](std::size_t j) { return MaybeRomAddress(p + 4 * j) && InfoAt(Word(4 * j)); },
            [&](std::size_t begin, std::size_t end) { AddToZones(zones, 4 * begin, 4 * (end - begin)); });
        return zones;
    }

    // The tables in the stretches: each ends at an entry that repeats an
    // earlier one or that a word of the game points at (another table).
    std::vector<Run> IdRuns(const std::vector<Zone>& stretches, const std::vector<Hit>& hits) const {
        std::unordered_set<std::int32_t> pointed;
        for (const Hit& hit : hits) pointed.insert(hit.target);
        std::vector<Run> runs;
        for (const Zone& z : stretches) {
            std::int32_t start = z.begin;
            std::unordered_set<std::uint32_t> seen;
            for (std::int32_t at = z.begin; at <= z.end; at += 4) {
                const bool ends = at == z.end || (at != start && pointed.contains(at)) ||
                                  seen.contains(Word(static_cast<std::size_t>(at)));
                if (!ends) {
                    seen.insert(Word(static_cast<std::size_t>(at)));
                    continue;
                }
                const std::int32_t count = std::min<std::int32_t>((at - start) / 4, kMostEntries);
                if (count >= static_cast<std::int32_t>(kLeastGraphicsIds)) {
                    runs.push_back({RunKind::Addresses, start, count, 0, false, 0, std::nullopt});
                }
                start = at;
                seen.clear();
                if (at != z.end) seen.insert(Word(static_cast<std::size_t>(at)));
            }
        }
        return runs;
    }
};

}  // namespace

// The table of graphics ids: the longest run of addresses of graphics infos
// the game points at. The palette table: the run of palettes by tag that
// holds the most of those sprites' palette tags.
void FindOverworldTables(TableSearch& search, const RomScan& scan) {
    const OverworldScan scanner(scan);
    const std::vector<Zone> stretches = scanner.IdStretches();
    std::vector<Run> palettes = scanner.PaletteRuns(kLeastPalettes);
    const std::vector<std::vector<Hit>> hits = scanner.WordsInto({stretches, RunStarts(palettes)});
    std::vector<Run> ids = scanner.IdRuns(stretches, hits[0]);
    CountWords(ids, hits[0]);
    CountWords(palettes, hits[1]);
    const Choice idChoice = ChooseOne(Pointers(ids));
    if (!idChoice.chosen) return;
    if (idChoice.tiedWith) {
        NoteTie(search, "overworlds", *idChoice.chosen, *idChoice.tiedWith);
        return;
    }
    search.overworlds = Found(*idChoice.chosen);
    NoteFound(search, "overworlds", *idChoice.chosen);

    std::set<std::uint32_t> tags;
    for (std::int32_t k = 0; k < idChoice.chosen->count; ++k) {
        tags.insert(scanner.Info(scanner.Word(static_cast<std::size_t>(idChoice.chosen->offset + 4 * k))).paletteTag);
    }
    const std::span<const std::uint8_t> rom = scan.Rom();
    const auto covered = [&](const Run* r) {
        std::set<std::uint32_t> found;
        for (std::int32_t k = 0; k < r->count; ++k) {
            const std::uint32_t tag = Le16(rom.data() + r->offset + 8 * k + 4);
            if (tags.contains(tag)) found.insert(tag);
        }
        return found.size();
    };
    const Choice palChoice = ChooseBest(
        Pointers(palettes), [&](const Run* r) { return std::make_tuple(covered(r), r->pointers > 0, r->count); });
    if (!palChoice.chosen || covered(palChoice.chosen) == 0) return;
    if (palChoice.tiedWith) {
        NoteTie(search, "overworldpals", *palChoice.chosen, *palChoice.tiedWith);
        return;
    }
    search.overworldPals = Found(*palChoice.chosen);
    NoteFound(search, "overworldpals", *palChoice.chosen);
}

}  // namespace pelloran::finder
