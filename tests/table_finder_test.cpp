/*
 * Checks how picture and palette tables are found in a ROM that no database describes, and how the
 * result becomes a database section. Most tests build a ROM in memory from a known record, search
 * it, print the finding as section text and parse that text again, so search, writer and loader
 * are tested as one chain. The parsed record is then compared with the one the ROM was built from,
 * or with the offsets the demo ROM maker reported. Later tests take the same path through the
 * console commands and through the window's button, with real files in a temporary working
 * directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "banks/tables/database_section.h"
#include "banks/tables/table_finder.h"
#include "banks/tables/table_follow.h"
#include "cli/command_line.h"
#include "common/numbers.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/release_rom.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::BuildReleaseRom;
using testing::FakeWindow;
using testing::QuietSink;
using testing::ReadFileBytes;
using testing::ReleaseShape;
using testing::ScopedWorkingDirectory;
using testing::ShapeOf;
using testing::SyntheticRom;
using testing::TempDir;

// Reads the shipped file anew on each call and hands the database back by value, so a test can
// copy and alter its records without affecting another test.
RomDatabase Shipped() {
    QuietSink quiet;
    return LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, quiet);
}

// The span only borrows the ROM's bytes: the ROM must outlive it, and a view taken before the ROM
// grows must not be used afterwards.
std::span<const std::uint8_t> View(const SyntheticRom& rom) { return rom.bytes(); }

// The found section, read back as the only record of a database.
RomDatabase Detected(std::span<const std::uint8_t> rom, TableSearch* search = nullptr) {
    // Going through text instead of using the search result directly means that a wrongly printed
    // offset or key fails the tests as well. The search itself is handed out only on request, for
    // tests that read its notes.
    const TableSearch found = FindTables(rom);
    if (search) *search = found;
    QuietSink quiet;
    return ParseRomDatabase(SectionText(found, "\r\n"), quiet);
}

// What the lookup gives for the four banks of a ROM through a database.
void ExpectSameBanks(const RomRecord& detected, const RomRecord& expected, std::span<const std::uint8_t> rom,
                     const std::string& what) {
    // Both records go through the same lookup on the same ROM, so the comparison covers what a
    // user of the bank would get and not just the raw fields.
    for (const char* bank : {"0", "1", "2", "3"}) {
        const FollowedSelection got = SelectFollowedBankTables(detected, RomBytes(rom), bank);
        // The expected record on the same ROM: an uncompressed bank's height is its tallest picture's.
        const BankSelection want = SelectFollowedBankTables(expected, RomBytes(rom), bank).selection;
        // A detected record must already name the tables that the game's words point at. If
        // following a word still moved the bank, the search would have reported an old or wrong
        // offset.
        EXPECT_FALSE(got.moved) << what << " bank " << bank;
        EXPECT_EQ(got.selection.refusal, want.refusal) << what << " bank " << bank;
        // A refused bank has no tables worth comparing; that both records give the same refusal is
        // the whole check for it.
        if (want.refusal != 0) continue;
        EXPECT_EQ(got.selection.tables.GfxTable, want.tables.GfxTable) << what << " bank " << bank;
        EXPECT_EQ(got.selection.tables.PalTable, want.tables.PalTable) << what << " bank " << bank;
        EXPECT_EQ(got.selection.tables.PicCount, want.tables.PicCount) << what << " bank " << bank;
        EXPECT_EQ(got.selection.tables.BmpHeight, want.tables.BmpHeight) << what << " bank " << bank;
        EXPECT_EQ(got.selection.tables.Storage, want.tables.Storage) << what << " bank " << bank;
    }
}

// Each release the shipped database knows, and the same release under the
// code of another language, gives back its own tables, counts and words.
TEST(FindTables, EveryShippedReleaseGivesBackItsTables) {
    // The exact count guards the loop below: a database that loaded only partly would otherwise
    // pass with fewer releases tested.
    const RomDatabase shipped = Shipped();
    ASSERT_EQ(shipped.RomCount(), 11);
    for (const RomRecord& release : shipped.Records()) {
        // The fourth letter of the game code is the language, so BPRE is also tried as BPRS. The
        // tables stay where they were and only the code changes, which shows that the search does
        // not depend on a code the database knows.
        for (const char language : {release.code[3], 'S'}) {
            RomRecord record = release;
            record.code[3] = language;
            const std::string what = record.code + " " + std::to_string(record.revision.value_or(0));
            const SyntheticRom rom = BuildReleaseRom(ShapeOf(record));
            TableSearch search;
            const RomDatabase found = Detected(View(rom), &search);
            ASSERT_EQ(found.RomCount(), 1) << what;
            // Stands in for reading the code from an opened file. The revision comes from byte
            // 0xBC of the built ROM, where a GBA header keeps its version number, so the detected
            // section must match what the ROM itself says.
            GameCodeRead read;
            read.status = OpenStatus::Opened;
            read.code = record.code;
            read.revision = rom.bytes()[0xBC];
            // Record numbers start at 1, so 1 is the single record parsed from the section.
            ASSERT_EQ(FindRomRecord(found, read), 1) << what;
            const RomRecord& r = found.Record(1);
            EXPECT_EQ(r.name, "SHAPED GAME") << what;
            ExpectSameBanks(r, record, View(rom), what);
            EXPECT_EQ(r.monsterpicsref, record.monsterpicsref) << what;
            EXPECT_EQ(r.monsterbackpicsref, record.monsterbackpicsref) << what;
            EXPECT_EQ(r.monsterpalsref, record.monsterpalsref) << what;
            EXPECT_EQ(r.monstershinypalsref, record.monstershinypalsref) << what;
            EXPECT_EQ(r.trainerpicsref, record.trainerpicsref) << what;
            EXPECT_EQ(r.trainerpalsref, record.trainerpalsref) << what;
            EXPECT_EQ(r.trainerbackpicsref, record.trainerbackpicsref) << what;
            EXPECT_EQ(r.trainerbackpalsref, record.trainerbackpalsref) << what;
            // Only whether the field is -1 is compared here. The offsets that the trainer back
            // bank really uses have already been compared through the lookup in ExpectSameBanks.
            EXPECT_EQ(r.trainerbackpics == -1, record.trainerbackpics == -1) << what;
            // These ROMs have no icons or footprints.
            EXPECT_EQ(r.monstericons, 0) << what;
            EXPECT_EQ(r.monsterfootprints, 0) << what;
        }
    }
}

// The demo ROM as a tool that added 60 Pokemon and 25 trainers leaves it,
// built once, and where its tables went.
struct MovedDemo {
    std::vector<std::uint8_t> rom;
    demo::DemoTables moved{};
};
// The static is built on the first call and shared by the tests that ask for it, since they only
// read it. ROM and offsets come from the same build and belong together: the offsets say nothing
// about a ROM built with other numbers.
const MovedDemo& MovedDemoRom() {
    static const MovedDemo built = [] {
        MovedDemo demo;
        demo.rom = demo::BuildDemoRom({true, 60, 25, std::nullopt}, &demo.moved);
        return demo;
    }();
    return built;
}

// The search gets nothing but the bytes, while the old tables are still in the ROM as a second,
// plausible answer. It has to choose the copies that the game's words point at.
TEST(FindTables, FindsTablesAToolMovedAndLengthened) {
    const demo::DemoTables& moved = MovedDemoRom().moved;
    const std::vector<std::uint8_t>& rom = MovedDemoRom().rom;
    const RomDatabase found = Detected(rom);
    ASSERT_EQ(found.RomCount(), 1);
    const RomRecord& r = found.Record(1);
    // The order of the offsets matters: 0 to 3 are the Pokemon tables (front, back, normal and
    // shiny palettes), 4 to 7 the trainer tables, and from 8 on the icon and footprint tables that
    // the next test reads.
    EXPECT_EQ(r.monsterpics, moved[0]);
    EXPECT_EQ(r.monsterbackpics, moved[1]);
    EXPECT_EQ(r.monsterpals, moved[2]);
    EXPECT_EQ(r.monstershinypals, moved[3]);
    EXPECT_EQ(r.trainerpics, moved[4]);
    EXPECT_EQ(r.trainerpals, moved[5]);
    EXPECT_EQ(r.trainerbackpics, moved[6]);
    EXPECT_EQ(r.trainerbackpals, moved[7]);
    // The counts must include the new entries: 440 + 60 = 500 Pokemon and 83 + 25 = 108 trainers.
    // The trainer back pictures were moved but not lengthened, so they stay at 3.
    EXPECT_EQ(r.monsterpiccount, 500);
    EXPECT_EQ(r.trainerpiccount, 108);
    EXPECT_EQ(r.trainerbackpiccount, 3);
    // The old tables, which the game no longer reads, give the built-in record the moved ones.
    for (const char* bank : {"0", "1", "2", "3"}) {
        // Two independent ways must meet: the built-in record still names the old tables and gets
        // to the new ones through the game's words, while the detected record names the new ones
        // directly.
        const FollowedSelection followed = SelectFollowedBankTables(BuiltInRecord(), RomBytes(rom), bank);
        const BankSelection direct = SelectBankTables(r, bank);
        EXPECT_TRUE(followed.moved) << bank;
        EXPECT_EQ(followed.selection.tables.GfxTable, direct.tables.GfxTable) << bank;
        EXPECT_EQ(followed.selection.tables.PalTable, direct.tables.PalTable) << bank;
        EXPECT_EQ(followed.selection.tables.PicCount, direct.tables.PicCount) << bank;
    }
}

// The icon and footprint tables of the demo ROM in its own layout, moved and
// lengthened by a tool (the old tables left behind), and laid out like Fire
// Red and Emerald: each found where the demo put it, with the demo's word as
// its ref, three icon palettes and 413 footprints.
TEST(FindTables, FindsTheIconAndFootprintTables) {
    const RomDatabase shipped = Shipped();
    // Each pair holds the field for a table's offset and the field for the place of the word
    // pointing at it. The pairs stand in the order of the demo's offsets 8 to 11, which the loop
    // relies on when it reads moved[8 + t].
    const std::pair<std::int32_t RomRecord::*, std::int32_t RomRecord::*> keys[4] = {
        {&RomRecord::monstericons, &RomRecord::monstericonsref},
        {&RomRecord::monstericonpalindices, &RomRecord::monstericonpalindicesref},
        {&RomRecord::monstericonpals, &RomRecord::monstericonpalsref},
        {&RomRecord::monsterfootprints, &RomRecord::monsterfootprintsref},
    };
    const struct {
        const char* name;
        demo::DemoHack hack;
    } cases[] = {
        {"Ruby", {}},
        {"moved", {true, 60, 25, std::nullopt}},
        {"like Fire Red", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPRE", 0))}},
        {"like Emerald", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPEE", 0))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demo::DemoTables moved = MovedDemoRom().moved;
        // The shared ROM is reused for the moved case to save a second build. This works only
        // because that case has the same 60 and 25 as MovedDemoRom; a moved case with other
        // numbers would need a build and offsets of its own.
        const std::vector<std::uint8_t> rom = c.hack.moveTables ? MovedDemoRom().rom : demo::BuildDemoRom(c.hack);
        const RomRecord game = c.hack.like.value_or(BuiltInRecord());
        TableSearch search;
        // The record is copied out, because the database that Detected returns is gone at the end
        // of this statement.
        const RomRecord r = Detected(rom, &search).Record(1);
        for (std::size_t t = 0; t < 4; ++t) {
            // A moved table has a new offset, but the word that points at it stays where it was
            // and only its content changes. That is why the first check depends on moveTables and
            // the second does not.
            EXPECT_EQ(r.*keys[t].first, c.hack.moveTables ? moved[8 + t] : game.*keys[t].first) << t;
            EXPECT_EQ(r.*keys[t].second, game.*keys[t].second) << t;
        }
        EXPECT_EQ(r.monsterpiccount, game.monsterpiccount + c.hack.extraMonsters);
        EXPECT_EQ(r.monstericonpalcount, 3);
        EXPECT_EQ(r.monsterfootprintcount, 413);
    }
}

// Where two candidates look the same, the table is left out with a note.
TEST(FindTables, LeavesOutWhatItCannotTellApart) {
    const RomDatabase shipped = Shipped();
    const RomRecord& ruby = shipped.Record(shipped.FindRomIndex("AXVE", 0));

    // With the back table pointed at as often as the front table, nothing is left to tell the two
    // apart. Both must then be 0, while the palettes and the count of 440, which do not depend on
    // that choice, are still reported.
    ReleaseShape sameCounts = ShapeOf(ruby);
    sameCounts.backPointers = sameCounts.frontPointers;
    SyntheticRom rom = BuildReleaseRom(sameCounts);
    TableSearch search;
    RomRecord r = Detected(View(rom), &search).Record(1);
    EXPECT_EQ(r.monsterpics, 0);
    EXPECT_EQ(r.monsterbackpics, 0);
    EXPECT_EQ(r.monsterpals, ruby.monsterpals);
    EXPECT_EQ(r.monsterpiccount, 440);
    ASSERT_FALSE(search.notes.empty());
    // The note has to name both offsets, so that a person can decide by hand. It is a comment in
    // the section, and the key itself must not appear, or a loader would take one of the
    // candidates as settled.
    const std::string section = SectionText(search);
    EXPECT_NE(section.find("; monsterpics and monsterbackpics: left out, the tables at &H" + ToHex(ruby.monsterpics) +
                           " and &H" + ToHex(ruby.monsterbackpics) + " cannot be told apart"),
              std::string::npos)
        << section;
    EXPECT_EQ(section.find("monsterpics ="), std::string::npos);

    // A second trainer table just like the first, pointed at as often.
    rom = BuildReleaseRom(ShapeOf(ruby));
    const std::int32_t copy = rom.CopyTable(ruby.trainerpics, ruby.trainerpiccount);
    // Puts four words right behind the copy, whose entries take 8 bytes each, and lets each hold
    // the copy's own address, 0x08000000 plus its offset. Without these pointers the copy would
    // look like an abandoned table and the original would win.
    for (int k = 0; k < 4; ++k) rom.SetWord(copy + 8 * ruby.trainerpiccount + 4 * k, static_cast<std::uint32_t>(copy) + 0x08000000u);
    r = Detected(View(rom), &search).Record(1);
    // The doubt about one table must not spread: only the trainer pictures are dropped, while
    // their palettes and the Pokemon pictures keep their offsets.
    EXPECT_EQ(r.trainerpics, 0);
    EXPECT_EQ(r.trainerpals, ruby.trainerpals);
    EXPECT_EQ(r.monsterpics, ruby.monsterpics);

    // One table of Pokemon pictures alone cannot say whether it is the front or the back.
    ReleaseShape noBacks = ShapeOf(ruby);
    noBacks.backPointers = 0;
    noBacks.record.monsterbackpicsref = 0;
    rom = BuildReleaseRom(noBacks);
    r = Detected(View(rom), &search).Record(1);
    EXPECT_EQ(r.monsterpics, 0);
    EXPECT_EQ(r.monsterbackpics, 0);
}

// In Visual Basic notation, &H with a value from 8000 to FFFF is a signed 16-bit number: &H8000 is
// -32768 and &HFFFF is -1. Only this range is written in decimal, so 0xD324 becomes 54052. The
// cases sit on both edges, 0x7FFF and 0x8000, 0xFFFF and 0x10000.
TEST(FindTables, OffsetsThatHWouldReadAsNegativeAreDecimal) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0x128, "&H128"}, {0x7FFF, "&H7FFF"}, {0x8000, "32768"}, {0xD324, "54052"},
        {0xFFFF, "65535"}, {0x10000, "&H10000"}, {0x1E8354, "&H1E8354"},
    };
    QuietSink quiet;
    for (const auto& [offset, text] : cases) {
        EXPECT_EQ(DatabaseOffset(offset), text);
        // The loader reads it back as the same offset.
        EXPECT_EQ(ParseRomDatabase("[AXVE]\r\ntrainerpicsref = " + DatabaseOffset(offset) + "\r\n", quiet).Record(1).trainerpicsref,
                  offset);
    }
}

struct CliRun {
    int status;
    std::string out, err;
};

// Runs one command in this process with both streams caught as text. The arguments start after the
// program's name, and relative file names depend on the current working directory.
CliRun Cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err, false);
    return {status, out.str(), err.str()};
}

// A hack made by the demo ROM maker, through the console with the shipped database.
TEST(MovedTables, InfoExportImportAndDumpUseTheRomsOwnTables) {
    TempDir dir;
    // Declared after the directory, so it is destroyed first: the process leaves the folder before
    // the folder is removed.
    ScopedWorkingDirectory cwd{dir.path()};
    const std::vector<std::uint8_t> hack = demo::BuildDemoRom({true, 5, 5, std::nullopt});
    testing::WriteFileBytes("hack.gba", std::string(hack.begin(), hack.end()));
    const std::string db = PELLORAN_SHIPPED_DATABASE;

    // Banks 0 to 3 are listed in this order. Five entries were added to trainers and Pokemon,
    // hence 83 + 5 = 88 and 440 + 5 = 445; the trainer back pictures still count 3 but are
    // reported as moved, because their table was copied too.
    CliRun r = Cli({"--db", db, "info", "hack.gba"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"count 88 height 64 prefix pics\\trainer- moved\n", "count 445 height 64 prefix pics\\pkmn- moved\n",
                             "count 3 height 256 prefix pics\\tback- moved\n", "count 445 height 64 prefix pics\\pback- moved\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    // Picture 443 is one the hack added; putting it back as it is changes nothing.
    r = Cli({"--db", db, "export", "hack.gba", "1", "443", "new.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"--db", db, "import", "hack.gba", "1", "443", "new.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("unchanged"), std::string::npos) << r.out;
    r = Cli({"--db", db, "dump", "hack.gba", "0"});
    EXPECT_EQ(r.out, "dumped 88\n");
}

TEST(Detect, PrintsTheSectionOrRefuses) {
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    const RomDatabase shipped = Shipped();
    BuildReleaseRom(ShapeOf(shipped.Record(shipped.FindRomIndex("BPRE", 1)))).WriteTo("fr.gba");
    // The language is fixed because the messages are compared word for word.
    CliRun r = Cli({"--lang", "en", "detect", "fr.gba"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The console prints plain line feeds, unlike the section text parsed by Detected, which uses
    // carriage returns as well.
    EXPECT_NE(r.out.find("\n[BPRE]\nname = SHAPED GAME\nrevision = 1\nmonsterpics = &H23511C\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ntrainerbackpics = -1\ntrainerbackrawpics = &H23A014\ntrainerbackpals = &H23A044\n"
                         "trainerbackpiccount = 6\n"),
              std::string::npos)
        << r.out;
    // 60604 is 0xECBC, one of the offsets that must be decimal because &HECBC would be read as a
    // negative number.
    EXPECT_NE(r.out.find("\nmonsterpicsref = 60604\n"), std::string::npos) << r.out;

    // Starts from a file that passes as a GBA ROM but has no tables, then spoils one thing in each
    // copy. Byte 0xB2 of a cartridge header always holds 0x96, and the header is 0xC0 bytes long,
    // so a file of 0xBF bytes is one byte too short.
    SyntheticRom header(0x1000, "ZZZZ");
    header.bytes()[0xB2] = 0x96;
    header.WriteTo("empty.gba");
    SyntheticRom noHeader = header;
    noHeader.bytes()[0xB2] = 0;
    noHeader.WriteTo("nogba.gba");
    SyntheticRom cut = header;
    cut.bytes().resize(0xBF);
    cut.WriteTo("cut.gba");
    const std::pair<const char*, std::string> refusals[] = {
        {"empty.gba", "No picture or palette table was found in \"empty.gba\".\n"},
        {"nogba.gba", "The file \"nogba.gba\" is no GBA ROM: it has no cartridge header.\n"},
        {"cut.gba", "The file \"cut.gba\" is no GBA ROM: it has no cartridge header.\n"},
        {"missing.gba", "The ROM file \"missing.gba\" could not be opened.\n"},
    };
    for (const auto& [file, message] : refusals) {
        r = Cli({"--lang", "en", "detect", file});
        EXPECT_EQ(r.status, 1) << file;
        // Nothing may reach the normal output on a refusal, so output redirected into a database
        // file never contains an error message.
        EXPECT_EQ(r.out, "") << file;
        EXPECT_EQ(r.err, message) << file;
    }
    // Leaving out the file name is a wrong command line and gives status 2, while a file that
    // cannot be used gives 1.
    EXPECT_EQ(Cli({"detect"}).status, 2);
}

}  // namespace
}  // namespace pelloran

namespace pelloran {
namespace {

// A lookup takes the first record that matches, so a section added behind an older match would
// have no effect. It is therefore put in front of that match, and at the end only if there is
// none.
TEST(InsertSection, GoesAtTheEndOrInFrontOfTheRecordThatWouldHideIt) {
    const std::string section = "[AXVE]\r\nrevision = 0\r\nmonsterpics = &H100\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::uint8_t> revision;
        std::string expected;
        std::optional<std::string> before;
        bool changesOthers;
    };
    // A header counts even when indented, in lower case or followed by a comment, and the section
    // goes directly above its line, below the comments before it. Text is otherwise kept as it is,
    // with one blank line between sections. The last case sets changesOthers, because a later
    // record inherits from the first AXVE, which would now be the new section.
    const Case cases[] = {
        {"empty file", "", 0, section, std::nullopt, false},
        {"no match", "[BPRE]\r\nname = FR\r\n", 0, "[BPRE]\r\nname = FR\r\n\r\n" + section, std::nullopt, false},
        {"no final line break", "[BPRE]\r\nname = FR", 0, "[BPRE]\r\nname = FR\r\n\r\n" + section, std::nullopt, false},
        {"other revision", "[AXVE]\r\nrevision = 1\r\n", 0, "[AXVE]\r\nrevision = 1\r\n\r\n" + section, std::nullopt, false},
        {"match", "; head\r\n[BPRE]\r\n; Ruby\r\n [axve] ; old\r\nname = R\r\n",
         0, "; head\r\n[BPRE]\r\n; Ruby\r\n" + section + "\r\n [axve] ; old\r\nname = R\r\n", "AXVE", false},
        {"a header in a comment is none", "; [AXVE]\r\n[AXVE]\r\n", 0, "; [AXVE]\r\n" + section + "\r\n[AXVE]\r\n", "AXVE", false},
        {"an inherit would find the new section",
         "[AXVE]\r\nname = R\r\n[AXVE]\r\ninherit = AXVE\r\nrevision = 2\r\n", 0,
         section + "\r\n[AXVE]\r\nname = R\r\n[AXVE]\r\ninherit = AXVE\r\nrevision = 2\r\n", "AXVE", true},
    };
    for (const Case& c : cases) {
        const SectionInsert got = InsertSection(c.text, section, "AXVE", c.revision);
        EXPECT_EQ(got.text, c.expected) << c.name;
        EXPECT_EQ(got.before, c.before) << c.name;
        EXPECT_EQ(got.changesOthers, c.changesOthers) << c.name;
    }
    // The first line break decides for the whole file, and a text without one gets the Windows
    // form.
    EXPECT_EQ(DatabaseLineEnd("[A]\n[B]\r\n"), "\n");
    EXPECT_EQ(DatabaseLineEnd("[A]"), "\r\n");
}

// The window's "Find tables" on a release the database does not know.
class FindTablesButtonTest : public ::testing::Test {
protected:
    // Takes the Emerald layout under the code BPES, for which no shipped record exists. The ROM is
    // written by its full path but named in the window without a folder, so the tests also depend
    // on the changed working directory.
    void SetUp() override {
        const RomDatabase shipped = Shipped();
        spanish = shipped.Record(shipped.FindRomIndex("BPEE", 0));
        spanish.code = "BPES";
        BuildReleaseRom(ShapeOf(spanish)).WriteTo(dir / "es.gba");
        window.boxes[Box::Rom] = "es.gba";
    }

    // True means that the section was added. The callback stands for reading the database again,
    // and its count shows whether that happened.
    bool Run(const RomDatabase& database) {
        return FindTablesAndAddSection(window, database, Language::English, [this] { ++reloads; });
    }

    // The ROM's banks through the file the button wrote.
    void ExpectTheRomWorks() {
        QuietSink quiet;
        const RomDatabase written = LoadRomDatabase("pokeroms.ini", quiet);
        GameCodeRead read;
        read.status = OpenStatus::Opened;
        read.code = "BPES";
        read.revision = 0;
        const std::int16_t index = FindRomRecord(written, read);
        ASSERT_GT(index, 0);
        const std::string bytes = ReadFileBytes("es.gba");
        const std::vector<std::uint8_t> rom(bytes.begin(), bytes.end());
        ExpectSameBanks(written.Record(index), spanish, rom, "BPES");
    }

    // The order of these members matters: the directory must exist before the working directory
    // changes to it, and in reverse it is left before it is removed.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    RomRecord spanish;
    FakeWindow window;
    int reloads = 0;
};

TEST_F(FindTablesButtonTest, YesAddsTheSectionToACopyOfTheDatabaseInUse) {
    const RomDatabase shipped = Shipped();  // read from the source tree: the folder has no file
    ASSERT_TRUE(Run(shipped)) << ::testing::PrintToString(window.MessageTexts());
    EXPECT_EQ(reloads, 1);
    // One question and one report: the question shows the section before anything is written, and
    // the report follows the reload.
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].style, MessageStyle::YesNo);
    EXPECT_EQ(window.messages[0].title, "Find tables");
    EXPECT_NE(window.messages[0].text.find("These tables were found in \"es.gba\":\r\n\r\n"), std::string::npos);
    EXPECT_NE(window.messages[0].text.find("[BPES]\r\nname = SHAPED GAME\r\n"), std::string::npos);
    EXPECT_EQ(window.messages[1].text, "The section was added to pokeroms.ini, and the database was read again.");
    // The shipped file's bytes first, every one kept, then the section.
    const std::string original = ReadFileBytes(PELLORAN_SHIPPED_DATABASE);
    const std::string written = ReadFileBytes("pokeroms.ini");
    EXPECT_EQ(written.substr(0, original.size()), original);
    ExpectTheRomWorks();
}

TEST_F(FindTablesButtonTest, GoesInFrontOfARecordThatMatchesAndAsksSo) {
    const std::string existing = "; mine\n[BPES]\nname = wrong\nmonsterpics = &H1234\n";
    testing::WriteFileBytes("pokeroms.ini", existing);
    // The database passed in is empty, yet the existing file is what gets extended: its own
    // records must survive, whatever database is in use.
    const RomDatabase none;
    ASSERT_TRUE(Run(none));
    EXPECT_NE(window.messages[0].text.find("The section [BPES] of pokeroms.ini already matches this ROM"),
              std::string::npos)
        << window.messages[0].text;
    const std::string written = ReadFileBytes("pokeroms.ini");
    // The section brings its own comment line, which lands after the user's first comment and
    // before the old header. The old record stays complete at the end, only hidden by the new one.
    EXPECT_TRUE(written.starts_with("; mine\n; ")) << written;
    EXPECT_TRUE(written.ends_with("\n[BPES]\nname = wrong\nmonsterpics = &H1234\n")) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos);  // the file's own line ends
    ExpectTheRomWorks();
}

// Four runs in a row on the same folder: answered with no, without a database file, with a file
// that cannot be written, and with a file that is no ROM. Each builds on the state the one before
// has left.
TEST_F(FindTablesButtonTest, NoOrAFailureLeavesEveryFileAsItWas) {
    const std::string existing = "[AXVE]\r\nname = R\r\n";
    testing::WriteFileBytes("pokeroms.ini", existing);
    window.answerYes = false;
    EXPECT_FALSE(Run(RomDatabase()));
    EXPECT_EQ(ReadFileBytes("pokeroms.ini"), existing);

    // The built-in record is kept in a file made without a database file.
    ::unlink("pokeroms.ini");
    window.answerYes = true;
    ASSERT_TRUE(Run(RomDatabase({BuiltInRecord()})));
    QuietSink quiet;
    const RomDatabase made = LoadRomDatabase("pokeroms.ini", quiet);
    // The built-in record comes first and the new section second. Without it, creating the file
    // would take away the ROM that worked before without any file.
    ASSERT_EQ(made.RomCount(), 2);
    const RomRecord& kept = made.Record(1);
    const RomRecord builtIn = BuiltInRecord();
    EXPECT_EQ(kept.code, builtIn.code);
    EXPECT_EQ(kept.revision, builtIn.revision);
    for (const char* bank : {"0", "1", "2", "3"}) {
        const BankSelection a = SelectBankTables(kept, bank), b = SelectBankTables(builtIn, bank);
        EXPECT_EQ(a.tables.GfxTable, b.tables.GfxTable) << bank;
        EXPECT_EQ(a.tables.PalTable, b.tables.PalTable) << bank;
        EXPECT_EQ(a.tables.PicCount, b.tables.PicCount) << bank;
    }
    // The words have to be kept along with the offsets, since they are what lets a bank follow a
    // table that a tool has moved.
    EXPECT_EQ(kept.monsterpicsref, builtIn.monsterpicsref);
    EXPECT_EQ(kept.trainerbackpalsref, builtIn.trainerbackpalsref);
    EXPECT_EQ(kept.monstericons, builtIn.monstericons);
    EXPECT_EQ(kept.monstericonpalindices, builtIn.monstericonpalindices);
    EXPECT_EQ(kept.monstericonpals, builtIn.monstericonpals);
    EXPECT_EQ(kept.monstericonpalcount, builtIn.monstericonpalcount);
    EXPECT_EQ(kept.monsterfootprints, builtIn.monsterfootprints);
    EXPECT_EQ(kept.monsterfootprintcount, builtIn.monsterfootprintcount);
    EXPECT_EQ(kept.monsternames, builtIn.monsternames);
    EXPECT_EQ(kept.monsternamescount, builtIn.monsternamescount);

    window.messages.clear();
    testing::MakeReadOnly("pokeroms.ini");
    // Taken after the file was made above, so it holds both records. The answer is still yes here:
    // the failure comes from writing, after the question, which is why the last message is the one
    // checked.
    const std::string before = ReadFileBytes("pokeroms.ini");
    EXPECT_FALSE(Run(RomDatabase()));
    EXPECT_EQ(window.messages.back().text, "pokeroms.ini could not be written, so the section was not added.");
    EXPECT_EQ(ReadFileBytes("pokeroms.ini"), before);

    window.messages.clear();
    // The list is compared as a whole, so it also proves that no question was asked about a file
    // without a header. The messages were cleared for this reason.
    window.boxes[Box::Rom] = "pokeroms.ini";
    EXPECT_FALSE(Run(RomDatabase()));
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The file \"pokeroms.ini\" is no GBA ROM: it has no cartridge header."});
    // Of the four runs only the second added a section, so the database was read again just once.
    EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace pelloran
