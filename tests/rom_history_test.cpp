// Missing fields of a step in the table of cases are meant empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "banks/rom/rom_history.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cli/command_line.h"
#include "common/numbers.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/same_bytes.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::CliRun;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using testing::WriteFileBytes;

// --- The file format ---------------------------------------------------------

RomHistory SampleHistory() {
    // Two changes of different kinds: one done that keeps the size, and one undone that makes the
    // file longer. Together they give the format tests both states and ranges with equal and
    // unequal sides.
    RomHistory history;
    RecordedChange first;
    first.time = 1700000000;
    first.description = "import bank 1 picture 25 a.bmp";
    first.sizeBefore = first.sizeAfter = 64;
    first.ranges = ChangedRanges(std::vector<std::uint8_t>(64, 1), [] {
        std::vector<std::uint8_t> b(64, 1);
        b[3] = 9;
        b[40] = 7;
        return b;
    }());
    // Copying takes over the time and sizeBefore, so only what differs is set below.
    RecordedChange second = first;
    second.done = false;
    second.description = "repoint bank 0 picture 3";
    second.sizeAfter = 70;
    // The sizes have to agree with the range: the last 4 of 64 bytes, from offset 60, give way to
    // 10, which makes 70.
    second.ranges = {{60, {1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}};
    history.changes = {first, second};
    // An index into changes, counted from 0, so it names the second change. Together with Done as
    // the state it came from, it says that the latest step was undoing that change.
    history.lastStep = 1;
    history.lastStepFrom = StepFrom::Done;
    return history;
}

TEST(HistoryFile, ReadsBackWhatWasWrittenAndTrustsNothingCutShortOrDamaged) {
    const std::vector<std::uint8_t> bytes = SerializeHistory(SampleHistory());
    RomHistory read;
    ASSERT_EQ(ParseHistory(bytes, read), HistoryStatus::Read);
    ASSERT_EQ(read.changes.size(), 2u);
    EXPECT_EQ(read.changes[1].description, "repoint bank 0 picture 3");
    EXPECT_FALSE(read.changes[1].done);
    EXPECT_EQ(read.lastStep, 1);
    // Writing the parsed history again and getting the same bytes checks the stored fields in one
    // go, without comparing them one by one.
    EXPECT_EQ(SerializeHistory(read), bytes);

    // Every cut, and every byte changed, is found; nothing of it is kept.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // Filled with a valid history before each call, so finding it empty proves that a failed
        // parse clears the result instead of leaving old changes in it. The first round cuts at 0:
        // an empty file is Damaged too.
        read = SampleHistory();
        EXPECT_EQ(ParseHistory(std::span(bytes).first(cut), read), HistoryStatus::Damaged) << cut;
        EXPECT_TRUE(read.changes.empty());
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> damaged = bytes;
        // Flipping one bit is sure to change the byte. Inside a description it mostly yields
        // another readable letter, so this is only found if the contents are checked as well as
        // the layout.
        damaged[at] ^= 0x20;
        EXPECT_EQ(ParseHistory(damaged, read), HistoryStatus::Damaged) << at;
    }
    std::vector<std::uint8_t> longer = bytes;
    // Bytes left over after a complete history count as damage, so nothing may be appended to the
    // file.
    longer.push_back(0);
    EXPECT_EQ(ParseHistory(longer, read), HistoryStatus::Damaged);
}

TEST(HistoryFile, RangesCoverEveryChangedByteAndNothingFar) {
    // Filled with 0xFF so that the unchanged bytes carried inside a range can be told from the
    // changed ones.
    std::vector<std::uint8_t> before(10000, 0xFF), after = before;
    after[5] = 1;
    after[9] = 2;      // close to the first: one range
    after[5000] = 3;   // far: a range of its own
    std::vector<ChangedRange> ranges = ChangedRanges(before, after);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].offset, 5);
    // Offsets 5 to 9 as one piece. The three bytes between the changes are unchanged but belong to
    // the range, so undo and redo also check them against the file.
    EXPECT_EQ(ranges[0].after, (std::vector<std::uint8_t>{1, 0xFF, 0xFF, 0xFF, 2}));
    EXPECT_EQ(ranges[1].offset, 5000);
    EXPECT_EQ(ranges[1].before, std::vector<std::uint8_t>{0xFF});
    // A longer file: the new tail is a range whose old bytes are none.
    after.resize(10004, 0);
    ranges = ChangedRanges(before, after);
    // The two earlier ranges remain and the added bytes 10000 to 10003 form the third.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[2].offset, 10000);
    EXPECT_TRUE(ranges[2].before.empty());
    EXPECT_EQ(ranges[2].after.size(), 4u);
    // Equal contents give no ranges, which is how a change that changes nothing can be recognised.
    EXPECT_TRUE(ChangedRanges(before, before).empty());
}

TEST(HistoryFile, KeepsTheNewestChangesWithinTheLimitAndTheNewestAlways) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    // Each change replaces 24 MiB, which the history keeps twice: two fit
    // only until the third comes, and one larger than the limit still stays.
    constexpr std::size_t kSize = 24 << 20;
    std::vector<std::uint8_t> rom(kSize, 0);
    WriteFileBytes("big.gba", std::string(rom.begin(), rom.end()));
    // Starting from zeros, round k fills the file with the value k. Each byte differs from the
    // round before, so the recorded range covers the whole file.
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::uint8_t> next(kSize, static_cast<std::uint8_t>(k));
        ASSERT_EQ(RecordAndReplace("big.gba", rom, next, "change " + std::to_string(k)), RecordStatus::Replaced);
        // The next round has to pass what the file now holds as its old contents, so rom follows
        // each replacement.
        rom = std::move(next);
    }
    RomHistory history;
    ASSERT_EQ(ReadRomHistory("big.gba", history), HistoryStatus::Read);
    // Changes 1 and 2 were dropped to make room, oldest first, while change 3 stayed although
    // nothing else is left beside it.
    ASSERT_EQ(history.changes.size(), 1u);
    EXPECT_EQ(history.changes[0].description, "change 3");
    // Old and new contents are equal, so nothing is recorded and the history read below still has
    // its one change.
    EXPECT_EQ(RecordAndReplace("big.gba", rom, rom, "nothing"), RecordStatus::Unchanged);
    ASSERT_EQ(ReadRomHistory("big.gba", history), HistoryStatus::Read);
    EXPECT_EQ(history.changes.size(), 1u);
}

// A process that ends after writing the history and before replacing the ROM
// leaves a step the ROM never received; reading takes it back.
TEST(HistoryFile, AStepTheRomNeverReceivedIsTakenBack) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    // Three states of one file: the first change leads from a to b, the second from b to c. The
    // ROM is written as b, the state between them.
    const std::vector<std::uint8_t> a(64, 1), b(64, 2), c(64, 3);
    WriteFileBytes("r.gba", std::string(b.begin(), b.end()));
    RecordedChange first;
    first.description = "first";
    first.sizeBefore = first.sizeAfter = 64;
    first.ranges = ChangedRanges(a, b);
    RecordedChange second = first;
    second.description = "second";
    second.ranges = ChangedRanges(b, c);
    struct Case {
        const char* name;
        std::vector<RecordedChange> changes;  // as the history file holds them
        StepFrom from;                        // the state the last one came from
        // In the first case the file lists both changes but the ROM still holds b, so second is
        // dropped. In the second case first is marked undone while the ROM still shows its result,
        // so it's read as done again.
        std::vector<bool> done;               // what a reader makes of them
    };
    RecordedChange firstUndone = first;
    firstUndone.done = false;
    const Case cases[] = {
        {"a new change", {first, second}, StepFrom::Absent, {true}},
        {"an undo", {firstUndone}, StepFrom::Done, {true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RomHistory written;
        written.changes = test.changes;
        // The last change is the one the step concerned: index 1 for two changes, 0 for one. The
        // size is cast before subtracting so that the sum is done on signed numbers.
        written.lastStep = static_cast<std::int64_t>(test.changes.size()) - 1;
        written.lastStepFrom = test.from;
        const std::vector<std::uint8_t> file = SerializeHistory(written);
        WriteFileBytes(HistoryPath("r.gba"), std::string(file.begin(), file.end()));
        RomHistory read;
        ASSERT_EQ(ReadRomHistory("r.gba", read), HistoryStatus::Read);
        ASSERT_EQ(read.changes.size(), test.done.size());
        for (std::size_t k = 0; k < test.done.size(); ++k) EXPECT_EQ(read.changes[k].done, test.done[k]) << k;
        // Once a step is taken back there is no last step any more, which -1 stands for.
        EXPECT_EQ(read.lastStep, -1);
    }
    // A redo that never reached the ROM (still as the undo left it).
    WriteFileBytes("r.gba", std::string(a.begin(), a.end()));
    // This time the history says that first is done again, but the ROM holds a, the contents from
    // before that change.
    RomHistory written;
    written.changes = {first};
    written.lastStep = 0;
    written.lastStepFrom = StepFrom::Undone;
    const std::vector<std::uint8_t> file = SerializeHistory(written);
    WriteFileBytes(HistoryPath("r.gba"), std::string(file.begin(), file.end()));
    RomHistory read;
    ASSERT_EQ(ReadRomHistory("r.gba", read), HistoryStatus::Read);
    // Unlike a new change, a redo that didn't happen keeps its record and only loses the done
    // mark, so it can be redone later.
    ASSERT_EQ(read.changes.size(), 1u);
    EXPECT_FALSE(read.changes[0].done);
}

// --- The console's commands on a ROM ------------------------------------------

class HistoryTest : public ::testing::Test {
protected:
    // The order matters: the ROMs must exist before pictures can be exported from them, and the
    // exports before they can be recoloured. Paths are relative because the fixture has already
    // moved into its temporary directory.
    void SetUp() override {
        // The messages are compared word for word, so the locale is set to a fixed one for the
        // test. Processes forked by a test inherit it.
        testing::SetEnvironment("LC_ALL", "C");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
        std::filesystem::create_directory(dir / "roms");
        WriteRom("roms/ruby.gba");
        WriteRom("roms/other.gba");
        // Edits of picture 25 (one colour each) and of picture 26.
        Cli({"export", "roms/ruby.gba", "1", "25", "p25.bmp"});
        Cli({"export", "roms/ruby.gba", "1", "26", "p26.bmp"});
        const std::string p25 = ReadFileBytes("p25.bmp"), p26 = ReadFileBytes("p26.bmp");
        // The files e1, e2 and e3 are edits of the same picture, so importing one after another
        // changes the same place in the ROM again and again.
        for (int k = 1; k <= 3; ++k) WriteFileBytes("e" + std::to_string(k) + ".bmp", Recoloured(p25, k));
        // Picture 26 gets a colour number that e1 to e3 don't use, so its edit can't be confused
        // with theirs.
        WriteFileBytes("f.bmp", Recoloured(p26, 4));
        // A folder for the trainer backs' bank: picture 1 edited.
        std::filesystem::create_directory("pics");
        // The import-bank command takes its pictures from this folder, and only picture 1 is in
        // it, which is why its description says 1 pictures.
        Cli({"export", "roms/ruby.gba", "2", "1", "pics/tback-001.bmp"});
        WriteFileBytes("pics/tback-001.bmp", Recoloured(ReadFileBytes("pics/tback-001.bmp"), 5));
    }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    static void WriteRom(const std::string& path) {
        // Works on a copy of the built ROM. The 0x4000 bytes added at the end hold the last byte
        // of the file, which ConsoleCases pokes as a place outside the picture's change.
        testing::SyntheticRom padded = BuiltRubyUsRom().rom;
        padded.PadTo(padded.bytes().size() + 0x4000);
        padded.WriteTo(path);
    }
    // Colour 1 of a 4-bit BMP's table made a colour of its own.
    static std::string Recoloured(std::string bmp, int k) {
        // The colour table follows 54 bytes of headers with 4 bytes a colour, in the order blue,
        // green, red, unused; colour 1 is therefore at 58. For k = 1 it gets blue 8 and red 0xF0.
        // Multiples of 8 survive the console's 5 bits per channel, so an exported picture can
        // equal the file imported. The braces keep the zero bytes, at which a string literal would
        // end.
        bmp.replace(54 + 4, 4, std::string{static_cast<char>(8 * k), 0, static_cast<char>(0xF8 - 8 * k), 0});
        return bmp;
    }

    // Runs the console inside the test process, with the test's own database put before the given
    // arguments.
    CliRun Cli(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--db", "pokeroms.ini"};
        all.insert(all.end(), args.begin(), args.end());
        return testing::RunCli(all);
    }

    // Declared before cwd, which needs its path. Destruction runs the other way round, so the
    // working directory is left before the folder is removed.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
};

// A step of a case: a command with what it must print, or an action of
// another tool on the files. "rom" names the ROM the step works on.
struct Step {
    // For an action only this and snapshot are used; the fields for status and output are checked
    // for commands alone.
    std::vector<std::string> args;  // a command, or one of the actions below
    int status = 0;
    std::string out;         // what stdout must begin with ("" for anything)
    std::string err;         // what stderr must hold ("" for nothing)
    std::string snapshot;    // the ROM afterwards is saved under this name, or,
                             // when the name is taken, compared with it
};

// Actions: {"!poke", ROM, OFFSET} changes one byte as another tool would;
// {"!grow", ROM} appends a byte; {"!move", FROM, TO} moves a folder;
// {"!cut", ROM} cuts the ROM's history short.
TEST_F(HistoryTest, ConsoleCases) {
    // The repoint step keeps this picture's own graphics offset and takes the palette offset of
    // picture 3, so the change is in where the palette is looked up.
    const auto& pic25 = BuiltRubyUsRom().monsters[25];
    // "$AT": the first byte that the last import changed.
    const std::string pal25 = "$AT";
    // The last byte of the file lies outside what importing picture 25 changes, so undo and redo
    // have to accept a change there and keep it.
    const std::string last = ToHex(static_cast<std::int32_t>(std::filesystem::file_size("roms/ruby.gba") - 1));
    struct Case {
        const char* name;
        // Steps of one case build on each other. In the second case, undoing change 2 and
        // importing e3 drops the undone record, so the new change becomes number 2 again and there
        // is nothing left to redo.
        std::vector<Step> steps;
    } cases[] = {
        {"several changes undone back to the original and redone to the last",
         {{{"history", "roms/ruby.gba"}, 0, "", "", "original"},
          {{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX", "", "one"},
          {{"import", "roms/ruby.gba", "1", "26", "f.bmp"}, 0, "GFX", "", "two"},
          {{"repoint", "roms/ruby.gba", "1", "25", ToHex(pic25.picOffset), ToHex(BuiltRubyUsRom().monsters[3].palOffset), "x.bmp"}, 0, "GFX", "", "three"},
          {{"import-bank", "roms/ruby.gba", "2"}, 0, "PICTURE 1", "Every picture file", "four"},
          {{"import-bank", "roms/ruby.gba", "2"}, 0, "imported 1\nunchanged\n", "Every picture file", "four"},  // no record
          {{"undo", "roms/ruby.gba"}, 0, "undone 4 import-bank bank 2 pics (1 pictures)\n", "", "three"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 3 repoint bank 1 picture 25\n", "", "two"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 2 import bank 1 picture 26 f.bmp\n", "", "one"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 import bank 1 picture 25 e1.bmp\n", "", "original"},
          {{"undo", "roms/ruby.gba"}, 1, "", "There is no change to \"roms/ruby.gba\" to undo.\n", "original"},
          {{"redo", "roms/ruby.gba"}, 0, "redone 1 ", "", "one"},
          {{"redo", "roms/ruby.gba"}, 0, "redone 2 ", "", "two"},
          {{"redo", "roms/ruby.gba"}, 0, "redone 3 ", "", "three"},
          {{"redo", "roms/ruby.gba"}, 0, "redone 4 ", "", "four"},
          {{"redo", "roms/ruby.gba"}, 1, "", "There is no undone change to \"roms/ruby.gba\" to redo.\n", "four"}}},
        {"a new change after an undo drops the undone ones",
         {{{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"import", "roms/ruby.gba", "1", "25", "e2.bmp"}, 0, "GFX"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 2 "},
          {{"import", "roms/ruby.gba", "1", "25", "e3.bmp"}, 0, "GFX"},
          {{"redo", "roms/ruby.gba"}, 1, "", "There is no undone change to \"roms/ruby.gba\" to redo.\n"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 2 import bank 1 picture 25 e3.bmp\n"}}},
        {"a byte of the change's ranges changed since: undo and redo refuse",
         {{{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"!poke", "roms/ruby.gba", pal25}, 0, "", "", "poked"},
          {{"undo", "roms/ruby.gba"}, 1, "",
           "\"roms/ruby.gba\" was changed at offset " + pal25 +
               " since change 1 (import bank 1 picture 25 e1.bmp), so undoing it would overwrite that. Nothing was changed.\n",
           "poked"},
          {{"!poke", "roms/ruby.gba", pal25}, 0, "", "", ""},  // the other tool's change taken back
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 ", "", "undone"},
          {{"!poke", "roms/ruby.gba", pal25}, 0, "", "", "poked again"},
          {{"redo", "roms/ruby.gba"}, 1, "",
           "\"roms/ruby.gba\" was changed at offset " + pal25 +
               " since change 1 (import bank 1 picture 25 e1.bmp) was undone, so redoing it would overwrite that. Nothing was changed.\n",
           "poked again"}}},
        {"the file's size changed since: undo refuses",
         {{{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"!grow", "roms/ruby.gba"}, 0, "", "", "grown"},
          {{"undo", "roms/ruby.gba"}, 1, "",
           "\"roms/ruby.gba\" is " + std::to_string(std::filesystem::file_size("roms/ruby.gba") + 1) +
               " bytes long, but change 1 (import bank 1 picture 25 e1.bmp) left it " +
               std::to_string(std::filesystem::file_size("roms/ruby.gba")) +
               " bytes long: another program changed the file since. Nothing was changed.\n",
           "grown"}}},
        {"bytes changed elsewhere are kept by undo and redo",
         {{{"history", "roms/ruby.gba"}, 0, "", "", "original"},
          {{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"!poke", "roms/ruby.gba", last}},
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 "},
          {{"!poke", "roms/ruby.gba", last}, 0, "", "", "original"},  // only the other tool's byte differed
          {{"!poke", "roms/ruby.gba", last}},
          {{"redo", "roms/ruby.gba"}, 0, "redone 1 "},
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 "},
          {{"!poke", "roms/ruby.gba", last}, 0, "", "", "original"}}},
        {"the history goes where the folder goes",
         {{{"history", "roms/ruby.gba"}, 0, "", "", "original"},
          {{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"!move", "roms", "moved"}},
          {{"history", "moved/ruby.gba"}, 0, "1 done "},
          {{"undo", "moved/ruby.gba"}, 0, "undone 1 import bank 1 picture 25 e1.bmp\n"},
          {{"!move", "moved", "roms"}, 0, "", "", "original"}}},
        {"a damaged history: undo and redo refuse, the next change starts anew",
         {{{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"import", "roms/ruby.gba", "1", "25", "e2.bmp"}, 0, "GFX", "", "two"},
          {{"!cut", "roms/ruby.gba"}},
          {{"undo", "roms/ruby.gba"}, 1, "",
           "The history of \"roms/ruby.gba\" (the file \"roms/.ruby.gba.history\") is damaged or cut short, so it "
           "cannot be trusted. Nothing was changed. The next change to the ROM starts a new history.\n",
           "two"},
          {{"redo", "roms/ruby.gba"}, 1, "", "The history of \"roms/ruby.gba\"", "two"},
          {{"history", "roms/ruby.gba"}, 1, "", "The history of \"roms/ruby.gba\""},
          {{"import", "roms/ruby.gba", "1", "25", "e3.bmp"}, 0, "GFX"},
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 import bank 1 picture 25 e3.bmp\n", "", "two"},
          {{"undo", "roms/ruby.gba"}, 1, "", "There is no change to \"roms/ruby.gba\" to undo.\n"}}},
        {"two ROMs in one folder keep their own histories",
         {{{"history", "roms/other.gba"}, 0, "", "", "original"},
          {{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, 0, "GFX"},
          {{"import", "roms/other.gba", "1", "26", "f.bmp"}, 0, "GFX"},
          {{"history", "roms/other.gba"}, 0, "1 done "},
          {{"undo", "roms/ruby.gba"}, 0, "undone 1 import bank 1 picture 25 e1.bmp\n", "", "original"},
          {{"undo", "roms/ruby.gba"}, 1, "", "There is no change to \"roms/ruby.gba\" to undo.\n"},
          {{"undo", "roms/other.gba"}, 0, "undone 1 import bank 1 picture 26 f.bmp\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh ROMs without histories. A history left by the case before
        // would describe changes that these files no longer contain.
        WriteRom("roms/ruby.gba");
        WriteRom("roms/other.gba");
        // A missing file is no error for remove, so cases that left no history need no special
        // treatment.
        std::filesystem::remove("roms/.ruby.gba.history");
        std::filesystem::remove("roms/.other.gba.history");
        std::map<std::string, std::string> snapshots;
        // Holds the offset in hex between steps, since a later poke and the message expected after
        // it refer to an earlier import.
        std::string changedAt;
        int number = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++number) + ": " + step.args[0]);
            const std::string& action = step.args[0];
            // Puts the remembered offset in place of "$AT". It has to run when the step does,
            // because the table of cases is built before any import has happened.
            const auto filled = [&](std::string text) {
                if (const std::size_t at = text.find("$AT"); at != std::string::npos) text.replace(at, 3, changedAt);
                return text;
            };
            if (action == "!poke") {
                std::string bytes = ReadFileBytes(step.args[1]);
                // XOR with 0x55 changes whatever byte is there, and a second poke at the same
                // offset restores it: 0x00 becomes 0x55 and then 0x00 again. The cases use this to
                // take the other tool's change back.
                bytes[static_cast<std::size_t>(std::stoll(filled(step.args[2]), nullptr, 16))] ^= 0x55;
                WriteFileBytes(step.args[1], bytes);
            } else if (action == "!grow") {
                WriteFileBytes(step.args[1], ReadFileBytes(step.args[1]) + "x");
            } else if (action == "!move") {
                // The history lies beside the ROM in the same folder, so renaming the folder takes
                // both along.
                std::filesystem::rename(step.args[1], step.args[2]);
            } else if (action == "!cut") {
                const std::string path = HistoryPath(step.args[1]);
                const std::string bytes = ReadFileBytes(path);
                // Dropping the last three bytes imitates a write that didn't finish.
                WriteFileBytes(path, bytes.substr(0, bytes.size() - 3));
            } else {
                // Only import is watched, so undo, redo and import-bank leave the remembered
                // offset as it was.
                const std::string before = action == "import" ? ReadFileBytes(step.args[1]) : "";
                const CliRun r = Cli(step.args);
                EXPECT_EQ(r.status, step.status) << r.err;
                // Compares the beginning only, so an empty expectation accepts any output. Output
                // shorter than expected still fails.
                EXPECT_EQ(r.out.substr(0, step.out.size()), step.out);
                const std::string err = filled(step.err);
                // Expected text ending in a newline must be all of stderr, and so must empty text.
                // Anything else need only be how stderr begins, which lets the long refusals be
                // cut short in the table.
                if (err.empty() || err.back() == '\n') {
                    EXPECT_EQ(r.err, err);
                } else {
                    EXPECT_EQ(r.err.substr(0, err.size()), err);
                }
                const std::string after = action == "import" ? ReadFileBytes(step.args[1]) : "";
                if (after != before) {
                    // The first byte that differs is certain to lie within the change's recorded
                    // ranges, so poking it there must make undo refuse.
                    const auto at = std::mismatch(after.begin(), after.end(), before.begin()).first - after.begin();
                    changedAt = ToHex(static_cast<std::int32_t>(at));
                }
            }
            if (step.snapshot.empty()) continue;
            // The snapshot is of this ROM even when the step worked on the other one. That's how
            // the case with two ROMs checks that each is left alone, and why the case that moves
            // the folder takes none until it's back.
            const std::string rom = ReadFileBytes("roms/ruby.gba");
            // emplace keeps an entry that exists already and returns it. The first step with a
            // name therefore saves the ROM, and later steps with that name are compared with the
            // saved bytes.
            const auto [at, added] = snapshots.emplace(step.snapshot, rom);
            if (!added) {
                EXPECT_TRUE(SameBytes(rom, at->second)) << step.snapshot;
            }
        }
    }
}

TEST_F(HistoryTest, HistoryListsEachChangeWithItsStateTimeAndSize) {
    // A ROM without a history is not an error: the list is just empty. The same goes for a name
    // that has no file at all.
    EXPECT_EQ(Cli({"history", "roms/ruby.gba"}).out, "");
    EXPECT_EQ(Cli({"history", "nothing.gba"}).status, 0);
    const std::string before = ReadFileBytes("roms/ruby.gba");
    const CliRun imported = Cli({"import", "roms/ruby.gba", "1", "25", "e1.bmp"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    Cli({"import", "roms/ruby.gba", "1", "26", "f.bmp"});
    Cli({"undo", "roms/ruby.gba"});
    // Takes what follows the last "changed " in the import's output, 8 being the length of that
    // word with its blank. The rest keeps its newline, which is why one is added when the sizes
    // are compared.
    const std::string changed = imported.out.substr(imported.out.rfind("changed ") + 8);
    const CliRun r = Cli({"history", "roms/ruby.gba"});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> states, descriptions;
    while (std::getline(lines, line)) {
        // n state date time bytes description
        std::istringstream fields(line);
        std::string n, state, date, time, bytes, description;
        // The first five fields contain no blanks, so >> can split them. The description does
        // contain some, so the rest of the line is taken whole after skipping the separator.
        fields >> n >> state >> date >> time >> bytes;
        std::getline(fields >> std::ws, description);
        states.push_back(n + " " + state);
        descriptions.push_back(description);
        // Date and time depend on the clock, so only their widths are checked.
        EXPECT_EQ(date.size(), 10u) << line;
        EXPECT_EQ(time.size(), 8u) << line;
        // Only the first import's output was kept, so only its size can be compared.
        if (n == "1") {
            EXPECT_EQ(bytes + "\n", changed);
        }
    }
    // An undone change stays in the list and keeps its number, since it can still be redone.
    EXPECT_EQ(states, (std::vector<std::string>{"1 done", "2 undone"}));
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{"import bank 1 picture 25 e1.bmp", "import bank 1 picture 26 f.bmp"}));
    EXPECT_NE(Cli({"--help"}).out.find("  undo ROM"), std::string::npos);
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenStopsTheChange) {
    // No file can be written under a name that a folder holds, which makes saving the history fail
    // on any system.
    std::filesystem::create_directory("roms/.ruby.gba.history");  // a folder in its place
    const std::string before = ReadFileBytes("roms/ruby.gba");
    const CliRun r = Cli({"import", "roms/ruby.gba", "1", "25", "e1.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The history of \"roms/ruby.gba\" (the file \"roms/.ruby.gba.history\") could not be written, "
                     "so the ROM was not changed.\n");
    // The history is written before the ROM is replaced. In the other order, this failure would
    // leave a changed ROM with no record to undo it by.
    EXPECT_TRUE(SameBytes(ReadFileBytes("roms/ruby.gba"), before));
}

#ifndef _WIN32

// Runs the console in a child process; returns its pid.
// With a start pipe, the child waits until the pipe's writing end is closed
// everywhere.
pid_t Spawn(const std::vector<std::string>& args, const int* startPipe = nullptr) {
    // The exit code carries the outcome to the parent: 0 for success with a "changed" line, 3 for
    // success without one, 1 for failure. The child takes over the parent's working directory, so
    // relative paths mean the same files.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child first closes its own copy of the writing end; while it held one, its read
        // would wait for itself. Nothing is ever sent: the read returns 0 bytes once the last
        // writing end is closed.
        if (startPipe != nullptr) {
            ::close(startPipe[1]);
            char c;
            [[maybe_unused]] const ssize_t got = ::read(startPipe[0], &c, 1);
        }
        std::ostringstream out, err;
        std::vector<std::string> all = {"--db", "pokeroms.ini"};
        all.insert(all.end(), args.begin(), args.end());
        const int status = RunCommandLine(all, out, err, false);
        // Output goes to a string and is lost with the child, so whether the ROM was changed must
        // be worked out here. The newline in front makes sure that the word begins a line.
        const bool changed = out.str().find("\nchanged ") != std::string::npos;
        ::_exit(status == 0 ? (changed ? 0 : 3) : 1);
    }
    return pid;
}

// Also collects the ended child, so none is left behind. A child stopped by a signal has no exit
// code and gives -1, which no normal outcome of Spawn uses.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HistoryTest, SurvivesANewProcessPosixOnly) {
    const std::string before = ReadFileBytes("roms/ruby.gba");
    // The import, the undo and the redo below run in three different processes, so all they can
    // share is what was written to disk.
    EXPECT_EQ(Wait(Spawn({"import", "roms/ruby.gba", "1", "25", "e1.bmp"})), 0);
    EXPECT_EQ(Wait(Spawn({"undo", "roms/ruby.gba"})), 3);  // done, and no "changed" line
    EXPECT_TRUE(SameBytes(ReadFileBytes("roms/ruby.gba"), before));
    EXPECT_EQ(Cli({"redo", "roms/ruby.gba"}).out, "redone 1 import bank 1 picture 25 e1.bmp\n");
}

TEST_F(HistoryTest, ChangesStartedTogetherAllStayEachRecordedOncePosixOnly) {
    // Six pictures, six processes, one ROM; all wait on one pipe to start at once.
    std::vector<std::string> files;
    // Pictures 30 to 35 are exported and recoloured before any child starts, each with a colour of
    // its own, so all the edits are based on the same unchanged ROM.
    for (int k = 0; k < 6; ++k) {
        const std::string name = "p" + std::to_string(k) + ".bmp";
        Cli({"export", "roms/ruby.gba", "1", std::to_string(30 + k), name});
        WriteFileBytes(name, Recoloured(ReadFileBytes(name), k + 1));
        files.push_back(name);
    }
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 6; ++k) {
        // Each child stops at its read on the pipe, so the time taken by the later forks gives the
        // earlier ones no head start.
        children.push_back(Spawn({"import", "roms/ruby.gba", "1", std::to_string(30 + k), files[k]}, start));
    }
    ::close(start[0]);
    ::close(start[1]);  // every child's read returns now
    // A 0 needs both success and a "changed" line, so a child that had to wait for another must
    // still have made its own change.
    for (const pid_t child : children) EXPECT_EQ(Wait(child), 0);

    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(Cli({"export", "roms/ruby.gba", "1", std::to_string(30 + k), "again.bmp"}).status, 0);
        // If a process read the ROM, waited, and then replaced it with its own edit of that older
        // state, another's picture would be back to its former colours here.
        EXPECT_EQ(ReadFileBytes("again.bmp"), ReadFileBytes(files[k])) << "picture " << 30 + k;
    }
    RomHistory history;
    ASSERT_EQ(ReadRomHistory("roms/ruby.gba", history), HistoryStatus::Read);
    // The order in which the children finish isn't known, so the descriptions are compared without
    // it. A multiset also keeps duplicates, so a change recorded twice makes the comparison fail.
    std::multiset<std::string> descriptions;
    for (const RecordedChange& change : history.changes) {
        EXPECT_TRUE(change.done);
        descriptions.insert(change.description);
    }
    std::multiset<std::string> expected;
    for (int k = 0; k < 6; ++k) expected.insert("import bank 1 picture " + std::to_string(30 + k) + " " + files[k]);
    EXPECT_EQ(descriptions, expected);
}

TEST_F(HistoryTest, AChangeKilledAtAnyMomentIsDoneAndRecordedOrNeitherPosixOnly) {
    // import and import-bank, each killed after a growing delay; between the
    // runs an undo takes the ROM back whenever the change got in.
    const std::string original = ReadFileBytes("roms/ruby.gba");
    struct Command {
        std::vector<std::string> args;
        // What the history must hold as the newest done change if the command got through.
        const char* description;
    } commands[] = {
        {{"import", "roms/ruby.gba", "1", "25", "e1.bmp"}, "import bank 1 picture 25 e1.bmp"},
        {{"import-bank", "roms/ruby.gba", "2"}, "import-bank bank 2 pics (1 pictures)"},
    };
    for (const Command& command : commands) {
        // How long an unhindered run takes sets the moments tried.
        const auto started = std::chrono::steady_clock::now();
        // Must change the ROM, since the delays below are fractions of this run's time. The undo
        // after it restores the ROM that each moment starts from.
        ASSERT_EQ(Wait(Spawn(command.args)), 0);
        const auto whole = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(Cli({"undo", "roms/ruby.gba"}).status, 0);
        // Counts the kills after which the ROM was unchanged, those after which it was changed,
        // and, among the first, those whose history already named the change.
        int old = 0, changed = 0, takenBack = 0;
        // The moments spread over the whole run; then, until a kill has
        // landed between the history's write and the ROM's replacement
        // (a short gap, easily missed on a busy machine), more moments
        // between the last kill that left the ROM old and the first that
        // found it changed.
        constexpr int kMoments = 40, kMoreMoments = 200;
        // These close in on the moment of replacement from both sides. They begin at the ends of
        // the run, so the search has a valid span even if one kind of outcome hasn't turned up
        // yet.
        auto lastOld = std::chrono::steady_clock::duration::zero();
        auto firstChanged = whole;
        for (int moment = 0; moment <= kMoments + kMoreMoments; ++moment) {
            // The evenly spread moments are all tried; the extra ones stop as soon as the gap has
            // been hit once.
            if (moment > kMoments && takenBack > 0) break;
            SCOPED_TRACE(std::string(command.description) + ", moment " + std::to_string(moment));
            const auto step = whole / kMoments;
            // Run times vary, so the latest kill that left the ROM old may come after the earliest
            // that found it changed; min and max put the two in order. One step is added on each
            // side for the same reason.
            const auto low = std::min(lastOld, firstChanged) - step, high = std::max(lastOld, firstChanged) + step;
            // If a run takes 40 ms, moment 10 waits 10 ms. With lastOld at 20 ms and firstChanged
            // at 22, the extra moments cover 19 to 23 ms in sixteenths, so moment 41 waits 19.25
            // ms, and after 16 moments the sweep repeats. A delay below zero just means no wait.
            const auto delay = moment <= kMoments ? whole * moment / kMoments
                                                  : low + (high - low) * ((moment - kMoments) % 16) / 16;
            RomHistory before;
            ASSERT_NE(ReadRomHistory("roms/ruby.gba", before), HistoryStatus::Damaged);
            const pid_t child = Spawn(command.args);
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
            // The child has to be gone before the files are looked at, or it could still change
            // them in between. It may also have finished before the signal, which is fine: its pid
            // stays taken until this call.
            Wait(child);

            const std::string rom = ReadFileBytes("roms/ruby.gba");
            RomHistory after;
            // Whatever the moment of the kill, the history must be readable; a file half written
            // would be reported as Damaged.
            ASSERT_EQ(ReadRomHistory("roms/ruby.gba", after), HistoryStatus::Read);
            const auto done = [](const RomHistory& h) {
                return std::count_if(h.changes.begin(), h.changes.end(), [](const RecordedChange& c) { return c.done; });
            };
            if (rom == original) {
                ++old;
                // Only the evenly spread moments move the bounds, so the span searched afterwards
                // stays the same.
                if (moment <= kMoments) lastOld = std::max(lastOld, delay);
                // Killed after the history named the change, before the ROM
                // was replaced: the reader takes the step back.
                RomHistory written;
                const std::string file = ReadFileBytes(HistoryPath("roms/ruby.gba"));
                // Parses the file as it stands, while ReadRomHistory also compares it with the
                // ROM. After an undo the new change replaces the undone one, so a kill in the gap
                // leaves 1 change in the file, and the reader, taking it back, gives 0.
                ParseHistory(std::vector<std::uint8_t>(file.begin(), file.end()), written);
                if (written.changes.size() != after.changes.size()) ++takenBack;
                // The ROM is unchanged, so the history may not count one more change as done,
                // whether or not the file named it.
                EXPECT_EQ(done(after), done(before));
                continue;
            }
            ++changed;
            if (moment <= kMoments) firstChanged = std::min(firstChanged, delay);
            // The other half of the rule: a ROM that did change has exactly one more done change,
            // so none is lost or recorded twice.
            ASSERT_EQ(done(after), done(before) + 1);
            // Done changes come before undone ones, so the newest done one is at their count less
            // 1.
            EXPECT_EQ(after.changes[static_cast<std::size_t>(done(after)) - 1].description, command.description);
            // Shows that the record is complete enough to restore the ROM, and puts it back for
            // the next moment.
            const CliRun undo = Cli({"undo", "roms/ruby.gba"});
            ASSERT_EQ(undo.status, 0) << undo.err;
            ASSERT_TRUE(SameBytes(ReadFileBytes("roms/ruby.gba"), original));
        }
        // Every outcome was met, so the moments reached into the run.
        EXPECT_GT(old, 0);
        EXPECT_GT(changed, 0);
        // Without a kill in the gap, the reader's taking back of a step would have gone untested,
        // so missing it counts as a failure.
        EXPECT_GT(takenBack, 0);
    }
    // No temporary file outlives the next change.
    Cli({"import", "roms/ruby.gba", "1", "25", "e2.bmp"});
    // Killed runs can leave their temporary files beside the ROM. The import just before this,
    // which ran to its end, must have cleared them along with its own.
    for (const auto& entry : std::filesystem::directory_iterator("roms")) {
        EXPECT_EQ(entry.path().filename().string().find(".pelloran-"), std::string::npos) << entry.path();
    }
}

#endif

}  // namespace
}  // namespace pelloran
