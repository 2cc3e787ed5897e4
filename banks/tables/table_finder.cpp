/*
 * Searches a ROM for the tables of pictures, icons, names and overworld sprites, and writes what
 * it found as a section of the ROM database. FindTables checks and reads the cartridge header,
 * then runs each part over one shared scan; the parts leave their finds in the same TableSearch.
 * SectionText turns that result into text and searches nothing itself, so FindTables has to come
 * first.
 */
#include "banks/tables/table_finder.h"

#include <algorithm>

#include "banks/tables/finder/finder_parts.h"
#include "banks/tables/finder/finder_scan.h"

namespace pelloran {

namespace finder {

// FindTables runs the parts in this order on one search, so a part can see what those before it
// found. The array is static because the span returned must outlive the call.
std::span<const TablePart> TableParts() {
    static constexpr TablePart kParts[] = {FindPictureTables, FindIconTables, FindNameTables, FindOverworldTables};
    return kParts;
}

// Banks are told apart by the record member in their gfx field; a member that no bank uses gives
// the first bank.
const BankDescription& BankOfTable(std::int32_t RomRecord::*gfx) {
    for (const BankDescription& bank : BankDescriptions()) {
        if (bank.gfx == gfx) return bank;
    }
    return BankDescriptions().front();
}

// Multiplies before dividing, so depths below 8 bits keep their value: 64 x 64 at 4 bits is 2048
// bytes.
std::uint32_t PictureBytes(const BankDescription& bank) {
    return static_cast<std::uint32_t>(bank.width * bank.height * bank.bitsPerPixel / 8);
}

}  // namespace finder

namespace {
constexpr std::size_t kHeaderEnd = 0xC0;
}  // namespace

// The keys stand in the order of the roles' numbers, since the role is the index; a new role needs
// its key at the same place.
const char* IconTableKey(IconTableRole role) {
    static constexpr const char* kKeys[kIconTableRoles] = {"monstericons", "monstericonpalindices", "monstericonpals",
                                                           "monsterfootprints"};
    return kKeys[static_cast<std::size_t>(role)];
}

const char* TableKey(TableRole role) {
    static constexpr const char* kKeys[kTableRoles] = {"monsterpics",      "monsterbackpics", "monsterpals",
                                                       "monstershinypals", "trainerpics",     "trainerpals",
                                                       "trainerbackpics",  "trainerbackpals"};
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
        // Where char is signed, bytes above 0x7F are negative and fall to the first test; where it
        // is unsigned, the second catches them. A ] would also end the section's header early.
        if (c <= ' ' || c > '~' || (c >= 'a' && c <= 'z') || c == ';' || c == '\'' || c == ']' || c == '[') {
            search.status = TableSearch::Status::NotGbaRom;
            return search;
        }
    }
    std::string title(reinterpret_cast<const char*>(rom.data() + 0xA0), 12);
    while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.pop_back();
    // A line break or a control byte would break the section's line.
    for (char& c : title) {
        // Without the cast, bytes from 0x80 up would count as negative where char is signed and be
        // replaced too.
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    search.name = title;
    search.revision = rom[0xBC];
    // Only the first three characters are compared, so the fourth may be anything. SectionText
    // picks its back picture keys by this flag.
    search.uncompressedTrainerBacks =
        search.code.starts_with("BPE") || search.code.starts_with("BPR") || search.code.starts_with("BPG");

    const finder::RomScan scan(rom);
    for (const finder::TablePart part : finder::TableParts()) part(search, scan);

    const auto found = [](const auto& t) { return t.has_value(); };
    const bool any = search.trainerBackRaw.has_value() || search.names.has_value() ||
                     std::any_of(search.tables.begin(), search.tables.end(), found) ||
                     std::any_of(search.iconTables.begin(), search.iconTables.end(), found) ||
                     search.overworlds.has_value() || search.overworldPals.has_value();
    search.status = any ? TableSearch::Status::Found : TableSearch::Status::NothingFound;
    return search;
}

std::string DatabaseOffset(std::int32_t offset) {
    // Offsets from 0x8000 to 0xFFFF are written in decimal, so 0x9000 becomes 36864, and all
    // others by Hex.
    if (offset >= 0x8000 && offset <= 0xFFFF) return std::to_string(offset);
    return finder::Hex(offset);
}

// The code, name and revision are written in any case, the offsets only for what was found. Each
// line ends with eol, the last one too.
std::string SectionText(const TableSearch& search, std::string_view eol) {
    std::string text;
    const std::string end(eol);
    for (const std::string& note : search.notes) text += "; " + note + end;
    text += "[" + search.code + "]" + end;
    text += "name = " + search.name + end;
    text += "revision = " + std::to_string(search.revision) + end;
    auto table = [&](TableRole role) {
        if (const auto& t = search.Table(role))
            text += std::string(TableKey(role)) + " = " + DatabaseOffset(t->offset) + end;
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
    // With uncompressed back pictures the key is set to -1 even when no raw table was found, and
    // the raw offset has a key of its own.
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
    const auto overworld = [&](const char* key, const char* countKey, const std::optional<FoundTable>& t) {
        if (!t) return;
        text += std::string(key) + " = " + DatabaseOffset(t->offset) + end;
        count(countKey, t->count);
    };
    overworld("overworlds", "overworldcount", search.overworlds);
    overworld("overworldpals", "overworldpalcount", search.overworldPals);
    // The places of the words that point at the tables, under the table's key with ref added, such
    // as monsterpicsref. A table found without such a word has only its offset.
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
    // The names are found through their word, which is what the key gives.
    if (search.names && search.names->ref) {
        // ReadPictureNames follows this word to the table, so a table found without one is left
        // out, its count too.
        text += "monsternames = " + DatabaseOffset(*search.names->ref) + end;
        text += "monsternamescount = " + std::to_string(search.names->count) + end;
    }
    if (search.overworlds && search.overworlds->ref)
        text += "overworldsref = " + DatabaseOffset(*search.overworlds->ref) + end;
    if (search.overworldPals && search.overworldPals->ref) {
        text += "overworldpalsref = " + DatabaseOffset(*search.overworldPals->ref) + end;
    }
    return text;
}

}  // namespace pelloran
