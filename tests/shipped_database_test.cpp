// The pokeroms.ini that ships with the program: every release it lists is
// found for its own game code and revision and gives the measured tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "banks/rom/rom_access.h"
#include "banks/tables/monster_names.h"
#include "romdb/rom_database.h"
#include "romdb/trace.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

#ifndef PELLORAN_SHIPPED_DATABASE
#error "PELLORAN_SHIPPED_DATABASE must name resources/pokeroms.ini"
#endif

namespace pelloran {
namespace {

using testing::SyntheticRom;
using testing::TempDir;

// Loads the shipped pokeroms.ini through the program's own loader and compares its records with
// tables of offsets written out here. Each test gets a freshly loaded database, along with the
// messages and trace lines the load produced. Lookup writes a tiny ROM with a given game code and
// revision, reads its header back and returns the record index, or -1 when no record fits. The
// tests then compare the record's fields, and what bank selection and the names reader make of
// them.
class Sink : public MessageSink {
public:
    // Keeps the text for the load test and answers Ok at once, so a message cannot stall the run.
    // The style and the last argument are ignored.
    MessageAnswer ShowMessage(const std::string& text, MessageStyle, const std::string&) override {
        shown.push_back(text);
        return MessageAnswer::Ok;
    }
    std::vector<std::string> shown;
};

// A trainerbackpics of -1 means the release has no compressed trainer backs; trainerbackrawpics
// then holds the table used for bank 2.
struct Release {
    const char* code;
    std::uint8_t revision;
    const char* name;
    std::int32_t monsterpics, monsterbackpics, monsterpals, monstershinypals, monsterpiccount;
    std::int32_t trainerpics, trainerpals, trainerpiccount;
    std::int32_t trainerbackpics, trainerbackpals, trainerbackpiccount;
    // The zero default is itself an expected value: for Ruby and Sapphire the record's
    // trainerbackrawpics must be 0.
    std::int32_t trainerbackrawpics = 0;  // the uncompressed trainer backs of Emerald, Fire Red and Leaf Green
};

// The measured offsets of the US releases.
const Release kReleases[] = {
    {"AXVE", 0, "Ruby (US)", 0x1E8354, 0x1E97F4, 0x1EA5B4, 0x1EB374, 440, 0x1EC53C, 0x1EC7D4, 83, 0x1ECAE4,
     0x1ECAFC, 3},
    {"AXVE", 1, "Ruby (US) 1.1, 1.2", 0x1E836C, 0x1E980C, 0x1EA5CC, 0x1EB38C, 440, 0x1EC554, 0x1EC7EC, 83,
     0x1ECAFC, 0x1ECB14, 3},
    {"AXVE", 2, "Ruby (US) 1.1, 1.2", 0x1E836C, 0x1E980C, 0x1EA5CC, 0x1EB38C, 440, 0x1EC554, 0x1EC7EC, 83,
     0x1ECAFC, 0x1ECB14, 3},
    {"AXPE", 0, "Sapphire (US)", 0x1E82E4, 0x1E9784, 0x1EA544, 0x1EB304, 440, 0x1EC4CC, 0x1EC764, 83, 0x1ECA74,
     0x1ECA8C, 3},
    {"AXPE", 1, "Sapphire (US) 1.1, 1.2", 0x1E82FC, 0x1E979C, 0x1EA55C, 0x1EB31C, 440, 0x1EC4E4, 0x1EC77C, 83,
     0x1ECA8C, 0x1ECAA4, 3},
    {"AXPE", 2, "Sapphire (US) 1.1, 1.2", 0x1E82FC, 0x1E979C, 0x1EA55C, 0x1EB31C, 440, 0x1EC4E4, 0x1EC77C, 83,
     0x1ECA8C, 0x1ECAA4, 3},
    {"BPEE", 0, "Emerald (US)", 0x30A18C, 0x3028B8, 0x303678, 0x304438, 440, 0x305654, 0x30593C, 93, -1,
     0x305D8C, 8, 0x305D4C},
    {"BPRE", 0, "Fire Red (US)", 0x2350AC, 0x23654C, 0x23730C, 0x2380CC, 440, 0x23957C, 0x239A1C, 148, -1,
     0x239FD4, 6, 0x239FA4},
    {"BPRE", 1, "Fire Red (US) 1.1", 0x23511C, 0x2365BC, 0x23737C, 0x23813C, 440, 0x2395EC, 0x239A8C, 148, -1,
     0x23A044, 6, 0x23A014},
    {"BPGE", 0, "Leaf Green (US)", 0x235088, 0x236528, 0x2372E8, 0x2380A8, 440, 0x239558, 0x2399F8, 148, -1,
     0x239FB0, 6, 0x239F80},
    {"BPGE", 1, "Leaf Green (US) 1.1", 0x2350F8, 0x236598, 0x237358, 0x238118, 440, 0x2395C8, 0x239A68, 148, -1,
     0x23A020, 6, 0x239FF0},
};

// The words of each release's code that hold the icon and footprint tables'
// addresses, so that tables a hack moved are followed; in the order of
// kReleases (1.2 inherits 1.1's).
struct IconWords {
    std::int32_t icons, indices, palettes, footprints;
};
const IconWords kIconWords[] = {
    {0x99AA0, 0x99BB0, 0x9D53C, 0x917C8}, {0x99AC0, 0x99BD0, 0x9D55C, 0x917E8}, {0x99AC0, 0x99BD0, 0x9D55C, 0x917E8},
    {0x99AA0, 0x99BB0, 0x9D53C, 0x917C8}, {0x99AC0, 0x99BD0, 0x9D55C, 0x917E8}, {0x99AC0, 0x99BD0, 0x9D55C, 0x917E8},
    {0xD3048, 0xCC2E4, 0xD2F24, 0xC0DBC}, {0x97050, 0x91394, 0x9709C, 0x105E14}, {0x97064, 0x913A8, 0x970B0, 0x105E8C},
    {0x97024, 0x91368, 0x97070, 0x105DEC}, {0x97038, 0x9137C, 0x97084, 0x105E64},
};
// Both arrays are walked with one index, so a release added to just one of them stops the build
// instead of pairing wrong rows or reading past the end.
static_assert(std::size(kIconWords) == std::size(kReleases));

// Names the release in failure messages, for example "AXVE revision 3", or "BPEE revision none"
// for a file too short to hold one.
std::string Label(const std::string& code, std::optional<std::uint8_t> revision) {
    return code + " revision " + (revision ? std::to_string(*revision) : "none");
}

class ShippedDatabaseTest : public ::testing::Test {
protected:
    // The watcher is set only around the load, so traces holds the loader's lines and nothing from
    // later lookups. It captures this fixture and is therefore removed before SetUp ends. Each
    // line arrives as a view and is copied into a string to outlive the call.
    void SetUp() override {
        SetTraceWatcher([this](std::string_view line) { traces.emplace_back(line); });
        database = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, sink);
        SetTraceWatcher(nullptr);
    }

    // The record the program takes for a ROM with this header, read from a file.
    std::int16_t Lookup(const std::string& code, std::optional<std::uint8_t> revision) {
        // The revision is the header byte at 0xBC. A file of exactly 0xBC bytes ends at 0xBB, just
        // before it, which is how a ROM without a revision is made; 0x100 bytes leave room for it.
        SyntheticRom rom(revision ? 0x100 : 0xBC, code);
        if (revision) rom.bytes()[0xBC] = *revision;
        rom.WriteTo(dir / "rom.gba");
        const GameCodeRead read = ReadGameCode(dir / "rom.gba");
        // These checks do not stop the helper, since gtest's fatal ASSERT forms need a function
        // returning void. They show that the header was read as intended, so a wrong index can be
        // put down to the search.
        EXPECT_EQ(read.code, code);
        EXPECT_EQ(read.revision, revision);
        return FindRomRecord(database, read);
    }

    TempDir dir;
    Sink sink;
    std::vector<std::string> traces;
    RomDatabase database;
};

TEST_F(ShippedDatabaseTest, LoadsWithoutAMessageOrAnUnknownKeyword) {
    EXPECT_EQ(sink.shown, std::vector<std::string>{});
    EXPECT_EQ(database.SourceFile(), PELLORAN_SHIPPED_DATABASE);
    // Ties the file to kReleases: a section added to pokeroms.ini needs its row there, and in
    // kIconWords too. Revisions 1 and 2 of Ruby and Sapphire share a name but count as separate
    // records.
    EXPECT_EQ(database.RomCount(), static_cast<std::int32_t>(std::size(kReleases)));
    ASSERT_FALSE(traces.empty());  // the loader did read lines
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // "starts with" test; the words further along in a line do not count.
    for (const std::string& line : traces) EXPECT_NE(line.rfind("Unknown keyword", 0), 0u) << line;
}

TEST_F(ShippedDatabaseTest, EveryReleaseGetsItsOwnTables) {
    for (std::size_t i = 0; i < std::size(kReleases); ++i) {
        const Release& r = kReleases[i];
        const std::string label = Label(r.code, r.revision);
        const std::int16_t index = Lookup(r.code, r.revision);
        // Valid indices start at 1 and a failed lookup gives -1, so the test stops here before
        // Record is called with an unusable index.
        ASSERT_GE(index, 1) << label;
        const RomRecord& record = database.Record(index);
        EXPECT_EQ(record.code, r.code) << label;
        EXPECT_EQ(record.revision, r.revision) << label;
        EXPECT_EQ(record.name, r.name) << label;
        EXPECT_EQ(record.trainerbackpics, r.trainerbackpics) << label;
        EXPECT_EQ(record.trainerbackrawpics, r.trainerbackrawpics) << label;
        EXPECT_EQ(record.monstericonsref, kIconWords[i].icons) << label;
        EXPECT_EQ(record.monstericonpalindicesref, kIconWords[i].indices) << label;
        EXPECT_EQ(record.monstericonpalsref, kIconWords[i].palettes) << label;
        EXPECT_EQ(record.monsterfootprintsref, kIconWords[i].footprints) << label;
        // Decides which table bank 2 should use. Emerald has -1, so its graphics are expected at
        // 0x305D4C as Uncompressed; Ruby revision 0 has 0x1ECAE4, expected as Compressed.
        const bool raw = r.trainerbackpics == -1;

        // What SelectBankTables should return for each bank argument. Bank 1 is 128 rows high for
        // Emerald and 64 for the others. Bank 3 pairs the back pictures with the shiny palettes
        // and has no count of its own, so it uses monsterpiccount.
        struct Bank {
            const char* bank;
            std::int32_t gfx, pal, count;
            std::int16_t height;
            PictureStorage storage = PictureStorage::Compressed;
        } banks[] = {
            {"0", r.trainerpics, r.trainerpals, r.trainerpiccount, 64},
            {"1", r.monsterpics, r.monsterpals, r.monsterpiccount,
             static_cast<std::int16_t>(std::string(r.code) == "BPEE" ? 128 : 64)},
            {"2", raw ? r.trainerbackrawpics : r.trainerbackpics, r.trainerbackpals, r.trainerbackpiccount, 256,
             raw ? PictureStorage::Uncompressed : PictureStorage::Compressed},
            {"3", r.monsterbackpics, r.monstershinypals, r.monsterpiccount, 64},
        };
        for (const Bank& b : banks) {
            const BankSelection s = SelectBankTables(record, b.bank);
            const std::string where = label + " bank " + b.bank;
            EXPECT_EQ(s.tables.GfxTable, b.gfx) << where;
            EXPECT_EQ(s.tables.PalTable, b.pal) << where;
            EXPECT_EQ(s.tables.PicCount, b.count) << where;
            EXPECT_EQ(s.tables.BmpHeight, b.height) << where;
            EXPECT_EQ(s.tables.Storage, b.storage) << where;
            // Zero means the bank was accepted. Trainer backs stored uncompressed must be accepted
            // as well, as long as the record gives their table.
            EXPECT_EQ(s.refusal, 0) << where;
        }
    }
}

// The word each release's monsternames names leads to its names table of
// 412 entries, measured on the releases: a ROM holding that word reads its
// names there.
TEST_F(ShippedDatabaseTest, EveryReleaseFindsItsNamesThroughItsWord) {
    // word is the file offset of a pointer in the release's code, and table is the offset that
    // pointer leads to. The database stores only the word, so the table has to be found by reading
    // the ROM.
    const struct {
        const char* code;
        std::uint8_t revision;
        std::int32_t word, table;
    } releases[] = {
        {"AXVE", 0, 0x3DDBC, 0x1F716C}, {"AXVE", 1, 0x3DDBC, 0x1F7184}, {"AXVE", 2, 0x3DDBC, 0x1F7184},
        {"AXPE", 0, 0x3DDBC, 0x1F70FC}, {"AXPE", 1, 0x3DDBC, 0x1F7114}, {"AXPE", 2, 0x3DDBC, 0x1F7114},
        {"BPEE", 0, 0x1644C, 0x3185C8}, {"BPRE", 0, 0x11450, 0x245EE0}, {"BPRE", 1, 0x11464, 0x245F50},
        {"BPGE", 0, 0x11450, 0x245EBC}, {"BPGE", 1, 0x11464, 0x245F2C},
    };
    for (const auto& r : releases) {
        const std::string label = Label(r.code, r.revision);
        const std::int16_t index = Lookup(r.code, r.revision);
        ASSERT_GE(index, 1) << label;
        const RomRecord& record = database.Record(index);
        EXPECT_EQ(record.monsternames, r.word) << label;
        EXPECT_EQ(record.monsternamescount, 412) << label;
        // The buffer ends exactly where the table does: 412 entries of 11 bytes, or 4532 bytes
        // after its start. In each row the word lies below the table, so writing it stays inside
        // the buffer.
        std::vector<std::uint8_t> rom(static_cast<std::size_t>(r.table) + 412 * 11, 0);
        const std::uint32_t address = 0x08000000u + static_cast<std::uint32_t>(r.table);
        // Stores the address least significant byte first, as the GBA reads it. For table 0x1F716C
        // the address is 0x081F716C, written as 6C 71 1F 08.
        for (std::size_t k = 0; k < 4; ++k)
            rom[static_cast<std::size_t>(r.word) + k] = static_cast<std::uint8_t>(address >> (8 * k));
        // Entry 25 starts 275 bytes into the table. Using an entry other than the first also
        // checks the 11-byte step, since a different entry length would look for the name
        // elsewhere.
        rom[static_cast<std::size_t>(r.table) + 25 * 11] = 0xBB;  // "A"
        // Ends the name after one letter; the zeros filling the rest of the entry must not show up
        // in the result.
        rom[static_cast<std::size_t>(r.table) + 25 * 11 + 1] = 0xFF;
        const std::optional<PictureNames> names =
            ReadPictureNames(record, RomBytes(std::span<const std::uint8_t>(rom)));
        // Fatal because names is dereferenced below; an empty result means no table could be read
        // through the word.
        ASSERT_TRUE(names) << label;
        EXPECT_EQ(names->table, r.table) << label;
        EXPECT_EQ(names->count, 412) << label;
        EXPECT_EQ(names->names.at(25), "A") << label;
    }
}

// The overworld sprites' tables of each release, as measured.
TEST_F(ShippedDatabaseTest, EveryReleaseGetsItsOverworldTables) {
    // The ref fields are file offsets compared with the record alone. The two counts are checked
    // twice, in the record and again in what bank 6 selects from it.
    const struct {
        const char* code;
        std::uint8_t revision;
        std::int32_t overworlds, count, ref, pals, palCount, palsRef;
    } releases[] = {
        {"AXVE", 0, 0x36DC58, 218, 0x5BC3C, 0x37377C, 27, 0x5BE20},
        {"AXVE", 1, 0x36DC70, 218, 0x5BC5C, 0x373794, 27, 0x5BE40},
        {"AXVE", 2, 0x36DC70, 218, 0x5BC5C, 0x373794, 27, 0x5BE40},
        {"AXPE", 0, 0x36DBE8, 218, 0x5BC40, 0x37370C, 27, 0x5BE24},
        {"AXPE", 1, 0x36DC00, 218, 0x5BC60, 0x373724, 27, 0x5BE44},
        {"AXPE", 2, 0x36DC00, 218, 0x5BC60, 0x373724, 27, 0x5BE44},
        {"BPEE", 0, 0x505620, 239, 0x8E6D8, 0x50BBC8, 35, 0x8E8BC},
        {"BPRE", 0, 0x39FDB0, 152, 0x5F2F4, 0x3A5158, 18, 0x5F4D8},
        {"BPRE", 1, 0x39FE20, 152, 0x5F308, 0x3A51C8, 18, 0x5F4EC},
        {"BPGE", 0, 0x39FD90, 152, 0x5F2F4, 0x3A5138, 18, 0x5F4D8},
        {"BPGE", 1, 0x39FE00, 152, 0x5F308, 0x3A51A8, 18, 0x5F4EC},
    };
    for (const auto& r : releases) {
        const std::string label = Label(r.code, r.revision);
        const std::int16_t index = Lookup(r.code, r.revision);
        ASSERT_GE(index, 1) << label;
        const RomRecord& record = database.Record(index);
        EXPECT_EQ(record.overworlds, r.overworlds) << label;
        EXPECT_EQ(record.overworldcount, r.count) << label;
        EXPECT_EQ(record.overworldsref, r.ref) << label;
        EXPECT_EQ(record.overworldpals, r.pals) << label;
        EXPECT_EQ(record.overworldpalcount, r.palCount) << label;
        EXPECT_EQ(record.overworldpalsref, r.palsRef) << label;
        // Bank 6 carries a palette count apart from its picture count, because the overworld
        // sprites have far fewer palettes than pictures: 27 against 218 in Ruby and Sapphire.
        const BankSelection s = SelectBankTables(record, "6");
        EXPECT_EQ(s.refusal, 0) << label;
        EXPECT_EQ(s.tables.PicCount, r.count) << label;
        EXPECT_EQ(s.tables.PalCount, r.palCount) << label;
    }
}

// A release the file does not list is unsupported rather than shown through
// another release's tables.
TEST_F(ShippedDatabaseTest, OtherRevisionsAndShortFilesAreUnsupported) {
    // An absent revision is not the same as revision 0. AXVE revision 0 is listed and found, while
    // an AXVE file too short to hold the byte must give -1. The numbered cases for listed codes
    // are one past the highest revision in kReleases, such as 3 after Ruby's 0 to 2. AXVJ has a
    // listed revision but differs in the last letter of its code, so the whole code has to match.
    const struct {
        const char* code;
        std::optional<std::uint8_t> revision;
    } cases[] = {
        {"AXVE", 3}, {"AXPE", 3}, {"BPEE", 1}, {"BPRE", 2}, {"BPGE", 2},
        {"AXVE", std::nullopt}, {"BPEE", std::nullopt},
        {"AXVJ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Lookup(c.code, c.revision), -1) << Label(c.code, c.revision);
}

}  // namespace
}  // namespace pelloran
