#include <algorithm>
#include <unordered_set>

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
const std::uint32_t kIconPaletteBytes = 2u << BankOfTable(&RomRecord::monstericons).bitsPerPixel;
// The icon palettes (every icon's palette number is 0, 1 or 2); a shorter
// run of palette entries is some other table.
constexpr std::int32_t kIconPalettes = 3;
constexpr std::uint8_t kHighestPaletteNumber = 2;
// Every game has 413 footprints; a shorter run of such addresses is some
// other table.
constexpr std::int32_t kLeastFootprints = 64;

// The runs and places the icon and footprint tables may lie at.
class IconTableScan : public RomScan {
public:
    explicit IconTableScan(const RomScan& scan) : RomScan(scan) {}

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

}  // namespace

// The icons, their palette numbers and palettes, and the footprints. The
// icon table has an entry per Pokemon picture; the other two icon tables
// are looked for beside it, the nearest the game points at, or the one
// right after it.
void FindIconTables(TableSearch& search, const RomScan& scan) {
    const IconTableScan scanner(scan);
    const std::span<const std::uint8_t> rom = scan.Rom();
    const std::int32_t n = search.monsterCount.value_or(kMonsterCount);
    std::vector<Run> palettes = scanner.PaletteRuns(kIconPalettes);
    std::vector<Run> footprints = scanner.FootprintRuns();
    const std::vector<std::vector<Zone>> zones = {scanner.IconStarts(n), scanner.PaletteNumberStarts(n),
                                                  RunStarts(palettes), RunStarts(footprints)};
    const std::vector<std::vector<Hit>> hits = scanner.WordsInto(zones);
    CountWords(palettes, hits[2]);
    CountWords(footprints, hits[3]);
    FindIconTablesBeside(search, zones, hits, palettes, n, rom);
    Take(search, IconTableRole::Footprints, ChooseOne(Pointers(footprints)));
}

}  // namespace pelloran::finder
