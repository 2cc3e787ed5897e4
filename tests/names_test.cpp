// The Pokemon's names: the games' characters, the names table a word of
// the game points at, names typed where picture numbers go, renaming, the
// pack folder names made of them, and packs of folders named so.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "banks/rom/rom_history.h"
#include "banks/tables/monster_names.h"
#include "codec/game_text.h"
#include "common/file_system.h"
#include "romdb/rom_database.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"
#include "tools/demo_rom/names.h"

namespace pelloran {
namespace {

using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::TempDir;

// Checks how names travel between the ROM's bytes, typed text and folder names on disk, first by
// calling the codec and naming functions directly, then by running console commands on a demo ROM.
// The NamesTest cases share files rather than objects: demo.gba, an optional pokeroms.ini and the
// undo history, all in a temporary working directory. Use has to lay down the ROM and database
// before a command runs, because the commands find both by relative path. Refusal and round-trip
// cases read the ROM's bytes before and after, so a stray write shows even when the printed text
// is right.
TEST(GameText, BytesAndCharacters) {
    const struct {
        std::uint8_t byte;
        const char* text;
    } cases[] = {{0x00, " "}, {0x01, "À"}, {0x0A, ""},  {0x10, "Œ"}, {0x1E, "ì"}, {0x36, ";"}, {0x68, "â"},
                 {0xA1, "0"}, {0xAA, "9"}, {0xAC, "?"}, {0xAD, "."}, {0xB4, "'"}, {0xB5, "♂"}, {0xB6, "♀"},
                 {0xBB, "A"}, {0xD4, "Z"}, {0xD5, "a"}, {0xEE, "z"}, {0xEF, "▶"}, {0xF6, "ü"}, {0xF7, ""}};
    for (const auto& c : cases) {
        const std::string text(c.text);
        const char32_t character = GameCharacter(c.byte);
        // GameCharacter answers 0 for a byte that stands for no character. Such cases stop after
        // this check, since there is no text to convert in either direction.
        EXPECT_EQ(character == 0, text.empty()) << int{c.byte};
        if (text.empty()) continue;
        EXPECT_EQ(GameTextToUtf8(std::vector<std::uint8_t>{c.byte}), text);
        EXPECT_EQ(Utf8ToGameText(text), std::vector<std::uint8_t>{c.byte}) << text;
    }
    // Every character of the set comes back as its byte; 0xFF ends a text.
    for (int b = 0; b < 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (GameCharacter(byte) == 0) continue;
        // The round trip also proves that no two bytes share a character: if they did, one of them
        // would come back as the other.
        EXPECT_EQ(Utf8ToGameText(GameTextToUtf8(std::vector<std::uint8_t>{byte})), std::vector<std::uint8_t>{byte});
    }
    // 0xBB is A, so 0xC2 is H and 0xBF is E. The second 0xC2 lies behind the 0xFF and must not be
    // read.
    EXPECT_EQ(GameTextToUtf8(std::vector<std::uint8_t>{0xC2, 0xBF, 0xFF, 0xC2}), "HE");
    // 0x0A has no character, and decoding puts U+FFFD in its place instead of dropping it, so the
    // gap stays visible.
    EXPECT_EQ(GameTextToUtf8(std::vector<std::uint8_t>{0xC2, 0x0A}), "H\uFFFD");
    // The typographic apostrophe encodes to the same byte as the plain one, so a name pasted from
    // a text editor still works.
    EXPECT_EQ(Utf8ToGameText("FARFETCH\u2019D"), Utf8ToGameText("FARFETCH'D"));
    std::string missing;
    // The failed conversion reports the whole offending character, which takes three bytes in
    // UTF-8, and not merely its first byte.
    EXPECT_FALSE(Utf8ToGameText("AB€C", &missing));
    EXPECT_EQ(missing, "€");
}

// An entry is 11 bytes: at most ten characters, the 0xFF that ends them, then zeros. MEW gives
// 0xC7 0xBF 0xD1 0xFF and seven zeros, while ten letters leave room for the 0xFF alone. The limit
// counts characters and not UTF-8 bytes, which the ten À show: they take 20 bytes as typed and
// still fit.
TEST(NameEntry, EncodedOrRefused) {
    using Problem = NameEntry::Problem;
    const struct {
        const char* name;
        Problem problem;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"MEW", Problem::None, {0xC7, 0xBF, 0xD1, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJ", Problem::None, {0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xFF}},
        {"ÀÀÀÀÀÀÀÀÀÀ", Problem::None, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0xFF}},
        {"ABCDEFGHIJK", Problem::TooLong, {}},
        {"", Problem::Empty, {}},
        {"MEW~", Problem::Character, {}},
    };
    for (const auto& c : cases) {
        const NameEntry entry = EncodeNameEntry(c.name);
        EXPECT_EQ(entry.problem, c.problem) << c.name;
        // The bytes of a refused name are not compared, so the empty lists in the table promise
        // nothing about what the entry then holds.
        if (c.problem == Problem::None) {
            EXPECT_EQ(std::vector<std::uint8_t>(entry.bytes.begin(), entry.bytes.end()), c.bytes) << c.name;
        }
    }
    EXPECT_EQ(EncodeNameEntry("MEW~").character, "~");
}

// The decompilations' folder of every kind of picture, among 440 pictures
// of plain names.
TEST(PackFolderNames, FollowTheDecompilationsNames) {
    const struct {
        std::int32_t n;
        const char* name;
        const char* folder;
    } cases[] = {
        {29, "NIDORAN♀", "nidoran_f"},
        {32, "NIDORAN♂", "nidoran_m"},
        {122, "MR. MIME", "mr_mime"},
        {83, "FARFETCH'D", "farfetchd"},
        {250, "HO-OH", "ho_oh"},
        {25, "-PIKA CHU!-", "pika_chu"},
        {0, "??????????", "question_mark/circled"},
        {201, "UNOWN", "unown/a"},
        {201, "GLYPH", "glyph"},
        {412, "EGG", "egg"},
        {413, "UNOWN B", "unown/b"},
        {437, "UNOWN Z", "unown/z"},
        {438, "UNOWN !", "unown/exclamation_mark"},
        {439, "UNOWN ?", "unown/question_mark"},
        {252, "?", "old_unown_b"},
        {276, "?", "old_unown_z"},
        {253, "NEWMON", "newmon"},
        {300, "??", "300"},
        {5, "EGG", "egg"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // The filler names N0, N1 and so on differ from one another, so a clash can come only from
        // the name under test.
        for (int n = 0; n < 440; ++n) names.push_back("N" + std::to_string(n));
        names[static_cast<std::size_t>(c.n)] = c.name;
        const std::vector<std::string> folders = PackFolderNames(names);
        EXPECT_EQ(folders[static_cast<std::size_t>(c.n)], c.folder) << c.n << ' ' << c.name;
        // The egg's own folder, once a picture before it took the name.
        if (c.n == 5) {
            // Picture 412 is called N412 in this list, yet its folder is still built from egg, so
            // here its number decides. Picture 5 already holds egg, and the clash is settled by
            // adding the later picture's own number.
            EXPECT_EQ(folders[412], "egg_412");
        }
    }
    // The suffix is the picture's number and not a running count: the names at indexes 2 and 3
    // become zap_2 and zap_3. The clash is judged on the folder name, so ZAP and zap collide, and
    // the lowest number keeps the plain form.
    const std::vector<std::string> twice = PackFolderNames(std::vector<std::string>{"?", "ZAP", "zap", "ZAP"});
    EXPECT_EQ(twice, (std::vector<std::string>{"question_mark/circled", "zap", "zap_2", "zap_3"}));
}

// With 412 entries, numbers 0 to 411 read the table and the names after that are made up: 412 is
// EGG, and 413 to 437 run from UNOWN B to UNOWN Z, as 437 - 413 = 24 letters. The numbers 440 and
// -1 lie just past either end.
TEST(PictureName, OwnEntriesThenEggAndUnownForms) {
    const std::vector<std::string> entries(412, "X");
    const std::map<std::int32_t, std::string> cases = {{0, "X"},         {411, "X"},       {412, "EGG"},
                                                       {413, "UNOWN B"}, {437, "UNOWN Z"}, {438, "UNOWN !"},
                                                       {439, "UNOWN ?"}, {440, ""},        {-1, ""}};
    for (const auto& [n, name] : cases) EXPECT_EQ(PictureName(entries, n), name) << n;
    // A table long enough to reach 412 wins over the made-up EGG.
    EXPECT_EQ(PictureName(std::vector<std::string>(420, "X"), 412), "X");
}

// A demo ROM laid out in one of the ways the tools make, and the database
// that knows it.
struct Layout {
    const char* label;
    // An empty value gives the plain demo ROM. The first member asks for moved tables, and the
    // last can hold a record whose layout the ROM follows.
    demo::DemoHack hack;
    // Passed on to Use. When false, no pokeroms.ini lies beside the ROM.
    bool shippedDatabase;
};

// Returns the ROM as a string because the file helpers and SameBytes work on strings. Building it
// from a pair of iterators keeps the zero bytes, where a C string would end at the first one.
std::string Built(const demo::DemoHack& hack) {
    const std::vector<std::uint8_t> bytes = demo::BuildDemoRom(hack);
    return {bytes.begin(), bytes.end()};
}

// GoogleTest makes a new fixture for each test, so tests do not see one another's files. Loops
// inside one test do share the directory and have to clear what an earlier round left.
class NamesTest : public ::testing::Test {
protected:
    // LC_ALL outranks LANG and the other LC_ variables, so the text compared below does not hang
    // on the locale of the machine.
    void SetUp() override { testing::SetEnvironment("LC_ALL", "C"); }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    // Replaces demo.gba and sets or clears the database, but leaves the undo history and exported
    // folders alone. A test that calls it again has to remove those itself.
    void Use(const std::string& rom, bool shipped) {
        testing::WriteFileBytes(dir / "demo.gba", rom);
        if (shipped) {
            testing::WriteFileBytes(dir / "pokeroms.ini", ReadFileBytes(PELLORAN_SHIPPED_DATABASE));
        } else {
            // An earlier round may have left a database here, which would otherwise still be read.
            // Removing a file that does not exist is no error.
            std::filesystem::remove(PathFromUtf8(dir / "pokeroms.ini"));
        }
    }

    // Loads the shipped database afresh and returns the record by value, because the database it
    // comes from ends with this call.
    static RomRecord ShippedRecord(const char* code, std::uint8_t revision) {
        testing::QuietSink sink;
        const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, sink);
        return shipped.Record(shipped.FindRomIndex(code, revision));
    }

    // Has to stay above cwd: members are built in the order declared, and cwd takes its path from
    // here. Destruction runs the other way, so cwd goes before the directory does.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
};

// In every layout, with the built-in record or the shipped database, the
// names are where the game's word says; a name or pack folder name typed
// for a picture stands for its number on the four banks of names; a
// rename is one change of the history, which undo takes back.
TEST_F(NamesTest, NamesReadTypedAndRenamedInEveryLayout) {
    const Layout layouts[] = {
        {"ruby, built-in record", {}, false},
        {"ruby, shipped", {}, true},
        {"moved", {true, 10, 10, std::nullopt}, false},
        {"emerald", {false, 0, 0, ShippedRecord("BPEE", 0)}, true},
        {"fire red 1.1", {false, 0, 0, ShippedRecord("BPRE", 1)}, true},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        Use(Built(layout.hack), layout.shippedDatabase);
        const CliRun names = RunCli({"names", "demo.gba"});
        ASSERT_EQ(names.status, 0) << names.err;
        for (const char* line : {"0 ?????????? question_mark/circled\n", "25 ZAPPIKIN zappikin\n",
                                 "29 TUSKIN♀ tuskin_f\n", "122 DR. FIZZ dr_fizz\n", "201 UNOWN unown/a\n",
                                 "252 ? old_unown_b\n", "412 EGG egg\n", "439 UNOWN ? unown/question_mark\n"}) {
            EXPECT_NE(names.out.find(line), std::string::npos) << line;
        }
        // Typed where a number goes: every spelling, on the banks of names only.
        for (const char* typed : {"zappikin", "ZapPikin", " ZAPPIKIN "}) {
            // Letter case and outer spaces do not matter: all three spellings give picture 25.
            EXPECT_EQ(RunCli({"clamp", "demo.gba", "1", typed}).out, "IMAGE 25\n") << typed;
        }
        // dr_fizz is picture 122, so the next one is 123. Only the first ten characters are
        // compared, exactly the IMAGE line.
        EXPECT_EQ(RunCli({"next", "demo.gba", "3", "dr_fizz"}).out.substr(0, 10), "IMAGE 123\n");
        // unown/b is picture 413, a number past the names table, so the previous one is 412.
        EXPECT_EQ(RunCli({"prev", "demo.gba", "4", "unown/b"}).out.substr(0, 10), "IMAGE 412\n");
        EXPECT_EQ(RunCli({"clamp", "demo.gba", "5", "Dr. Fizz"}).out, "IMAGE 122\n");
        // Bank 0 takes no names, so the typed text comes back as it was.
        EXPECT_EQ(RunCli({"clamp", "demo.gba", "0", "zappikin"}).out, "IMAGE zappikin\n");
        EXPECT_EQ(RunCli({"export", "demo.gba", "1", "tuskin♂"}).out, RunCli({"export", "demo.gba", "1", "32"}).out);
        const CliRun typo = RunCli({"export", "demo.gba", "1", "zapikin"});
        EXPECT_EQ(typo.status, 1);
        EXPECT_NE(typo.err.find("\"zapikin\" is not a number"), std::string::npos) << typo.err;
        EXPECT_EQ(RunCli({"species", "demo.gba", "egg", "sp"}).out.substr(0, 13), "name 412 EGG\n");

        const std::string before = ReadFileBytes("demo.gba");
        // old_unown_c is the folder of picture 253, one after old_unown_b at 252, so a rename also
        // accepts a folder name for its picture.
        const CliRun renamed = RunCli({"rename", "demo.gba", "old_unown_c", "NEWMON"});
        ASSERT_EQ(renamed.status, 0) << renamed.err;
        EXPECT_EQ(renamed.out, "renamed 253 NEWMON\n");
        // The leading line break ties the match to the start of a line, so a longer number ending
        // in 253 cannot pass.
        EXPECT_NE(RunCli({"names", "demo.gba"}).out.find("\n253 NEWMON newmon\n"), std::string::npos);
        EXPECT_EQ(RunCli({"clamp", "demo.gba", "1", "newmon"}).out, "IMAGE 253\n");
        EXPECT_NE(RunCli({"history", "demo.gba"}).out.find(" 7 rename 253 NEWMON\n"), std::string::npos);
        EXPECT_EQ(RunCli({"undo", "demo.gba"}).status, 0);
        EXPECT_TRUE(SameBytes(ReadFileBytes("demo.gba"), before));
        // The next layout writes a different ROM under the same file name, and this history would
        // no longer belong to it.
        std::filesystem::remove(PathFromUtf8(HistoryPath("demo.gba")));
    }
}

// A refusal ends with status 1, prints its reason to the error output alone and leaves both ROM
// and history untouched. Picture 412 is refused although it has a name: the 412 entries are
// numbered 0 to 411, and EGG is not one of them. Typing egg is first resolved to 412 and so meets
// the same message.
TEST_F(NamesTest, RefusedRenamesLeaveTheRomAsItWas) {
    Use(Built({}), false);
    const std::string before = ReadFileBytes("demo.gba");
    const struct {
        const char* picture;
        const char* name;
        const char* message;
    } cases[] = {
        {"253", "ABCDEFGHIJK", "The name \"ABCDEFGHIJK\" has 11 characters; a name holds at most 10."},
        {"253", "NEW€MON", "The name \"NEW€MON\" holds \"€\", which is not one of the games' characters."},
        {"253", "", "A name cannot be empty."},
        {"412", "EGGS", "Picture 412 has no entry in the names table, which holds 412 names."},
        {"egg", "EGGS", "Picture 412 has no entry in the names table, which holds 412 names."},
        {"nobody", "X", "The picture number \"nobody\" is not a number."},
    };
    for (const auto& c : cases) {
        const CliRun r = RunCli({"rename", "demo.gba", c.picture, c.name});
        EXPECT_EQ(r.status, 1) << c.picture << ' ' << c.name;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(SameBytes(ReadFileBytes("demo.gba"), before));
    }
    EXPECT_EQ(RunCli({"history", "demo.gba"}).out, "");
}

// A record without names, or whose word points outside the ROM, has
// numbers only: names and rename say so, and a name typed is no number.
TEST_F(NamesTest, RecordsWithoutNamesHaveNumbersOnly) {
    Use(Built({}), false);
    // &H3DDC0 is four bytes past &H3DDBC, the place where detect finds the word in the Ruby
    // layout.
    for (const char* word : {"0", "&H3DDC0", "&H7FFFFC"}) {
        testing::DatabaseFile db;
        testing::AddRubyUs(db).Set("monsternames", word);
        db.WriteTo(dir / "pokeroms.ini");
        const CliRun names = RunCli({"names", "demo.gba"});
        EXPECT_EQ(names.status, 1) << word;
        EXPECT_NE(names.err.find("gives no names table (monsternames)"), std::string::npos) << names.err;
        // Even a plain number is refused here, since there is no table to write the name into.
        EXPECT_EQ(RunCli({"rename", "demo.gba", "25", "X"}).status, 1);
        // Without names, bank 1 treats typed text as bank 0 does and hands it back.
        EXPECT_EQ(RunCli({"clamp", "demo.gba", "1", "zappikin"}).out, "IMAGE zappikin\n");
        // With names, this output opens with a name line; here it starts at once with the files
        // written.
        EXPECT_EQ(RunCli({"species", "demo.gba", "25", "sp"}).out.substr(0, 5), "wrote");
    }
}

// Every picture as a folder named as the decompilations name it, the Unown
// forms' palettes and footprint once in unown/; put back as it is, the same
// ROM.
TEST_F(NamesTest, AnExportedPackGoesBackUnchanged) {
    const Layout layouts[] = {
        {"ruby", {}, false},
        {"emerald", {false, 0, 0, ShippedRecord("BPEE", 0)}, true},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        Use(Built(layout.hack), layout.shippedDatabase);
        // Folders of the layout before would otherwise mix with this one's export. A missing
        // folder is no error.
        std::filesystem::remove_all(PathFromUtf8(dir / "pokemon"));
        const CliRun exported = RunCli({"export-pack", "demo.gba"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        for (const char* file :
             {"pokemon/zappikin/front.png", "pokemon/tuskin_f/footprint.png", "pokemon/egg/icon.png",
              "pokemon/question_mark/circled/back.png", "pokemon/old_unown_z/shiny.pal", "pokemon/unown/a/front.png",
              "pokemon/unown/normal.pal", "pokemon/unown/footprint.png", "pokemon/unown/question_mark/icon.png"}) {
            EXPECT_NE(exported.out.find(std::string("wrote ") + file + "\n"), std::string::npos) << file;
        }
        for (const char* absent : {"pokemon/unown/a/normal.pal", "pokemon/unown/b/shiny.pal", "name "}) {
            EXPECT_EQ(exported.out.find(absent), std::string::npos) << absent;
        }
        const std::string before = ReadFileBytes("demo.gba");
        const CliRun imported = RunCli({"import-pack", "demo.gba"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        // Picture 439, the last one, is read last, and the closing word says that the import
        // changed nothing.
        EXPECT_TRUE(imported.out.ends_with("read pokemon/unown/question_mark/icon.png\nunchanged\n"));
        // The first and last place found agree only if the line occurs no more than once, so the
        // shared palette is not read again for each Unown form.
        EXPECT_EQ(imported.out.find("read pokemon/unown/normal.pal\n"),
                  imported.out.rfind("read pokemon/unown/normal.pal\n"));
        EXPECT_TRUE(SameBytes(ReadFileBytes("demo.gba"), before));
        EXPECT_EQ(RunCli({"history", "demo.gba"}).out, "");
    }
}

// An edited pack, also as a decompilation's top folder, goes in as one
// change that undo takes back; a folder that is no Pokemon is skipped.
TEST_F(NamesTest, AnEditedPackIsOneChange) {
    Use(Built({}), false);
    ASSERT_EQ(RunCli({"export-pack", "demo.gba", "top/graphics/pokemon"}).status, 0);
    const std::string before = ReadFileBytes("demo.gba");
    // Another picture's palette is a valid file with other colours, which gives the import
    // something real to change.
    testing::WriteFileBytes(dir / "top/graphics/pokemon/zappikin/normal.pal",
                            ReadFileBytes(dir / "top/graphics/pokemon/mosspik/normal.pal"));
    std::filesystem::create_directories(PathFromUtf8(dir / "top/graphics/pokemon/extras/more"));
    testing::WriteFileBytes(dir / "top/graphics/pokemon/extras/more/notes.txt", "notes");
    // Only the top folder is given; the command finds graphics/pokemon below it by itself.
    const CliRun r = RunCli({"import-pack", "demo.gba", "top"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("read top/graphics/pokemon/zappikin/normal.pal\n"), std::string::npos);
    // The skipped folder is named by its path inside the pack, down to the one that holds the
    // file, and not merely as extras.
    EXPECT_NE(r.out.find("\nskipped extras/more\nchanged "), std::string::npos) << r.out.substr(r.out.size() - 200);
    const CliRun history = RunCli({"history", "demo.gba"});
    // The count covers the whole pack, pictures 0 to 439, although only one palette was edited.
    EXPECT_NE(history.out.find("import-pack top (440 Pok\u00e9mon)\n"), std::string::npos) << history.out;
    // A second entry would begin a line with 2, so its absence shows that the import made a single
    // one.
    EXPECT_EQ(history.out.find("\n2 "), std::string::npos);
    EXPECT_EQ(RunCli({"clamp", "demo.gba", "1", "zappikin"}).out, "IMAGE 25\n");
    ASSERT_EQ(RunCli({"undo", "demo.gba"}).status, 0);
    EXPECT_TRUE(SameBytes(ReadFileBytes("demo.gba"), before));
}

// Every refused folder is named at once and nothing goes in; with
// --skip-refused the others go in and the refused ones are still named.
TEST_F(NamesTest, RefusedFoldersAreListedTogether) {
    Use(Built({}), false);
    ASSERT_EQ(RunCli({"export-pack", "demo.gba"}).status, 0);
    // A valid edit beside the two broken folders: it must stay out while the import is refused as
    // a whole.
    testing::WriteFileBytes(dir / "pokemon/zappikin/normal.pal", ReadFileBytes(dir / "pokemon/mosspik/normal.pal"));
    testing::WriteFileBytes(dir / "pokemon/tuskin_f/front.png", "no picture");
    testing::WriteFileBytes(dir / "pokemon/dr_fizz/shiny.pal", "no palette");
    const std::string before = ReadFileBytes("demo.gba");
    const CliRun refused = RunCli({"import-pack", "demo.gba", "pokemon"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const std::size_t first = refused.err.find("\ntuskin_f: "), second = refused.err.find("\ndr_fizz: ");
    EXPECT_NE(first, std::string::npos) << refused.err;
    EXPECT_NE(second, std::string::npos) << refused.err;
    // Refusals follow picture numbers and not the alphabet: tuskin_f is 29 and dr_fizz 122. The
    // two checks for npos are needed as well, because npos is the largest value and a missing
    // second name would pass this comparison.
    EXPECT_LT(first, second);
    EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes("demo.gba"), before));
    EXPECT_EQ(RunCli({"history", "demo.gba"}).out, "");

    const CliRun skipping = RunCli({"import-pack", "demo.gba", "pokemon", "--skip-refused"});
    // Leaving folders out still counts as success, though their names go to the error output.
    EXPECT_EQ(skipping.status, 0) << skipping.err;
    EXPECT_NE(skipping.err.find("left out:\ntuskin_f: "), std::string::npos) << skipping.err;
    EXPECT_NE(skipping.out.find("changed "), std::string::npos);
    // 440 pictures less the two refused make 438.
    EXPECT_NE(RunCli({"history", "demo.gba"}).out.find("import-pack pokemon (438 Pok\u00e9mon)"), std::string::npos);
    // Status 2 marks a command line that is not understood, as against 1 for work that was
    // refused.
    EXPECT_EQ(RunCli({"import-pack", "demo.gba", "--bogus"}).status, 2);
    // The same option is accepted above after the folder; placed before it, the command line is
    // refused.
    EXPECT_EQ(RunCli({"import-pack", "demo.gba", "--skip-refused", "pokemon"}).status, 2);
}

// detect finds the names through the word of the game that points at them,
// in every layout, and its section makes the names work.
TEST_F(NamesTest, DetectFindsTheNamesWordAndCount) {
    const struct {
        Layout layout;
        // The offset of the word that points at the names, not of the names themselves. That is
        // why the plain and the moved ROM expect the same value.
        const char* word;
    } cases[] = {
        {{"ruby", {}, false}, "&H3DDBC"},
        {{"moved", {true, 5, 5, std::nullopt}, false}, "&H3DDBC"},
        {{"emerald", {false, 0, 0, ShippedRecord("BPEE", 0)}, false}, "&H1644C"},
        {{"fire red 1.1", {false, 0, 0, ShippedRecord("BPRE", 1)}, false}, "&H11464"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.label);
        Use(Built(c.layout.hack), false);
        const CliRun detected = RunCli({"detect", "demo.gba"});
        ASSERT_EQ(detected.status, 0) << detected.err;
        EXPECT_NE(detected.out.find(std::string("\nmonsternames = ") + c.word + "\nmonsternamescount = 412\n"),
                  std::string::npos)
            << detected.out;
        // The output of detect is used unaltered as the database, so it must be a complete section
        // that the next command can read.
        testing::WriteFileBytes(dir / "pokeroms.ini", detected.out);
        EXPECT_NE(RunCli({"names", "demo.gba"}).out.find("\n25 ZAPPIKIN zappikin\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace pelloran
