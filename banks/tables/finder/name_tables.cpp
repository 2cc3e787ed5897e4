#include <algorithm>

#include "banks/tables/finder/finder_parts.h"
#include "banks/tables/finder/finder_scan.h"
#include "banks/tables/monster_names.h"
#include "codec/game_text.h"

namespace pelloran::finder {
namespace {

// Every game's names table begins with ten "?" (the entry of picture 0).
constexpr std::uint8_t kFirstEntry[kNameEntryBytes] = {0xAC, 0xAC, 0xAC, 0xAC, 0xAC,        0xAC,
                                                       0xAC, 0xAC, 0xAC, 0xAC, kGameTextEnd};
// A shorter run of names is some other table.
constexpr std::int32_t kLeastNames = 100;

// 1 to 10 characters, the first no space, then the end byte and zeros.
bool IsNameEntry(const std::uint8_t* entry) {
    const std::uint8_t* end = std::find(entry, entry + kNameEntryBytes, kGameTextEnd);
    if (end == entry || end == entry + kNameEntryBytes || entry[0] == 0) return false;
    if (!std::all_of(entry, end, [](std::uint8_t b) { return GameCharacter(b) != 0; })) return false;
    return std::all_of(end + 1, entry + kNameEntryBytes, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// The names table: entries of names from ten "?" on, up to the first that
// is no name or that a word of the game points at (another table starts
// there), found through the word that points at its start.
void FindNameTables(TableSearch& search, const RomScan& scan) {
    const std::span<const std::uint8_t> rom = scan.Rom();
    std::vector<Run> runs;
    for (auto at = rom.begin();
         (at = std::search(at, rom.end(), std::begin(kFirstEntry), std::end(kFirstEntry))) != rom.end();) {
        const std::size_t start = static_cast<std::size_t>(at - rom.begin());
        std::size_t count = 1;
        while (count < static_cast<std::size_t>(kMostEntries) && start + kNameEntryBytes * (count + 1) <= rom.size() &&
               IsNameEntry(rom.data() + start + kNameEntryBytes * count)) {
            ++count;
        }
        if (count >= static_cast<std::size_t>(kLeastNames) && start % 4 == 0) {
            runs.push_back({RunKind::Bytes, static_cast<std::int32_t>(start), static_cast<std::int32_t>(count), 0,
                            false, 0, std::nullopt});
        }
        at += static_cast<std::ptrdiff_t>(kNameEntryBytes * count);
    }
    if (runs.empty()) return;
    std::vector<Zone> inside;
    for (const Run& r : runs) {
        AddToZones(inside, static_cast<std::size_t>(r.offset) + kNameEntryBytes,
                   kNameEntryBytes * static_cast<std::size_t>(r.count - 1));
    }
    const std::vector<std::vector<Hit>> hits = scan.WordsInto({RunStarts(runs), inside});
    CountWords(runs, hits[0]);
    for (const Hit& hit : hits[1]) {
        for (Run& r : runs) {
            const std::int32_t from = hit.target - r.offset;
            if (from > 0 && from < r.count * kNameEntryBytes && from % kNameEntryBytes == 0) {
                r.count = from / kNameEntryBytes;
            }
        }
    }
    std::vector<const Run*> pointed;
    for (const Run& r : runs) {
        if (r.ref) pointed.push_back(&r);
    }
    const Choice choice = ChooseOne(pointed);
    if (!choice.chosen) return;
    if (choice.tiedWith) {
        NoteTie(search, "monsternames", *choice.chosen, *choice.tiedWith);
        return;
    }
    search.names = Found(*choice.chosen);
    NoteFound(search, "monsternames", *choice.chosen);
}

}  // namespace pelloran::finder
