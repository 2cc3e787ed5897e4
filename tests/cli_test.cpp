/*
 * Runs whole command lines against made-up Ruby and Fire Red ROMs and INI databases, then compares
 * exit status, standard output, standard error and the files left behind. A fixture gives each
 * test its own temporary working folder with a ROM and a database, so commands and checks share
 * short relative names, and a test's later commands see what its earlier ones wrote. Status 0
 * stands for success, 1 for a refused or failed command and 2 for a usage error. A derived fixture
 * adds a ROM of another revision, and the last test, built outside Windows, writes into FIFOs and
 * devices.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "banks/picture_operations.h"
#include "cli/command_line.h"
#include "codec/image_file.h"
#include "common/file_system.h"
#include "common/numbers.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/same_bytes.h"
#include "tests/support/special_files.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::DatabaseFile;
using testing::ExpectedBmp;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::RubyUsLayout;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

using testing::CliRun;

// The member order matters: cwd is initialised from dir.path(), so dir has to be declared first.
// Destruction runs in reverse, so cwd goes before the folder object does. Both are in place before
// SetUp runs, which is why files written to dir / "ruby.gba" are later named plainly "ruby.gba".
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ruby.rom.WriteTo(dir / "ruby.gba");
        DatabaseFile db = testing::WithRubyUs();
        // A second record, so the Fire Red ROMs some tests write are found as record 2. Its values
        // choose different refusals: trainerbackpics -1 gives the message about uncompressed
        // backpics, the zeros give "location is not specified", and monsterpics &H100 leaves one
        // bank usable.
        db.AddSection("BPRE").Set("name", "Fire Red").Set("trainerbackpics", "-1").Set("trainerpics", "0")
            .Set("monsterpics", "&H100").Set("monsterbackpics", "0").Set("monsterpiccount", "2");
        db.WriteTo(dir / "pokeroms.ini");
        // Messages follow the locale in the environment, so without this the English texts
        // expected below would depend on the machine running the tests.
        testing::SetEnvironment("LC_ALL", "C");
    }
    // Also clears what the language test leaves behind, since its loop ends with LC_ALL set to
    // sv_SE.
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    // Every call is a separate run of the command line as if its error stream were no terminal.
    // Nothing but the working folder's files and the environment carries over from one call to the
    // next.
    CliRun Cli(const std::vector<std::string>& args) { return testing::RunCli(args); }

    // Gives numbers the form the commands print, upper-case hexadecimal without a prefix, such as
    // 1EC53C. The same text also serves as an offset argument for repoint and import.
    std::string Hex(std::int32_t v) const { return ToHex(v); }

    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    // One built ROM used by reference and const, so a test that needs a changed ROM copies
    // ruby.rom first and writes the copy to disk.
    const testing::RubyUsRom& ruby = BuiltRubyUsRom();
};

// Usage errors are caught before any picture is written. The table covers a missing command, an
// unknown option and command, too few and too many arguments, an unsupported language and an
// option without its value. Bank 7 is one past the last bank, 6, and "01" shows that a bank has to
// be written without a leading zero.
TEST_F(CliTest, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--help"}, 0},
        {{"--bogus", "info", "ruby.gba"}, 2},
        {{"frobnicate", "ruby.gba"}, 2},
        {{"export", "ruby.gba", "1"}, 2},
        {{"export", "ruby.gba", "1", "0", "a.bmp", "extra"}, 2},
        {{"export", "ruby.gba", "7", "0"}, 2},
        {{"clamp", "ruby.gba", "01", "0"}, 2},
        {{"--lang", "de", "info", "ruby.gba"}, 2},
        {{"--db"}, 2},
        {{"--db", "pokeroms.ini"}, 2},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        // No case here may reach the export, whose default output is poke.bmp. As nothing writes
        // that file, it needs no removal between cases.
        EXPECT_FALSE(FileExists("poke.bmp"));
    }
    const CliRun help = Cli({"--help"});
    for (const char* command : {"info", "export", "next", "prev", "clamp", "dump", "repoint", "unown"}) {
        // The two leading spaces and the trailing one tie the match to the start of a usage line,
        // so a command's name inside a summary sentence doesn't count.
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
    // Running without arguments prints the same help text, but on standard error and with status
    // 2, where --help uses standard output and status 0.
    EXPECT_EQ(Cli({}).err, help.out);
    EXPECT_EQ(Cli({"--version"}).out, "pelloran-cli 0.1.0\n");
}

// Every command takes exactly the arguments its usage line in --help names:
// the words without brackets, and as many bracketed ones as it shows.
TEST_F(CliTest, EveryCommandTakesTheArgumentsItsUsageLineShows) {
    const std::string help = Cli({"--help"}).out;
    const std::size_t from = help.find("Commands:\n");
    ASSERT_NE(from, std::string::npos);
    // "Commands:\n" is 10 characters long, so the text starts just after that heading and ends at
    // the first blank line. Other sections of the help are not parsed.
    std::istringstream lines(help.substr(from + 10, help.find("\n\n", from) - from - 10));
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        // Command names begin in the third column, after two spaces. A line with another space
        // there continues the summary above it and holds no command.
        if (line.size() < 3 || line[2] == ' ') continue;  // a summary's second line
        std::istringstream words(line);
        std::string command, word;
        words >> command;
        std::size_t required = 0, optional = 0;
        // Counting stops at the first word that begins neither with a bracket nor with a capital,
        // which is where the summary starts. For "import ROM BANK PICTURE FILE [GFX]" this gives 4
        // required and 1 optional. A summary starting with a capital letter would be counted as an
        // argument.
        while (words >> word && (word[0] == '[' || std::isupper(static_cast<unsigned char>(word[0])))) {
            (word[0] == '[' ? optional : required) += 1;
        }
        ++commands;
        // Runs the command with dummy arguments and looks for the argument-count message alone.
        // Other failures, such as a ROM named "x" that doesn't exist, still mean the count was
        // accepted. The second argument is "1" because that is where commands such as export
        // expect a bank.
        const auto takes = [&](std::size_t count) {
            std::vector<std::string> args = {command};
            for (std::size_t i = 0; i < count; ++i) args.push_back(i == 1 ? "1" : "x");
            return Cli(args).err.find("wrong number of arguments") == std::string::npos;
        };
        // The count is unsigned, so each listed command needs at least one required argument for
        // this subtraction to make sense.
        EXPECT_FALSE(takes(required - 1)) << command;
        EXPECT_TRUE(takes(required)) << command;
        EXPECT_TRUE(takes(required + optional)) << command;
        EXPECT_FALSE(takes(required + optional + 1)) << command;
    }
    // Keeps the test from passing on nothing: if the layout of the help changed and no line were
    // recognised, the loop above would check no command at all.
    EXPECT_GE(commands, 12);
}

// A bank that can't be used gets a "refused" line with its message number and text, and the
// command still succeeds. An unsupported ROM gives status 1, though its code, revision and the
// database are printed all the same. Records count from 1 in the order of the database, and -1
// means none matched.
TEST_F(CliTest, InfoNamesTheRecordAndItsBanks) {
    CliRun r = Cli({"info", "ruby.gba"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "code AXVE\nrevision 0\nrecord 1\nname Ruby (US)\n"
              "bank 0 gfx 1EC53C pal 1EC7D4 count 83 height 64 prefix pics\\trainer-\n"
              "bank 1 gfx 1E8354 pal 1EA5B4 count 440 height 64 prefix pics\\pkmn-\n"
              "bank 2 gfx 1ECAE4 pal 1ECAFC count 3 height 256 prefix pics\\tback-\n"
              "bank 3 gfx 1E97F4 pal 1EB374 count 440 height 64 prefix pics\\pback-\n"
              "bank 4 refused 240 Icon pics location is not specified in INI (the key monstericons is missing).\n"
              "bank 5 refused 241 Footprint pics location is not specified in INI (the key monsterfootprints is "
              "missing).\n"
              "bank 6 refused 421 Overworld sprites location is not specified in INI (the key overworlds is "
              "missing).\n"
              "database pokeroms.ini\n");
    EXPECT_EQ(r.err, "");

    // The record is chosen by the game code, so a ROM of 0x200 bytes with little but a header is
    // enough. Bank 1 shows gfx 100 from the database's &H100, and pal 0 because that record has no
    // palette key.
    SyntheticRom fireRed(0x200, "BPRE");
    fireRed.WriteTo(dir / "fr.gba");
    r = Cli({"info", "fr.gba"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "code BPRE\nrevision 0\nrecord 2\nname Fire Red\n"
              "bank 0 refused 101 Trainer pics location is not specified in INI.\n"
              "bank 1 gfx 100 pal 0 count 2 height 64 prefix pics\\pkmn-\n"
              "bank 2 refused 103 Fire Red and Leaf Green have uncompressed trainer backpics.\n"
              "bank 3 refused 105 Pok\xc3\xa9mon backpics location is not specified in INI.\n"
              "bank 4 refused 240 Icon pics location is not specified in INI (the key monstericons is missing).\n"
              "bank 5 refused 241 Footprint pics location is not specified in INI (the key monsterfootprints is "
              "missing).\n"
              "bank 6 refused 421 Overworld sprites location is not specified in INI (the key overworlds is "
              "missing).\n"
              "database pokeroms.ini\n");

    SyntheticRom odd(0x200, std::string("A\x01Z", 3));
    // The game code starts at 0xAC, so cutting the file at 0xAF leaves its first three characters
    // and no revision byte, which sits at 0xBC. That gives "revision none" and a code of three
    // characters, its control byte shown as \x01.
    odd.bytes().resize(0xAF);
    odd.WriteTo(dir / "odd.gba");
    r = Cli({"info", "odd.gba"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "code A\\x01Z\nrevision none\nrecord -1\ndatabase pokeroms.ini\n");
    EXPECT_EQ(r.err, "Unsupported ROM.\n");
}

// Trouble with the database is a warning, not a failure. A missing file leads to the built-in Ruby
// record, recognisable by "(failsave)" in its name, and a malformed line is reported while the
// command still finishes with status 0.
TEST_F(CliTest, DatabaseMessagesGoToStandardErrorAndTheCommandGoesOn) {
    CliRun r = Cli({"--db", "nowhere.ini", "info", "ruby.gba"});
    EXPECT_EQ(r.status, 0);
    // A find result of 0 means the message opens the error output. The address after "from" is
    // left out of the check.
    EXPECT_EQ(r.err.find("nowhere.ini not found. Download it from "), 0u);
    EXPECT_NE(r.err.find("\n\nUsing built-in Ruby (US) data...\n"), std::string::npos);
    // Messages of several lines have to end their lines with a plain line feed.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_NE(r.out.find("name Ruby (failsave)\n"), std::string::npos);

    // The file has CRLF line ends, yet the message quotes 'broken line' without the carriage
    // return.
    testing::WriteTextFile("broken.ini", "[AXVE]\r\nmonsterpics = &H1E8354\r\nbroken line\r\n");
    r = Cli({"--db", "broken.ini", "clamp", "ruby.gba", "1", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Expected equal sign in line 'broken line'.\n");
    EXPECT_EQ(r.out, "IMAGE 5\n");
}

// export writes one picture and prints its offsets, while next and prev print the number they land
// on first and then export it. At the ends they stay put: next from 439, the last of 440, gives
// 439 again, and prev from 0 gives 0. Text that is no number is echoed by next with status 0 and
// no picture, but export refuses it.
TEST_F(CliTest, ExportAndTheArrows) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        int picture;  // of the Pokemon bank, written to poke.bmp; -1 none
    } cases[] = {
        {{"export", "ruby.gba", "1", "7"}, 0,
         "GFX " + Hex(ruby.monsters[7].picOffset) + "\nPAL " + Hex(ruby.monsters[7].palOffset) + "\n", 7},
        {{"next", "ruby.gba", "1", "439"}, 0,
         "IMAGE 439\nGFX " + Hex(ruby.monsters[439].picOffset) + "\nPAL " + Hex(ruby.monsters[439].palOffset) + "\n",
         439},
        {{"prev", "ruby.gba", "1", "0"}, 0,
         "IMAGE 0\nGFX " + Hex(ruby.monsters[0].picOffset) + "\nPAL " + Hex(ruby.monsters[0].palOffset) + "\n", 0},
        {{"next", "ruby.gba", "1", "abc"}, 0, "IMAGE abc\n", -1},
        {{"export", "ruby.gba", "1", "abc"}, 1, "", -1},
        {{"export", "missing.gba", "1", "0"}, 1, "", -1},
    };
    for (const auto& c : cases) {
        // An earlier case may have left its picture here, which would defeat the check that a
        // failing case writes none.
        std::remove("poke.bmp");
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        if (c.picture >= 0) {
            const auto& p = ruby.monsters[static_cast<std::size_t>(c.picture)];
            // The expected file is built from the tiles and palette the ROM was made from, so
            // reading the entry, unpacking the data and writing the BMP are checked together.
            const auto bmp = ExpectedBmp(p.tiles, p.palette, 64);
            EXPECT_EQ(ReadFileBytes("poke.bmp"), std::string(bmp.begin(), bmp.end()));
        } else {
            EXPECT_FALSE(FileExists("poke.bmp"));
        }
    }
    EXPECT_EQ(Cli({"export", "ruby.gba", "1", "abc"}).err, "The picture number \"abc\" is not a number.\n");

    // A BMP name of one's own; an entry of 0 still shows its offset.
    SyntheticRom broken = ruby.rom;
    // An entry holds a ROM address, and the offset shown is that address minus 0x08000000. For 0
    // the subtraction wraps in 32 bits to F8000000, which the command prints before refusing it.
    broken.SetEntry(RubyUsLayout::kTrainerPics, 3, 0);
    broken.WriteTo(dir / "broken.gba");
    const CliRun r = Cli({"export", "broken.gba", "0", "3", "three.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "GFX F8000000\nPAL " + Hex(ruby.trainers[3].palOffset) + "\n");
    EXPECT_EQ(r.err, "The picture offset F8000000 lies outside the ROM file.\n");
    EXPECT_FALSE(FileExists("three.bmp"));
    // The same command on the intact ROM writes three.bmp, so the refusal above comes from the
    // zeroed entry and not from the file name.
    EXPECT_EQ(Cli({"export", "ruby.gba", "0", "3", "three.bmp"}).status, 0);
    EXPECT_TRUE(FileExists("three.bmp"));
}

// Only the upper end is limited: with 440 pictures in bank 1, 500 becomes 439, while -3 and text
// that is no number pass through as typed. Without a ROM to read the count from, the number stays
// as it was. A missing file gives a message and status 1, but a folder gives neither.
TEST_F(CliTest, Clamp) {
    std::filesystem::create_directory("folder.gba");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"clamp", "ruby.gba", "1", "500"}, 0, "IMAGE 439\n", ""},
        {{"clamp", "ruby.gba", "0", "-3"}, 0, "IMAGE -3\n", ""},
        {{"clamp", "ruby.gba", "2", "abc"}, 0, "IMAGE abc\n", ""},
        {{"clamp", "missing.gba", "1", "500"}, 1, "IMAGE 500\n", "Unsupported rom.\n"},
        {{"clamp", "folder.gba", "1", "500"}, 0, "IMAGE 500\n", ""},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    }
}

// A dump writes one numbered file per picture, and the number of files written is the one line on
// standard output. The question and any refusal go to standard error, so scripts can read the
// count by itself.
TEST_F(CliTest, DumpWritesTheBankUnderPics) {
    const CliRun r = Cli({"dump", "ruby.gba", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dumped 3\n");
    // The question is answered Yes but still shown; not a terminal, so no progress line.
    EXPECT_EQ(r.err, "Dumping a whole bank can take a while. Are you sure you want to do this?\n");
    for (int i = 0; i < 3; ++i) {
        const auto& p = ruby.trainerBacks[static_cast<std::size_t>(i)];
        const auto bmp = ExpectedBmp(p.tiles, p.palette, 256);
        // A single digit after "00" makes the three-digit number of the file name, which works
        // here because the bank holds 3 pictures.
        EXPECT_EQ(ReadFileBytes("pics/tback-00" + std::to_string(i) + ".bmp"), std::string(bmp.begin(), bmp.end()));
    }
    EXPECT_FALSE(FileExists("poke.bmp"));

    // On a terminal the file being written shows on one line, ended at the end.
    std::ostringstream out, err;
    // Calls the command line directly because the last argument, true, stands for error output on
    // a terminal. Each progress text then starts with a carriage return to overwrite the one
    // before, and a final line feed leaves the cursor on a fresh line.
    EXPECT_EQ(RunCommandLine({"dump", "ruby.gba", "2"}, out, err, true), 0);
    EXPECT_NE(err.str().find("\rpics\\tback-002.bmp"), std::string::npos);
    EXPECT_EQ(err.str().back(), '\n');

    // A refused bank still shows the question first and reports "dumped 0", with status 1.
    SyntheticRom fireRed(0x200, "BPRE");
    fireRed.WriteTo(dir / "fr.gba");
    const CliRun refused = Cli({"dump", "fr.gba", "2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "dumped 0\n");
    EXPECT_EQ(refused.err,
              "Dumping a whole bank can take a while. Are you sure you want to do this?\n"
              "Fire Red and Leaf Green have uncompressed trainer backpics.\n");
}

// repoint changes the picture and palette entries of one number and then exports the result, so
// the output and the BMP are those of the new target. Here trainer 4 is made to show trainer 1's
// picture.
TEST_F(CliTest, RepointWritesTheEntriesAndExports) {
    const std::string before = ReadFileBytes("ruby.gba");
    const auto& pic = ruby.trainers[1];
    CliRun r = Cli({"repoint", "ruby.gba", "0", "4", Hex(pic.picOffset), Hex(pic.palOffset), "four.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + Hex(pic.picOffset) + "\nPAL " + Hex(pic.palOffset) + "\n");
    std::string expected = before;
    // An entry takes 8 bytes, so entry 4 begins 32 bytes into each table. Its first 4 bytes hold
    // the ROM address, lowest byte first: offset 1EC53C becomes address 081EC53C, stored as 3C C5
    // 1E 08. The other 4 bytes of the entry stay as they were.
    for (const std::int32_t table : {RubyUsLayout::kTrainerPics, RubyUsLayout::kTrainerPals}) {
        const std::int32_t offset = table == RubyUsLayout::kTrainerPics ? pic.picOffset : pic.palOffset;
        const auto address = static_cast<std::uint32_t>(offset) + 0x08000000u;
        for (int k = 0; k < 4; ++k) expected[static_cast<std::size_t>(table + 32 + k)] = static_cast<char>(address >> (8 * k));
    }
    // Comparing the whole file also proves that nothing outside the two entries was touched.
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), expected));
    const auto bmp = ExpectedBmp(pic.tiles, pic.palette, 64);
    EXPECT_EQ(ReadFileBytes("four.bmp"), std::string(bmp.begin(), bmp.end()));

    // The number is checked before the ROM is written, so the file still equals the result of the
    // first repoint.
    r = Cli({"repoint", "ruby.gba", "0", "-1", "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Picture number -1 is not in this bank, which holds 83 pictures.\n");
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), expected));
}

// Typos and numbers past the bank: one message, nothing on stdout, the ROM as it was.
TEST_F(CliTest, RefusedExportsAndRepointsWriteNothing) {
    const std::string before = ReadFileBytes("ruby.gba");
    // The message about an offset outside the file names the highest valid offset and the matching
    // ROM address. Both come from the file's size here, so the test doesn't depend on how large
    // the synthetic ROM is.
    const std::string last = Hex(static_cast<std::int32_t>(before.size()) - 1);
    const std::string lastAddress = Hex(static_cast<std::int32_t>(before.size()) - 1 + 0x08000000);
    // The case with "100" and "zz" matters most: the picture offset is good and the palette offset
    // isn't, so both have to be checked before either is written. 8D40FFC is read as a ROM
    // address, offset D40FFC, which is past the end of this file.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"export", "ruby.gba", "1", "440"}, "Picture number 440 is not in this bank, which holds 440 pictures.\n"},
        {{"export", "ruby.gba", "1", "-1"}, "Picture number -1 is not in this bank, which holds 440 pictures.\n"},
        {{"export", "ruby.gba", "2", "25"}, "Picture number 25 is not in this bank, which holds 3 pictures.\n"},
        {{"prev", "ruby.gba", "1", "-3"}, "Picture number -3 is not in this bank, which holds 440 pictures.\n"},
        {{"repoint", "ruby.gba", "1", "25", "xyz", "zz"},
         "The picture offset \"xyz\" is no hexadecimal number. Type a file offset such as 1EC53C, or a ROM address "
         "such as 81EC53C. Nothing was written.\n"},
        {{"repoint", "ruby.gba", "1", "25", "100", "zz"},
         "The palette offset \"zz\" is no hexadecimal number. Type a file offset such as 1EC53C, or a ROM address "
         "such as 81EC53C. Nothing was written.\n"},
        {{"repoint", "ruby.gba", "1", "25", "8D40FFC", "8D413A8"},
         "The picture offset \"8D40FFC\" lies outside the ROM file, whose offsets run from 0 to " + last +
             " (ROM addresses 8000000 to " + lastAddress + "). Nothing was written.\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
        // prev is the exception to an empty standard output: it prints the number it arrived at,
        // here -3 unchanged, before the export refuses that number.
        EXPECT_EQ(r.out, c.args[0] == "prev" ? "IMAGE -3\n" : "") << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), before));
        EXPECT_FALSE(FileExists("poke.bmp"));
    }

    // The addresses a debugger shows work as the offsets they stand for.
    const auto& pic = ruby.monsters[7];
    // A value may be given as a ROM address, with or without a leading zero: 81E8354 and 081E8354
    // both mean offset 1E8354. The output shows plain offsets again.
    const CliRun r = Cli({"repoint", "ruby.gba", "1", "25", Hex(pic.picOffset + 0x08000000),
                          "0" + Hex(pic.palOffset + 0x08000000)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + Hex(pic.picOffset) + "\nPAL " + Hex(pic.palOffset) + "\n");
}

// An entry pointing past 32 MiB shows an offset that reads like a ROM
// address; given back unchanged it still names the entry, so the repoint
// writes nothing and only the export after it complains.
TEST_F(CliTest, RepointTakesBackAnOffsetThatLooksLikeAnAddress) {
    SyntheticRom rom = ruby.rom;
    // 0x10D40FFC minus 0x08000000 is 0x08D40FFC. Read as an address, that text would mean offset
    // D40FFC, a different place, so repoint has to compare it with the entry's present offset
    // first.
    rom.SetEntry(RubyUsLayout::kMonsterPics, 25, 0x10D40FFC);
    rom.WriteTo(dir / "ruby.gba");
    const std::string before = ReadFileBytes("ruby.gba");
    const std::string pal = Hex(ruby.monsters[25].palOffset);
    const std::string outside = "The picture offset 8D40FFC lies outside the ROM file.\n";
    CliRun r = Cli({"export", "ruby.gba", "1", "25"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, outside);
    EXPECT_EQ(r.out, "GFX 8D40FFC\nPAL " + pal + "\n");
    // The test before this one refuses the same text for an entry that holds another offset. Here
    // the message is the export's own, without "Nothing was written", which shows that repoint
    // accepted the value.
    r = Cli({"repoint", "ruby.gba", "1", "25", "8D40FFC", pal});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "GFX 8D40FFC\nPAL " + pal + "\n");  // the export after it ran
    EXPECT_EQ(r.err, outside);
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), before));
}

// Turns a letter, "!" or "?" into a picture number and a Pokemon bank. Front banks 0 and 1 lead to
// bank 1, back banks 2 and 3 to bank 3. A is 201, the last letter Z is 437, and "!" and "?" follow
// as 438 and 439; an empty text gives 0. A missing ROM produces a message but, unlike with clamp,
// the status stays 0.
TEST_F(CliTest, UnownShortcut) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"unown", "ruby.gba", "0", "a"}, "UNOWN A\nIMAGE 201\nBANK 1\n", ""},
        {{"unown", "ruby.gba", "2", "z"}, "UNOWN Z\nIMAGE 437\nBANK 3\n", ""},
        {{"unown", "ruby.gba", "3", "?"}, "UNOWN ?\nIMAGE 439\nBANK 3\n", ""},
        {{"unown", "ruby.gba", "1", ""}, "UNOWN \nIMAGE 0\nBANK 1\n", ""},
        {{"unown", "missing.gba", "2", "!"}, "UNOWN !\nIMAGE 438\nBANK 3\n", "Unsupported rom.\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    }
}

// --lang wins over the environment, as the last case shows with "en" against sv_SE. From LC_ALL
// just the language part counts, so es_MX and sv_FI work, and one without a translation, such as
// de_DE, falls back to English. Asking for "de" with --lang is a usage error instead.
TEST_F(CliTest, MessagesInTheChosenLanguage) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        // The Swedish text is split into two literals because a hexadecimal escape takes in every
        // hex digit that follows, and the "d" after \xb6 would become part of it.
        std::string err;
    } cases[] = {
        {{"--lang", "es", "export", "missing.gba", "1", "0"}, "C", "ROM no soportada...\n"},
        {{"--lang", "sv", "export", "missing.gba", "1", "0"}, "C", "ROM som ej st\xc3\xb6" "djs.\n"},
        {{"export", "missing.gba", "1", "0"}, "es_MX.UTF-8", "ROM no soportada...\n"},
        {{"export", "missing.gba", "1", "0"}, "sv_FI", "ROM som ej st\xc3\xb6" "djs.\n"},
        {{"export", "missing.gba", "1", "0"}, "de_DE.UTF-8", "Unsupported ROM.\n"},
        {{"--lang", "en", "export", "missing.gba", "1", "0"}, "sv_SE", "Unsupported ROM.\n"},
    };
    for (const auto& c : cases) {
        testing::SetEnvironment("LC_ALL", c.env);
        EXPECT_EQ(Cli(c.args).err, c.err) << c.env;
    }
}

// ---------------------------------------------------------------------------
// Releases that share a game code, and which database is read.

// A Ruby ROM whose header says revision 1, and a database whose revision-0
// record points 0x18 bytes before the ROM's real tables, as the first
// release's tables lie before those of 1.1.
class RevisionTest : public CliTest {
protected:
    // Three entries of 8 bytes each. Through the revision-0 record, entry n is therefore read from
    // where the real table keeps entry n - 3.
    static constexpr std::int32_t kShift = 0x18;

    void SetUp() override {
        CliTest::SetUp();
        SyntheticRom rom = ruby.rom;
        // Byte 0xBC of the header holds the revision. The other bytes stay the same, so the two
        // records can be told apart by nothing else in this ROM.
        rom.bytes()[0xBC] = 1;
        rom.WriteTo(dir / "ruby11.gba");
        DatabaseFile db;
        // The revision-0 record comes first on purpose: a lookup that stopped at the first
        // matching game code would pick it and use the shifted tables.
        testing::AddRubyUs(db).Set("revision", "0")
            .Set("trainerpics", "&H" + Hex(RubyUsLayout::kTrainerPics - kShift))
            .Set("trainerpals", "&H" + Hex(RubyUsLayout::kTrainerPals - kShift))
            .Set("monsterpics", "&H" + Hex(RubyUsLayout::kMonsterPics - kShift))
            .Set("monsterpals", "&H" + Hex(RubyUsLayout::kMonsterPals - kShift));
        testing::AddRubyUs(db).Set("revision", "1").Set("name", "Ruby (US) 1.1");
        db.WriteTo(dir / "revisions.ini");
    }
};

// The revision has to match as well as the code. A ROM for which no record fits is unsupported,
// even if the database knows its game code.
TEST_F(RevisionTest, InfoShowsTheRevisionAndTheRecordForIt) {
    CliRun r = Cli({"--db", "revisions.ini", "info", "ruby11.gba"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "code AXVE\nrevision 1\nrecord 2\nname Ruby (US) 1.1\n"
              "bank 0 gfx 1EC53C pal 1EC7D4 count 83 height 64 prefix pics\\trainer-\n"
              "bank 1 gfx 1E8354 pal 1EA5B4 count 440 height 64 prefix pics\\pkmn-\n"
              "bank 2 gfx 1ECAE4 pal 1ECAFC count 3 height 256 prefix pics\\tback-\n"
              "bank 3 gfx 1E97F4 pal 1EB374 count 440 height 64 prefix pics\\pback-\n"
              "bank 4 refused 240 Icon pics location is not specified in INI (the key monstericons is missing).\n"
              "bank 5 refused 241 Footprint pics location is not specified in INI (the key monsterfootprints is "
              "missing).\n"
              "bank 6 refused 421 Overworld sprites location is not specified in INI (the key overworlds is "
              "missing).\n"
              "database revisions.ini\n");

    // No record for revision 2, and the built-in record is revision 0's.
    SyntheticRom rom = ruby.rom;
    // Revision 2 has neither a record in revisions.ini nor a built-in one, so the record is -1
    // rather than that of the nearest revision.
    rom.bytes()[0xBC] = 2;
    rom.WriteTo(dir / "ruby12.gba");
    r = Cli({"--db", "revisions.ini", "info", "ruby12.gba"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "code AXVE\nrevision 2\nrecord -1\ndatabase revisions.ini\n");
    EXPECT_EQ(r.err, "Unsupported ROM.\n");

    // With the database missing, the built-in record is the one candidate, and it doesn't fit
    // revision 1. The message about the missing file may come first, so the error text is searched
    // instead of compared.
    r = Cli({"--db", "nowhere.ini", "info", "ruby11.gba"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "code AXVE\nrevision 1\nrecord -1\ndatabase built-in\n");
    EXPECT_NE(r.err.find("Unsupported ROM.\n"), std::string::npos);
}

// Looked up by game code alone, the 1.1 ROM would take the first record's
// tables: wrong pictures, and a repoint written into the wrong entries.
TEST_F(RevisionTest, ExportAndRepointUseTheRevisionsTables) {
    const auto& pic = ruby.monsters[7];
    // Taken from the shifted tables, picture 7 would be the real entry 4, since 7 * 8 - 0x18 = 32,
    // and both offsets and BMP would differ.
    CliRun r = Cli({"--db", "revisions.ini", "export", "ruby11.gba", "1", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + Hex(pic.picOffset) + "\nPAL " + Hex(pic.palOffset) + "\n");
    const auto bmp = ExpectedBmp(pic.tiles, pic.palette, 64);
    EXPECT_EQ(ReadFileBytes("poke.bmp"), std::string(bmp.begin(), bmp.end()));

    const std::string before = ReadFileBytes("ruby11.gba");
    const auto& other = ruby.trainers[1];
    // Through the wrong record, entry 4 would be written at 32 - 24 = 8 bytes into the real table,
    // overwriting entry 1. The byte comparison below would show both the stray write and the
    // missing one.
    r = Cli({"--db", "revisions.ini", "repoint", "ruby11.gba", "0", "4", Hex(other.picOffset),
             Hex(other.palOffset)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = before;
    for (const std::int32_t table : {RubyUsLayout::kTrainerPics, RubyUsLayout::kTrainerPals}) {
        const std::int32_t offset = table == RubyUsLayout::kTrainerPics ? other.picOffset : other.palOffset;
        const auto address = static_cast<std::uint32_t>(offset) + 0x08000000u;
        for (int k = 0; k < 4; ++k) expected[static_cast<std::size_t>(table + 32 + k)] = static_cast<char>(address >> (8 * k));
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby11.gba"), expected));
}

// Without --db the working folder's pokeroms.ini is read; a test program has
// no installed copy beside it, so without one the built-in record is used.
TEST_F(CliTest, DefaultDatabaseIsTheWorkingFoldersFile) {
    CliRun r = Cli({"info", "ruby.gba"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nname Ruby (US)\n"), std::string::npos);
    // The last line names the database actually used, so the check starts at the last occurrence
    // of the word "database".
    EXPECT_EQ(r.out.substr(r.out.rfind("database")), "database pokeroms.ini\n");

    std::remove("pokeroms.ini");
    r = Cli({"info", "ruby.gba"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("pokeroms.ini not found. Download it from "), 0u);
    EXPECT_NE(r.out.find("\nname Ruby (failsave)\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.rfind("database")), "database built-in\n");
}

// import puts a picture file back into the ROM and reports the entry's offsets, then either
// "unchanged" or the number of bytes that differ. A refused import leaves the file alone.
TEST_F(CliTest, ImportPrintsTheEntriesAndWhatChanged) {
    // The copy is 0x1000 bytes longer than the shared ROM and replaces the ruby.gba that SetUp
    // wrote.
    SyntheticRom padded = ruby.rom;
    padded.PadTo(padded.bytes().size() + 0x1000);
    padded.WriteTo(dir / "ruby.gba");
    const auto& pic = ruby.monsters[25];
    const std::string entries = "GFX " + Hex(pic.picOffset) + "\nPAL " + Hex(pic.palOffset) + "\n";

    // An export put back as it is, PNG or BMP, changes nothing.
    for (const char* file : {"pic.png", "pic.bmp"}) {
        ASSERT_EQ(Cli({"export", "ruby.gba", "1", "25", file}).status, 0);
        const CliRun r = Cli({"import", "ruby.gba", "1", "25", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, entries + "unchanged\n");
        EXPECT_EQ(r.err, "");
    }
    // A PNG file starts with one marker byte and then the letters PNG, so this confirms that the
    // extension chose the format.
    EXPECT_EQ(ReadFileBytes("pic.png").substr(1, 3), "PNG");

    // One colour edited: the palette changes in its place, the tiles stay.
    std::string bmp = ReadFileBytes("pic.bmp");
    // A BMP has 54 bytes of headers (14 + 40) and then 4 bytes per colour in the order blue,
    // green, red, zero. Offset 54 + 4 is colour 1, set to blue 08 and red F8. Both are multiples
    // of 8 and so fit the ROM's 5-bit channels as 1 and 31, which lets the later export match
    // exactly. The explicit length keeps the zero bytes in the string.
    bmp.replace(54 + 4, 4, std::string("\x08\x00\xF8\x00", 4));
    testing::WriteFileBytes("edited.bmp", bmp);
    const std::string before = ReadFileBytes("ruby.gba");
    CliRun r = Cli({"import", "ruby.gba", "1", "25", "edited.bmp", Hex(pic.picOffset)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string after = ReadFileBytes("ruby.gba");
    std::size_t changed = 0;
    // Adds 1 for every byte that differs, because the number after "changed" counts bytes of the
    // ROM, not colours or pictures.
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(r.out, entries + "changed " + std::to_string(changed) + "\n");
    ASSERT_EQ(Cli({"export", "ruby.gba", "1", "25", "again.bmp"}).status, 0);
    // The edited file comes back byte for byte, which confirms both the new colour and the
    // untouched tiles.
    EXPECT_EQ(ReadFileBytes("again.bmp"), bmp);

    // A refusal: its message, nothing on stdout, the ROM as it was.
    r = Cli({"import", "ruby.gba", "1", "440", "pic.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Picture number 440 is not in this bank, which holds 440 pictures.\n");
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), after));

    EXPECT_EQ(Cli({"import", "ruby.gba", "1", "25"}).status, 2);
    EXPECT_EQ(Cli({"import", "ruby.gba", "1", "25", "pic.bmp", "0", "extra"}).status, 2);
    EXPECT_NE(Cli({"--help"}).out.find("  import ROM BANK PICTURE FILE [GFX]"), std::string::npos);
}

// import-bank reads every numbered file in a folder, pics if none is named. "imported" counts the
// files taken in, a PICTURE line appears for those that altered the ROM, and "changed" is the
// total of altered bytes.
TEST_F(CliTest, ImportBankPrintsEachChangedPictureAndTheTotal) {
    SyntheticRom padded = ruby.rom;
    padded.PadTo(padded.bytes().size() + 0x1000);
    padded.WriteTo(dir / "ruby.gba");
    ASSERT_EQ(Cli({"dump", "ruby.gba", "2"}).status, 0);
    // Picture 1 gets a new colour 3 in its table; 0 and 2 stay as dumped.
    std::string bmp = ReadFileBytes("pics/tback-001.bmp");
    // Colour 3 lies at 54 + 4 * 3 = 66, past the headers and three colours of 4 bytes each.
    bmp.replace(54 + 4 * 3, 4, std::string("\x08\x00\xF8\x00", 4));
    testing::WriteFileBytes("pics/tback-001.bmp", bmp);
    const std::string before = ReadFileBytes("ruby.gba");

    CliRun r = Cli({"import-bank", "ruby.gba", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string after = ReadFileBytes("ruby.gba");
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_GT(changed, 0u);
    const auto& pic = ruby.trainerBacks[1];
    EXPECT_EQ(r.out, "PICTURE 1 GFX " + Hex(pic.picOffset) + " PAL " + Hex(pic.palOffset) + "\nimported 3\nchanged " +
                         std::to_string(changed) + "\n");
    ASSERT_EQ(Cli({"export", "ruby.gba", "2", "1", "again.bmp"}).status, 0);
    EXPECT_EQ(ReadFileBytes("again.bmp"), bmp);

    // Run again with the folder named, the same three files now match the ROM, the edited one
    // included, so no PICTURE line is printed.
    r = Cli({"import-bank", "ruby.gba", "2", "pics"});
    EXPECT_EQ(r.out, "imported 3\nunchanged\n");

    // A refusal: its message, nothing on stdout, the ROM as it was.
    testing::WriteFileBytes("pics/tback-002.png", "junk");
    r = Cli({"import-bank", "ruby.gba", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Picture 2 has two files, \"pics/tback-002.bmp\" and \"pics/tback-002.png\""), std::string::npos);
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), after));

    EXPECT_EQ(Cli({"import-bank", "ruby.gba"}).status, 2);
    EXPECT_EQ(Cli({"import-bank", "ruby.gba", "7"}).status, 2);
    EXPECT_EQ(Cli({"import-bank", "ruby.gba", "2", "pics", "extra"}).status, 2);
    EXPECT_NE(Cli({"--help"}).out.find("  import-bank ROM BANK [FOLDER]"), std::string::npos);
}

// Names outside ASCII through every kind of file the commands touch: the
// database, the ROM read and replaced, a picture written and read back, and
// a folder of dumped pictures listed.
TEST_F(CliTest, NamesOutsideAsciiWork) {
    SyntheticRom padded = ruby.rom;
    padded.PadTo(padded.bytes().size() + 0x1000);
    for (const std::string& name : testing::kNamesOutsideAscii) {
        SCOPED_TRACE(name);
        const std::string rom = name + ".gba", picture = name + ".bmp", folder = name + " pics";
        const std::string database = name + ".ini";
        padded.WriteTo(dir / rom);
        // The database is copied under the new name, and the last line of info must give that name
        // back unchanged.
        testing::WriteFileBytes(database, ReadFileBytes("pokeroms.ini"));

        CliRun r = Cli({"--db", database, "info", rom});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.rfind("database")), "database " + database + "\n");

        const auto& p = ruby.monsters[25];
        r = Cli({"export", rom, "1", "25", picture});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto bmp = ExpectedBmp(p.tiles, p.palette, 64);
        EXPECT_EQ(ReadFileBytes(picture), std::string(bmp.begin(), bmp.end()));

        // One colour edited and put back: the ROM is replaced under its name.
        std::string edited = ReadFileBytes(picture);
        edited.replace(54 + 4, 4, std::string("\x08\x00\xF8\x00", 4));
        testing::WriteFileBytes(picture, edited);
        // Naming the picture's present offset as GFX keeps the entry where it is, so the edit
        // shows up as a colour change in the ROM.
        r = Cli({"import", rom, "1", "25", picture, Hex(p.picOffset)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nchanged "), std::string::npos) << r.out;
        ASSERT_EQ(Cli({"export", rom, "1", "25", "again.bmp"}).status, 0);
        EXPECT_EQ(ReadFileBytes("again.bmp"), edited);

        ASSERT_EQ(Cli({"dump", rom, "2"}).status, 0);
        // Renaming onto a folder that has files in it would fail, so the target is cleared first.
        // Moving pics away also means the next name's dump starts with no such folder.
        // PathFromUtf8 is needed because on Windows a path made from a narrow string isn't read as
        // UTF-8.
        std::filesystem::remove_all(PathFromUtf8(folder));
        std::filesystem::rename("pics", PathFromUtf8(folder));
        r = Cli({"import-bank", rom, "2", folder});
        EXPECT_EQ(r.status, 0) << r.err;
        // The earlier edit was in bank 1, and bank 2 was dumped after it, so putting these files
        // back changes nothing.
        EXPECT_EQ(r.out, "imported 3\nunchanged\n");
    }
}

// --png switches the format and the extension of all files in a dump, with no BMP written beside
// them. BMP is the default and has no option of its own, so "--bmp" is a usage error.
TEST_F(CliTest, DumpIntoPngFiles) {
    CliRun r = Cli({"dump", "ruby.gba", "2", "--png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "dumped 3\n");
    for (const char* name : {"pics/tback-000.png", "pics/tback-001.png", "pics/tback-002.png"}) {
        EXPECT_EQ(ReadFileBytes(name).substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(FileExists("pics/tback-000.bmp"));
    r = Cli({"dump", "ruby.gba", "2", "--bmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

// Many files at once (their streams are made on several threads first):
// the ROM ends as the files imported one by one, in picture order, leave it.
TEST_F(CliTest, ImportBankOfManyFilesEndsAsTheImportsOneByOne) {
    // Both ROMs start out identical, with 0x40000 bytes of FF added, so any difference at the end
    // comes from the way the files were imported.
    const std::string padded = ReadFileBytes(dir / "ruby.gba") + std::string(0x40000, '\xFF');
    testing::WriteFileBytes(dir / "ruby.gba", padded);
    testing::WriteFileBytes(dir / "one-by-one.gba", padded);
    ASSERT_EQ(Cli({"dump", "ruby.gba", "1", "--png"}).status, 0);
    std::vector<std::string> files;
    for (std::int32_t n = 0; n < 440; ++n) {
        const std::string file = DumpFileName("pics/pkmn-", n, ".png");
        // Keeps every ninth picture, 0, 9, 18 and so on up to 432, which makes 49 files. The
        // others are deleted so that import-bank finds the edited ones alone.
        if (n % 9 != 0) {
            std::filesystem::remove(file);
            continue;
        }
        // Row and column give the index row * 64 + x, where the row is (x + n) % 64. For picture 9
        // the stroke starts in row 9 at index 576, wraps to row 0 at x = 55, and uses colour 1 + 9
        // % 15 = 10. Colour 0 is left out, and position and colour vary with the number.
        std::optional<ImportImage> image = ReadImageFile(file);
        ASSERT_TRUE(image.has_value()) << file;
        // Edited: a stroke across the picture in the picture's own colour 1 to 15.
        for (int x = 0; x < 64; ++x)
            image->indices[static_cast<std::size_t>((x + n) % 64 * 64 + x)] = static_cast<std::uint8_t>(1 + n % 15);
        const std::vector<std::uint8_t> png = EncodeIndexedPng(64, 64, 4, image->palette, image->indices);
        // Replaces the dumped file under its own name, which is how import-bank knows the picture
        // number.
        testing::WriteFileBytes(dir / file, std::string(png.begin(), png.end()));
        files.push_back(file);
    }
    const CliRun bank = Cli({"import-bank", "ruby.gba", "1"});
    ASSERT_EQ(bank.status, 0) << bank.err;
    EXPECT_NE(bank.out.find("imported " + std::to_string(files.size()) + "\n"), std::string::npos) << bank.out;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // files was filled in rising order from every ninth number, so files[k] belongs to picture
        // 9 * k.
        const CliRun one = Cli({"import", "one-by-one.gba", "1", std::to_string(9 * k), files[k]});
        ASSERT_EQ(one.status, 0) << files[k] << ": " << one.err;
    }
    // Compared inside EXPECT_TRUE so that a failure doesn't print two whole ROMs.
    EXPECT_TRUE(ReadFileBytes(dir / "ruby.gba") == ReadFileBytes(dir / "one-by-one.gba"));
}

#ifndef _WIN32

// A picture sent to a FIFO (a script piping it on), through a link to one, or
// to a device reaches it as the bytes a regular file would hold, and the
// name stays what it was.
TEST_F(CliTest, ExportSheetAndDumpWriteIntoFifosAndDevicesPosixOnly) {
    // These regular files are the reference: what arrives through a FIFO has to equal them byte
    // for byte.
    ASSERT_EQ(Cli({"export", "ruby.gba", "1", "1", "regular.bmp"}).status, 0);
    ASSERT_EQ(Cli({"sheet", "ruby.gba", "2", "regular.png"}).status, 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
        {{"export", "ruby.gba", "1", "1"}, "regular.bmp"},
        {{"sheet", "ruby.gba", "2"}, "regular.png"},
    };
    // A symbolic link may point at a name that doesn't exist yet, so the link can be made before
    // the FIFO.
    ASSERT_EQ(::symlink("out.fifo", "link.out"), 0);
    for (const auto& [command, regular] : commands) {
        for (const std::string name : {"out.fifo", "link.out"}) {
            // The reader has to be there before the command runs, because opening a FIFO for
            // writing waits until someone reads from it. It reads out.fifo in both rounds, since
            // writing to link.out ends up there too.
            testing::FifoReader reader("out.fifo");
            std::vector<std::string> args = command;
            args.push_back(name);
            const CliRun r = Cli(args);
            EXPECT_EQ(r.status, 0) << args[0] << ' ' << name << ": " << r.err;
            EXPECT_TRUE(reader.Received() == ReadFileBytes(regular)) << args[0] << ' ' << name;
        }
        // An export that wrote a new file and renamed it over the target would turn the FIFO or
        // the link into a regular file.
        EXPECT_TRUE(testing::IsFifo("out.fifo"));
        EXPECT_TRUE(testing::IsSymbolicLink("link.out"));
    }

    // A dump over names that are a FIFO, a link to one, and a device.
    ASSERT_EQ(Cli({"dump", "ruby.gba", "2", "--png"}).status, 0);
    const std::string first = ReadFileBytes("pics/tback-000.png"), second = ReadFileBytes("pics/tback-001.png");
    // The regular files were read into first and second above and must now go, so that special
    // files can take their names.
    for (const char* name : {"pics/tback-000.png", "pics/tback-001.png", "pics/tback-002.png"}) ::unlink(name);
    // A relative link target counts from the folder the link is in, so "../second.fifo" inside
    // pics means second.fifo in the working folder.
    ASSERT_EQ(::symlink("../second.fifo", "pics/tback-001.png"), 0);
    // Making a device may not be possible for the user running the test. The dump then creates a
    // regular file under that name, the count is still 3, and the device check below is skipped.
    const bool device = testing::MakeNullDevice("pics/tback-002.png");
    {
        // Both readers must exist before the dump starts, since it writes its pictures within one
        // run and would wait at a FIFO nobody reads.
        testing::FifoReader firstReader("pics/tback-000.png"), secondReader("second.fifo");
        const CliRun r = Cli({"dump", "ruby.gba", "2", "--png"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "dumped 3\n");
        EXPECT_TRUE(firstReader.Received() == first);
        EXPECT_TRUE(secondReader.Received() == second);
    }
    EXPECT_TRUE(testing::IsFifo("pics/tback-000.png"));
    EXPECT_TRUE(testing::IsSymbolicLink("pics/tback-001.png"));
    EXPECT_TRUE(testing::IsFifo("second.fifo"));
    if (device) {
        EXPECT_TRUE(testing::IsCharacterDevice("pics/tback-002.png"));
    }
}

#endif

}  // namespace
}  // namespace pelloran
