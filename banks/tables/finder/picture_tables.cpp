#include <algorithm>
#include <initializer_list>

#include "banks/tables/bank_description.h"
#include "banks/tables/finder/finder_parts.h"
#include "banks/tables/finder/finder_scan.h"

namespace pelloran::finder {
namespace {

// Shiny palettes are tagged with their number plus this.
constexpr std::uint32_t kShinyTagBase = 500;

// A trainer back picture as its bank holds it (four frames of 64 x 64);
// kept uncompressed, the player's own have a fifth frame.
const BankDescription& TrainerBacks() { return BankOfTable(&RomRecord::trainerbackpics); }
const std::uint32_t kTrainerBackSize = PictureBytes(TrainerBacks());
const std::uint32_t kFiveFrameTrainerBackSize =
    kTrainerBackSize + kTrainerBackSize / static_cast<std::uint32_t>(TrainerBacks().height / TrainerBacks().width);

// Runs of the compressed picture and palette tables, and of the
// uncompressed trainer backs: entries of 8 bytes whose tags count up.
class PictureTableScan : public RomScan {
public:
    explicit PictureTableScan(const RomScan& scan) : RomScan(scan) {}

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
                for (std::size_t p = at;
                     p + 8 <= size && run.count < 0xFFFF && PictureEntry(p, static_cast<std::uint32_t>(run.count));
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
        for (std::size_t i = 0; i < runs.size(); ++i)
            addresses.emplace_back(static_cast<std::uint32_t>(runs[i].offset) + kRomAddressBase, i);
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
};

void NoteFound(TableSearch& search, TableRole role, const Run& run) { NoteFound(search, TableKey(role), run); }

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

std::optional<std::int32_t> SmallestCount(const TableSearch& search, std::initializer_list<TableRole> roles) {
    std::optional<std::int32_t> count;
    for (const TableRole role : roles) {
        if (const auto& t = search.Table(role)) count = count ? std::min(*count, t->count) : t->count;
    }
    return count;
}

}  // namespace

// The eight picture and palette tables and the uncompressed trainer backs,
// told apart by their tags, their lengths and how often the game points at them.
void FindPictureTables(TableSearch& search, const RomScan& scan) {
    const PictureTableScan scanner(scan);
    std::vector<Run> runs = scanner.Runs();
    scanner.CountPointers(runs);
    PictureTableScan::CutAtPointedStarts(runs);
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

    search.monsterCount = SmallestCount(search, {TableRole::MonsterPics, TableRole::MonsterBackPics,
                                                 TableRole::MonsterPals, TableRole::MonsterShinyPals});
    search.trainerCount = SmallestCount(search, {TableRole::TrainerPics, TableRole::TrainerPals});
    search.trainerBackCount = SmallestCount(search, {TableRole::TrainerBackPics, TableRole::TrainerBackPals});
    if (search.trainerBackRaw && search.trainerBackCount) {
        search.trainerBackCount = std::min(*search.trainerBackCount, search.trainerBackRaw->count);
    }
}

}  // namespace pelloran::finder
