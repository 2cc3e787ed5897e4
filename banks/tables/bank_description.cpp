/*
 * Holds one fixed row for each of the seven banks and answers questions about them. A row names
 * the record's fields by member pointers and its picture count by a function, so the same row can
 * be applied to whichever RomRecord is at hand. DescribeBank turns a bank's text into its row, and
 * MissingBankKey applies that row to a record to tell what the record lacks. The rows are
 * constants, so the pointers and spans given out stay good for the whole run.
 */
#include "banks/tables/bank_description.h"

#include <array>

#include "common/strings.h"

namespace pelloran {
namespace {

// The address of a count function also marks its bank: MissingBankKey compares bank.count with
// FootprintCount and OverworldCount to choose its extra checks. A row of theirs that is given
// another function loses those checks.
std::int32_t TrainerCount(const RomRecord& r) { return r.trainerpiccount; }
std::int32_t MonsterCount(const RomRecord& r) { return r.monsterpiccount; }
std::int32_t TrainerBackCount(const RomRecord& r) { return r.trainerbackpiccount; }
std::int32_t FootprintCount(const RomRecord& r) { return r.monsterfootprintcount; }
std::int32_t OverworldCount(const RomRecord& r) { return r.overworldcount; }

using R = RomRecord;

// clang-format off
constexpr std::array<BankDescription, 7> kBanks = {{
    // number prefix            w   h    bpp entry storage                    fixed  colours
    {"0", "pics\\trainer-", 64, 64,  4, 8, PictureStorage::Compressed, 0,     ColourSource::OwnPalette,
     &R::trainerpics, &R::trainerpicsref, &R::trainerpals, &R::trainerpalsref, nullptr, nullptr,
     TrainerCount, msg::NoTrainerPics, msg::FirstBankName + 0},
    {"1", "pics\\pkmn-",    64, 64,  4, 8, PictureStorage::Compressed, 0,     ColourSource::OwnPalette,
     &R::monsterpics, &R::monsterpicsref, &R::monsterpals, &R::monsterpalsref, nullptr, nullptr,
     MonsterCount, msg::NoMonsterPics, msg::FirstBankName + 1},
    {"2", "pics\\tback-",   64, 256, 4, 8, PictureStorage::Compressed, 0,     ColourSource::OwnPalette,
     &R::trainerbackpics, &R::trainerbackpicsref, &R::trainerbackpals, &R::trainerbackpalsref, nullptr, nullptr,
     TrainerBackCount, msg::NoTrainerBackPics, msg::FirstBankName + 2},
    {"3", "pics\\pback-",   64, 64,  4, 8, PictureStorage::Compressed, 0,     ColourSource::OwnPalette,
     &R::monsterbackpics, &R::monsterbackpicsref, &R::monstershinypals, &R::monstershinypalsref, nullptr, nullptr,
     MonsterCount, msg::NoMonsterBackPics, msg::FirstBankName + 3},
    {"4", "pics\\icon-",    32, 64,  4, 4, PictureStorage::Fixed,      0x400, ColourSource::SharedPalette,
     &R::monstericons, &R::monstericonsref, &R::monstericonpals, &R::monstericonpalsref,
     &R::monstericonpalindices, &R::monstericonpalindicesref, MonsterCount, msg::NoMonsterIcons, msg::FirstBankName + 4},
    {"5", "pics\\foot-",    16, 16,  1, 4, PictureStorage::Fixed,      32,    ColourSource::TwoColours,
     &R::monsterfootprints, &R::monsterfootprintsref, nullptr, nullptr, nullptr, nullptr,
     FootprintCount, msg::NoMonsterFootprints, msg::FirstBankName + 5},
    // Each sprite's size is its graphics info's; the row's is a 16 x 32 person.
    {"6", "pics\\ow-",      16, 32,  4, 4, PictureStorage::Frames,     0,     ColourSource::TaggedPalette,
     &R::overworlds, &R::overworldsref, &R::overworldpals, &R::overworldpalsref, nullptr, nullptr,
     OverworldCount, msg::NoOverworlds, msg::OverworldsBankName},
}};
// clang-format on

}  // namespace

std::span<const BankDescription> BankDescriptions() { return kBanks; }

// The text must match exactly, so "01" or " 1" gives null just as "7" does. The result points into
// kBanks and is not the caller's to free.
const BankDescription* DescribeBank(std::string_view bank) {
    for (const BankDescription& d : kBanks) {
        if (d.number == bank) return &d;
    }
    return nullptr;
}

std::string_view MissingBankKey(const BankDescription& bank, const RomRecord& record) {
    // The names as the database file writes them.
    const struct {
        std::int32_t RomRecord::*key;
        std::string_view name;
    } keys[] = {
        {&R::monstericons, "monstericons"},       {&R::monstericonpalindices, "monstericonpalindices"},
        {&R::monstericonpals, "monstericonpals"}, {&R::monsterfootprints, "monsterfootprints"},
        {&R::overworlds, "overworlds"},           {&R::overworldpals, "overworldpals"},
    };
    // The order decides which key is reported when several are absent: without
    // monstericonpalindices and monstericonpals, bank "4" reports the first of these.
    for (std::int32_t RomRecord::*key : {bank.gfx, bank.palIndex, bank.pal}) {
        // The null test has to come first, since a null member pointer must not be applied to a
        // record; bank "5" has null for both palIndex and pal. Only 0 counts as left out, so a
        // negative value passes.
        if (key == nullptr || record.*key != 0) continue;
        for (const auto& k : keys) {
            if (k.key == key) return k.name;
        }
        // The names above cover banks "4" to "6" only. Bank "0" with trainerpics at 0 ends here,
        // and the "?" keeps the result from being empty, which would mean that no key is missing.
        return "?";
    }
    if (bank.count == FootprintCount && record.monsterfootprintcount <= 0) return "monsterfootprintcount";
    if (bank.count == OverworldCount && record.overworldcount <= 0) return "overworldcount";
    // The row has no field for the palette count, so it is read from the record directly. Unlike
    // the addresses, counts are missing when negative too.
    if (bank.count == OverworldCount && record.overworldpalcount <= 0) return "overworldpalcount";
    return {};
}

std::int32_t SharedPaletteCount(const RomRecord& record) {
    // A negative count falls back to 3 as well: 0 and -1 give 3, while 6 stays 6.
    return record.monstericonpalcount > 0 ? record.monstericonpalcount : 3;
}

}  // namespace pelloran
