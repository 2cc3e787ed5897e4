#include <algorithm>
#include <limits>
#include <tuple>

#include "banks/tables/bank_description.h"
#include "banks/tables/finder/finder_parts.h"
#include "banks/tables/finder/finder_scan.h"

namespace pelloran::finder {
namespace {

// An icon and a footprint as their banks hold them (0x400 bytes of 4-bit
// tiles, 32 bytes of 1-bit tiles); an icon palette holds the 16 colours of
// 16 bits of an icon's depth.
const std::uint32_t kIconBytes = PictureBytes(BankOfTable(&RomRecord::monstericons));
const std::uint32_t kFootprintBytes = PictureBytes(BankOfTable(&RomRecord::monsterfootprints));
// The icon palettes (every icon's palette number is 0, 1 or 2); a shorter
// run of palette entries is some other table.
constexpr std::int32_t kIconPalettes = 3;
constexpr std::uint8_t kHighestPaletteNumber = 2;
// A table of footprints holds at least this many entries beside their
// Pokemon's icons; fewer are chance.
constexpr std::int32_t kLeastBeside = 32;
// Each Pokemon's graphics lie together, its footprint right after its icon:
// a footprint table's entries lie among the icons, within this of one.
constexpr std::int64_t kGraphicsMargin = 0x4000;

// The runs and places the icon and footprint tables may lie at.
class IconTableScan : public RomScan {
public:
    explicit IconTableScan(const RomScan& scan) : RomScan(scan) {}

    // Where a table of n icon addresses may begin: n words in a row, each
    // the address of 0x400 bytes inside the ROM.
    std::vector<Zone> IconStarts(std::int32_t n) const {
        std::vector<Zone> zones;
        if (n < 2) return zones;
        const auto count = static_cast<std::size_t>(n);
        const auto icon = [&](std::size_t j) {
            return MaybeRomAddress(rom_.data() + 4 * j) && Holds(Word(4 * j), kIconBytes);
        };
        ForEachStretch(rom_.size() / 4, count, icon, [&](std::size_t begin, std::size_t end) {
            AddToZones(zones, 4 * begin, 4 * (end - count) + 1 - 4 * begin);
        });
        return zones;
    }

    // Whether n icon addresses start at offset.
    bool IconTableAt(std::int64_t offset, std::int32_t n) const {
        if (offset < 0 || offset % 4 != 0 || offset + 4 * std::int64_t{n} > static_cast<std::int64_t>(rom_.size())) {
            return false;
        }
        for (std::int64_t k = 0; k < n; ++k) {
            const auto at = static_cast<std::size_t>(offset + 4 * k);
            if (!MaybeRomAddress(rom_.data() + at) || !Holds(Word(at), kIconBytes)) return false;
        }
        return true;
    }

    // Whether n icon palette numbers (0 to 2, not all 0) start at offset.
    bool PaletteNumbersAt(std::int64_t offset, std::int32_t n) const {
        if (offset < 0 || offset + n > static_cast<std::int64_t>(rom_.size())) return false;
        const auto first = rom_.begin() + offset;
        return std::all_of(first, first + n, [](std::uint8_t b) { return b <= kHighestPaletteNumber; }) &&
               std::any_of(first, first + n, [](std::uint8_t b) { return b != 0; });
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

    // Stretches of at least kLeastBeside words in a row, each the address of
    // 32 bytes inside the ROM: where a footprint table may lie.
    std::vector<Zone> FootprintStretches() const {
        std::vector<Zone> zones;
        const auto footprint = [&](std::size_t j) {
            return MaybeRomAddress(rom_.data() + 4 * j) && Holds(Word(4 * j), kFootprintBytes);
        };
        ForEachStretch(rom_.size() / 4, static_cast<std::size_t>(kLeastBeside), footprint,
                       [&](std::size_t begin, std::size_t end) { AddToZones(zones, 4 * begin, 4 * (end - begin)); });
        return zones;
    }

    // The places in those stretches a footprint table may begin: a footprint
    // lies right after its Pokemon's icon, so a word holding icon k's address
    // + 0x400 at entry k of a table votes for that table's start. Those with
    // enough votes, in order.
    std::vector<Run> FootprintTables(const std::vector<Zone>& stretches, std::span<const std::uint32_t> icons) const {
        // Each address a footprint beside an icon has, and the entries whose icon it follows.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> beside;
        for (std::size_t k = 0; k < icons.size(); ++k) {
            beside.emplace_back(icons[k] + kIconBytes, static_cast<std::uint32_t>(k));
        }
        std::sort(beside.begin(), beside.end());
        std::vector<Run> tables;
        if (beside.empty()) return tables;
        const std::uint32_t low = beside.front().first, high = beside.back().first;
        for (const Zone& z : stretches) {
            std::vector<std::int32_t> votes;  // the start each word votes for
            for (std::int32_t at = z.begin; at < z.end; at += 4) {
                const std::uint32_t word = Word(static_cast<std::size_t>(at));
                if (word - low > high - low) continue;
                auto it = std::lower_bound(beside.begin(), beside.end(), std::pair{word, 0u});
                for (; it != beside.end() && it->first == word; ++it) {
                    const std::int64_t start = at - 4 * std::int64_t{it->second};
                    if (start >= z.begin) votes.push_back(static_cast<std::int32_t>(start));
                }
            }
            std::sort(votes.begin(), votes.end());
            for (std::size_t i = 0; i < votes.size();) {
                std::size_t j = i;
                while (j < votes.size() && votes[j] == votes[i]) ++j;
                if (j - i >= static_cast<std::size_t>(kLeastBeside)) {
                    tables.push_back({RunKind::Addresses, votes[i], 0, 0, false, 0, std::nullopt});
                }
                i = j;
            }
        }
        return tables;
    }

    // Entries of a footprint table from offset on: addresses of 32 bytes
    // among the icons' (lowest and highest), up to the first that is not or
    // that reaches one of stops.
    std::int32_t FootprintCount(std::int64_t offset, std::int64_t lowest, std::int64_t highest,
                                std::span<const std::int32_t> stops) const {
        std::int64_t end = static_cast<std::int64_t>(rom_.size());
        for (const std::int32_t stop : stops) {
            if (stop > offset) end = std::min<std::int64_t>(end, stop);
        }
        std::int32_t count = 0;
        for (std::int64_t at = offset; at + 4 <= end && count < kMostEntries; at += 4, ++count) {
            const std::uint32_t word = Word(static_cast<std::size_t>(at));
            if (!MaybeRomAddress(rom_.data() + at) || !Holds(word, kFootprintBytes)) break;
            const std::int64_t place = OffsetOf(word);
            if (place < lowest - kGraphicsMargin || place > highest + kGraphicsMargin) break;
        }
        return count;
    }
};

void Take(TableSearch& search, IconTableRole role, const Choice& choice) {
    if (!choice.chosen) return;
    if (choice.tiedWith) {
        NoteTie(search, IconTableKey(role), *choice.chosen, *choice.tiedWith);
        return;
    }
    search.iconTables[static_cast<std::size_t>(role)] = Found(*choice.chosen);
    NoteFound(search, IconTableKey(role), *choice.chosen);
}

// How much of the games' layout follows an icon table at offset: its palette
// numbers right after it, and after them (at the next multiple of 4) the
// icon palettes.
int TablesAfter(const IconTableScan& scanner, const std::vector<Run>& palettes, std::int64_t offset, std::int32_t n) {
    const std::int64_t numbers = offset + 4 * std::int64_t{n};
    if (!scanner.PaletteNumbersAt(numbers, n)) return 0;
    const std::int64_t after = (numbers + n + 3) & ~std::int64_t{3};
    const bool paletteTable =
        std::any_of(palettes.begin(), palettes.end(), [after](const Run& r) { return r.offset == after; });
    return paletteTable ? 2 : 1;
}

// The icon table, and beside it the palette numbers and palettes.
void FindIconTablesBeside(TableSearch& search, const IconTableScan& scanner,
                          const std::vector<std::vector<Zone>>& zones, const std::vector<std::vector<Hit>>& hits,
                          const std::vector<Run>& palettes, std::int32_t n) {
    const std::span<const std::uint8_t> rom = scanner.Rom();
    std::vector<Run> icons = PointedPlaces(hits[0], RunKind::Addresses, n);
    std::erase_if(icons, [](const Run& r) { return r.offset % 4 != 0; });
    // Where the palette tables say an icon table lies, the three following
    // each other, though no word of the game points at it.
    for (const Run& p : palettes) {
        const std::int64_t start = (std::int64_t{p.offset} - 5 * std::int64_t{n}) & ~std::int64_t{3};
        if (start < 0 || !scanner.IconTableAt(start, n) || TablesAfter(scanner, palettes, start, n) != 2) continue;
        if (std::none_of(icons.begin(), icons.end(), [start](const Run& r) { return r.offset == start; })) {
            icons.push_back({RunKind::Addresses, static_cast<std::int32_t>(start), n, 0, false, 0, std::nullopt});
        }
    }
    // One the game points at, then one with the palette numbers and palettes
    // after it as the games keep them, then the one pointed at more.
    Take(search, IconTableRole::Icons, ChooseBest(Pointers(icons), [&](const Run* r) {
             return std::make_tuple(r->pointers > 0, TablesAfter(scanner, palettes, r->offset, n), r->pointers);
         }));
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

// The footprints, beside the icons the icon table leads to: the table whose
// entries most often lead right after their icons, the one the game points
// at over an old copy; counted up to the first entry that leads outside the
// Pokemon's graphics or to where another table found begins.
void FindFootprints(TableSearch& search, const IconTableScan& scanner, const std::vector<Zone>& stretches,
                    const std::vector<Hit>& hits, std::int32_t n) {
    const std::optional<FoundTable>& iconTable = search.IconTable(IconTableRole::Icons);
    if (!iconTable) return;
    std::vector<std::uint32_t> icons;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max(), highest = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        icons.push_back(scanner.Word(static_cast<std::size_t>(iconTable->offset) + 4 * static_cast<std::size_t>(k)));
        lowest = std::min(lowest, OffsetOf(icons.back()));
        highest = std::max(highest, OffsetOf(icons.back()) + static_cast<std::int64_t>(kIconBytes));
    }
    std::vector<Run> footprints = scanner.FootprintTables(stretches, icons);
    if (footprints.empty()) return;
    std::vector<std::int32_t> stops;
    for (const auto& t : search.tables) {
        if (t) stops.push_back(t->offset);
    }
    for (const auto& t : search.iconTables) {
        if (t) stops.push_back(t->offset);
    }
    if (search.trainerBackRaw) stops.push_back(search.trainerBackRaw->offset);
    for (Run& r : footprints) r.count = scanner.FootprintCount(r.offset, lowest, highest, stops);
    std::erase_if(footprints, [](const Run& r) { return r.count < kLeastBeside; });
    CountWords(footprints, hits);
    Take(search, IconTableRole::Footprints, ChooseOne(Pointers(footprints)));
}

}  // namespace

// The icons, their palette numbers and palettes, and the footprints. The
// icon table has an entry per Pokemon picture; the other two icon tables
// are looked for beside it, the nearest the game points at, or the ones
// right after it; the footprints beside the icons.
void FindIconTables(TableSearch& search, const RomScan& scan) {
    const IconTableScan scanner(scan);
    const std::int32_t n = search.monsterCount.value_or(kMonsterCount);
    std::vector<Run> palettes = scanner.PaletteRuns(static_cast<std::size_t>(kIconPalettes));
    const std::vector<std::vector<Zone>> zones = {scanner.IconStarts(n), scanner.PaletteNumberStarts(n),
                                                  RunStarts(palettes), scanner.FootprintStretches()};
    const std::vector<std::vector<Hit>> hits = scanner.WordsInto(zones);
    CountWords(palettes, hits[2]);
    FindIconTablesBeside(search, scanner, zones, hits, palettes, n);
    FindFootprints(search, scanner, zones[3], hits[3], n);
}

}  // namespace pelloran::finder
