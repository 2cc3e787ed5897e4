/*
 * Drives PictureOperations through a fake window and checks what it leaves in the text boxes, the
 * messages, the bitmap files and the ROM bytes. The fixture writes a synthetic Ruby ROM into a
 * temporary folder that is also the working directory; a test then fills boxes, calls an operation
 * and compares files with bitmaps built separately from the known tiles and palettes. Boxes serve
 * as both input and output, so state carries over from one call to the next within a test. Extra
 * game records have to be added before the operations object is first asked for, because the
 * database is built at that moment. The groups go from export through number handling, the Unown
 * shortcut, dumping a bank and repointing to the message languages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "banks/picture_operations.h"
#include "codec/lz77.h"
#include "common/numbers.h"
#include "tests/support/fake_window.h"
#include "tests/support/same_bytes.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::ExpectedBmp;
using testing::FakeWindow;
using testing::FileExists;
using testing::PictureData;
using testing::ReadFileBytes;
using testing::RubyUsLayout;
using testing::RubyUsRom;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

// Gives the byte vector the same type as what ReadFileBytes returns, so that expected and written
// bitmaps compare with a plain ==, zero bytes included, since the iterator range carries the
// length.
std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Starts with ruby.gba on disk and named in the ROM box. A test that changes the ROM writes its
// altered copy over that file or under another name, and can do so between calls, as several loops
// below do with the same operations object.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRom(ruby.rom);
        window.boxes[Box::Rom] = "ruby.gba";
    }

    void WriteRom(const SyntheticRom& rom, const std::string& name = "ruby.gba") { rom.WriteTo(dir / name); }
    std::string RomBytes(const std::string& name = "ruby.gba") const { return ReadFileBytes(dir / name); }

    // Builds the database and the operations on first use and returns the same object afterwards.
    // Whatever a test adds to records, or sets in language, has to come before the first call: a
    // record pushed later would not reach the database, and its ROM would be met as an unknown
    // one.
    PictureOperations& Ops() {
        if (!ops) {
            database = RomDatabase(records);
            ops = std::make_unique<PictureOperations>(window, database, language);
        }
        return *ops;
    }

    // Puts the window into the state of a chosen bank and number without going through
    // BankSelected. No clamp runs, so a number such as 440 or -1 reaches the operation exactly as
    // given.
    void Select(int bank, const std::string& image) {
        window.bank = bank;
        window.boxes[Box::Bank] = std::to_string(bank);
        window.boxes[Box::Image] = image;
    }

    // A game laid out like the Ruby ROM under another code, whose record the
    // test changes; its ROM is written as file.
    void AddGame(const std::string& code, const std::string& file, const std::function<void(RomRecord&)>& change) {
        // The copy keeps the table offsets and counts of the built-in record, which fit because
        // the ROM written below is a copy of the same image. The code is set before change runs,
        // and the new code goes into the ROM as well, since the two have to agree for the game to
        // be found.
        RomRecord record = BuiltInRecord();
        record.code = code;
        change(record);
        records.push_back(record);
        SyntheticRom rom = ruby.rom;
        rom.SetGameCode(code);
        WriteRom(rom, file);
    }

    // Builds the bitmap from the tiles and palette the synthetic ROM was made from, not from what
    // the export decoded. The height is passed in because it depends on the bank: 64 for most
    // cases here, 256 for trainer backs, 128 for the tall bank.
    std::string ExpectedFor(const PictureData& pic, int height) const {
        return Bytes(ExpectedBmp(pic.tiles, pic.palette, height));
    }

    // The order of these two matters: cwd needs the path of dir when it is built, and as the later
    // member it is destroyed first, so the working directory is left before the folder object
    // goes.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    // A const reference to a ROM built elsewhere. Tests that need other bytes copy ruby.rom first,
    // and the pictures in ruby remain valid as expected values for the untouched entries.
    const RubyUsRom& ruby = BuiltRubyUsRom();
    std::vector<RomRecord> records{BuiltInRecord()};
    Language language = Language::English;
    // Empty until Ops() fills it from records. Both it and window are declared before ops and so
    // are destroyed after it, which keeps them alive for as long as the operations object exists.
    RomDatabase database;
    FakeWindow window;
    std::unique_ptr<PictureOperations> ops;
};

// --- Export ------------------------------------------------------------------

TEST_F(OperationsTest, ExportWritesTheBmpAndShowsTheOffsets) {
    // The numbers include the last entries of their banks: 82 of 83 trainers, 2 of 3 trainer
    // backs, 439 of 440. The spaces in " 17 " must not stop the number from being read, and the
    // trainer back shows that the bitmap height follows the bank.
    struct Case {
        int bank;
        const char* image;
        const PictureData& picture;
        int height;
    } cases[] = {
        {0, "0", ruby.trainers[0], 64},
        {0, "82", ruby.trainers[82], 64},
        {1, "439", ruby.monsters[439], 64},
        {2, "2", ruby.trainerBacks[2], 256},
        {3, " 17 ", ruby.monsterBacks[17], 64},
    };
    for (const auto& c : cases) {
        Select(c.bank, c.image);
        ASSERT_TRUE(Ops().PictureExport()) << c.bank << " " << c.image << " " << ::testing::PrintToString(window.MessageTexts());
        EXPECT_EQ(window.boxes[Box::Gfx], ToHex(c.picture.picOffset));
        EXPECT_EQ(window.boxes[Box::NewGfx], ToHex(c.picture.picOffset));
        EXPECT_EQ(window.boxes[Box::Pal], ToHex(c.picture.palOffset));
        EXPECT_EQ(ReadFileBytes("poke.bmp"), ExpectedFor(c.picture, c.height)) << c.bank << " " << c.image;
        EXPECT_EQ(window.previews.back(), "poke.bmp");
    }
    // The tables of the last export remain readable. The loop ended in bank 3, hence 64 rows and
    // 440 pictures, not the 256 rows of the bank before it.
    EXPECT_EQ(Ops().bankTables.BmpHeight, 64);
    EXPECT_EQ(Ops().bankTables.PicCount, 440);
}

// Past the bank, or between two entries, the bytes read would be another
// table's or half of one entry: refused before anything is read or shown.
TEST_F(OperationsTest, ExportRefusesANumberThatNamesNoEntryOfTheBank) {
    SyntheticRom rom = ruby.rom;
    // Picture 0.0625 sits at table + 0.5, which rounds to table + 1: make those
    // bytes a pointer that would export without a complaint.
    const std::uint32_t address = static_cast<std::uint32_t>(ruby.monsters[3].picOffset) + 0x08000000u;
    // The palette is that of another picture than the tiles, 4 against 3. Both are well-formed
    // data, so nothing about the content itself could cause the refusal; it has to come from the
    // position of the entry.
    const std::uint32_t palAddress = static_cast<std::uint32_t>(ruby.monsters[4].palOffset) + 0x08000000u;
    // Table entries hold their address with the low byte first, so k = 0 writes the lowest eight
    // bits. Starting at table + 1 overwrites part of entry 0, which no case here exports.
    for (int k = 0; k < 4; ++k) {
        rom.bytes()[RubyUsLayout::kMonsterPics + 1 + k] = static_cast<std::uint8_t>(address >> (8 * k));
        rom.bytes()[RubyUsLayout::kMonsterPals + 1 + k] = static_cast<std::uint8_t>(palAddress >> (8 * k));
    }
    WriteRom(rom);
    // An entry takes 8 bytes, so a number names one only if its position is a multiple of 8. For
    // 439.5 that is 439.5 * 8 = 3516, four bytes past the start of entry 439, and the number is
    // refused although it is below 440.
    struct Case {
        int bank;
        const char* image;
        std::string message;
    } cases[] = {
        {1, "440", "Picture number 440 is not in this bank, which holds 440 pictures."},
        {1, "-1", "Picture number -1 is not in this bank, which holds 440 pictures."},
        {2, "25", "Picture number 25 is not in this bank, which holds 3 pictures."},
        {1, "0.0625", "Picture number 0.0625 is not in this bank, which holds 440 pictures."},
        {1, "439.5", "Picture number 439.5 is not in this bank, which holds 440 pictures."},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        // The dash marks the boxes as untouched. Any offset shown before the refusal would replace
        // it, so the comparisons below prove the number is checked before the boxes are filled.
        window.boxes[Box::Gfx] = window.boxes[Box::NewGfx] = window.boxes[Box::Pal] = "-";
        Select(c.bank, c.image);
        EXPECT_FALSE(Ops().PictureExport()) << c.image;
        EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{c.message}) << c.image;
        EXPECT_EQ(window.boxes[Box::Gfx], "-") << c.image;
        EXPECT_EQ(window.boxes[Box::NewGfx], "-") << c.image;
        EXPECT_EQ(window.boxes[Box::Pal], "-") << c.image;
        EXPECT_FALSE(FileExists("poke.bmp")) << c.image;
    }
}

TEST_F(OperationsTest, ExportTakesAFractionThatRoundsOntoAWholeEntry) {
    Select(1, "5.05");  // table + 40.4, which is entry 5
    ASSERT_TRUE(Ops().PictureExport()) << ::testing::PrintToString(window.MessageTexts());
    EXPECT_EQ(ReadFileBytes("poke.bmp"), ExpectedFor(ruby.monsters[5], 64));
}

TEST_F(OperationsTest, ExportWithTheTallPokemonBankOfBPECodes) {
    SyntheticRom rom(0x1000, "BPEE");
    const auto pictures = rom.AddBank(0x200, 0x400, 2, 128, 77);
    WriteRom(rom, "emerald.gba");
    // The record gives tables and a count that match the AddBank call and says nothing about a
    // height. The 128 rows expected below therefore have to follow from something other than a
    // value this test puts into the record.
    RomRecord emerald;
    emerald.code = "BPEE";
    emerald.monsterpics = 0x200;
    emerald.monsterpals = 0x400;
    emerald.monsterpiccount = 2;
    records.push_back(emerald);
    window.boxes[Box::Rom] = "emerald.gba";
    Select(1, "1");
    ASSERT_TRUE(Ops().PictureExport()) << ::testing::PrintToString(window.MessageTexts());
    EXPECT_EQ(ReadFileBytes("poke.bmp"), ExpectedFor(pictures[1], 128));
}

// Covers refusals that come before any picture number matters, so number 0 is used throughout.
// Game codes are matched with their case: the Ruby image under "axve" is unknown. A missing file
// and an empty name are reported like an unknown game, while a folder, which exists but cannot be
// read as a file, gets a message of its own.
TEST_F(OperationsTest, ExportRefusalsLeaveEverythingAsItWas) {
    SyntheticRom lower = ruby.rom;
    lower.SetGameCode("axve");
    WriteRom(lower, "lower.gba");
    std::filesystem::create_directory(dir / "folder.gba");
    // An offset of 0 and one of -1 both mean there is no table to read, but they lead to different
    // messages for the trainer backs: -1 gives the one about uncompressed pictures, 0 the one
    // about a missing location. That is why a second game with 0 is needed.
    AddGame("NOTB", "notb.gba", [](RomRecord& r) {
        r.trainerpics = r.monsterpics = r.monsterbackpics = 0;
        r.trainerbackpics = -1;
    });
    AddGame("NOBK", "nobk.gba", [](RomRecord& r) { r.trainerbackpics = 0; });

    struct Case {
        const char* rom;
        int bank;
        std::string message;
        MessageStyle style;
    } cases[] = {
        {"lower.gba", 1, "Unsupported ROM.", MessageStyle::Ok},
        {"missing.gba", 1, "Unsupported ROM.", MessageStyle::Ok},
        {"", 1, "Unsupported ROM.", MessageStyle::Ok},
        {"folder.gba", 1, "The ROM file \"folder.gba\" could not be opened.", MessageStyle::OkExclamation},
        {"notb.gba", 0, "Trainer pics location is not specified in INI.", MessageStyle::OkInformation},
        {"notb.gba", 1, "Pok\xc3\xa9mon pics location is not specified in INI.", MessageStyle::OkInformation},
        {"notb.gba", 2, "Fire Red and Leaf Green have uncompressed trainer backpics.", MessageStyle::OkInformation},
        {"nobk.gba", 2, "Trainer backpics location is not specified in INI.", MessageStyle::OkInformation},
        {"notb.gba", 3, "Pok\xc3\xa9mon backpics location is not specified in INI.", MessageStyle::OkInformation},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        window.boxes[Box::Rom] = c.rom;
        window.boxes[Box::Gfx] = "old";
        Select(c.bank, "0");
        EXPECT_FALSE(Ops().PictureExport());
        // An ASSERT rather than an EXPECT, because messages[0] is read right after it and must
        // exist.
        ASSERT_EQ(window.messages.size(), 1u) << c.rom;
        EXPECT_EQ(window.messages[0].text, c.message);
        EXPECT_EQ(window.messages[0].style, c.style);
        EXPECT_EQ(window.messages[0].title, "Pelloran");
        EXPECT_EQ(window.boxes[Box::Gfx], "old");
        EXPECT_FALSE(FileExists("poke.bmp"));
        EXPECT_TRUE(window.previews.empty());
    }
}

TEST_F(OperationsTest, ExportStopsWithAMessageWhereTheRomDoesNotHoldAPicture) {
    // A picture that announces 40,000 bytes.
    const std::vector<std::uint8_t> huge = {0x10, 0x40, 0x9C, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    // The offset shown is the entry minus 08000000 in 32 bits. An entry of 0 wraps to F8000000 and
    // 09000000 gives 1000000; both are shown first and refused afterwards, together with the
    // intact offset of the other table. The entry 80000010 is refused earlier, before a box
    // changes. Numbers outside the bank are refused earlier still, without looking at an entry.
    struct Case {
        const char* name;
        const char* image;
        std::function<void(SyntheticRom&)> change;
        std::string message;
        const char* gfx;  // box texts afterwards ("-" for unchanged)
        const char* pal;
    } cases[] = {
        {"not a number", "abc", [](SyntheticRom&) {}, "The picture number \"abc\" is not a number.", "-", "-"},
        {"far past the bank", "1000000", [](SyntheticRom&) {},
         "Picture number 1000000 is not in this bank, which holds 440 pictures.", "-", "-"},
        {"far before the bank", "-300000", [](SyntheticRom&) {},
         "Picture number -300000 is not in this bank, which holds 440 pictures.", "-", "-"},
        {"picture entry of 0", "5", [](SyntheticRom& r) { r.SetEntry(RubyUsLayout::kMonsterPics, 5, 0); },
         "The picture offset F8000000 lies outside the ROM file.", "F8000000", "pal"},
        {"palette entry of 0", "5", [](SyntheticRom& r) { r.SetEntry(RubyUsLayout::kMonsterPals, 5, 0); },
         "The palette offset F8000000 lies outside the ROM file.", "gfx", "F8000000"},
        {"picture past the end", "5",
         [](SyntheticRom& r) { r.SetEntry(RubyUsLayout::kMonsterPics, 5, 0x09000000); },
         "The picture offset 1000000 lies outside the ROM file.", "1000000", "pal"},
        {"no ROM address", "5",
         [](SyntheticRom& r) { r.SetEntry(RubyUsLayout::kMonsterPics, 5, 0x80000010); },
         "The pointer table entry of picture 5 holds 80000010, which is no ROM address.", "-", "-"},
        {"too large", "5",
         [&huge](SyntheticRom& r) {
             // The stream starts with the LZ77 marker 10 and a three-byte size, low byte first: 40
             // 9C 00 is 9C40, or 40000. Only eight literal bytes follow, so the refusal has to
             // rest on the announced size. Append returns the offset of the added data, and adding
             // 08000000 turns it into the address an entry holds.
             const std::int32_t at = r.Append(huge);
             r.SetEntry(RubyUsLayout::kMonsterPics, 5, static_cast<std::uint32_t>(at) + 0x08000000u);
         },
         "The picture decompresses to 40000 bytes, more than the 32768 bytes a picture can have.", "gfx", "pal"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, written over ruby.gba, keeps the damage of one case out of
        // the next.
        SyntheticRom rom = ruby.rom;
        c.change(rom);
        WriteRom(rom);
        const std::string before = RomBytes();
        window.messages.clear();
        window.boxes[Box::Gfx] = "-";
        window.boxes[Box::NewGfx] = "-";
        window.boxes[Box::Pal] = "-";
        Select(1, c.image);
        EXPECT_FALSE(Ops().PictureExport()) << c.name;
        EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{c.message}) << c.name;
        // The words "gfx" and "pal" in a case are replaced by the real offsets of entry 5, which
        // are known only from the built ROM; other texts are compared as written.
        const std::string gfx = std::string(c.gfx) == "gfx" ? ToHex(ruby.monsters[5].picOffset) : c.gfx;
        const std::string pal = std::string(c.pal) == "pal" ? ToHex(ruby.monsters[5].palOffset) : c.pal;
        // In the "too large" case entry 5 leads to the appended data, so the offset of the
        // original picture 5 does not apply to the picture boxes. The palette entry is unchanged
        // and is still compared.
        if (std::string(c.name) != "too large") {
            EXPECT_EQ(window.boxes[Box::Gfx], gfx) << c.name;
            EXPECT_EQ(window.boxes[Box::NewGfx], gfx) << c.name;
        }
        EXPECT_EQ(window.boxes[Box::Pal], pal) << c.name;
        EXPECT_FALSE(FileExists("poke.bmp")) << c.name;
        EXPECT_TRUE(SameBytes(RomBytes(), before)) << c.name;
    }
}

TEST_F(OperationsTest, ExportReportsABmpThatCannotBeWrittenOrShown) {
    // A missing folder.
    window.boxes[Box::Bmp] = "nofolder\\x.bmp";
    // No Select comes first, so this uses the state a fake window starts in. The missing folder is
    // not created on the way; the export reports the name as it was typed, backslash included.
    EXPECT_FALSE(Ops().PictureExport());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The bitmap file \"nofolder\\x.bmp\" could not be written."});

    // A read-only file keeps its bytes.
    testing::WriteFileBytes("locked.bmp", "keep me");
    testing::MakeReadOnly("locked.bmp");
    window.messages.clear();
    window.boxes[Box::Bmp] = "locked.bmp";
    EXPECT_FALSE(Ops().PictureExport());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The bitmap file \"locked.bmp\" could not be written."});
    // The old content has to survive: a failed write must not first empty or replace the file.
    EXPECT_EQ(ReadFileBytes("locked.bmp"), "keep me");

    // A file written but not shown.
    window.messages.clear();
    window.boxes[Box::Bmp] = "poke.bmp";
    window.previewWorks = false;
    // The result is false even where writing the bitmap succeeded, because a picture that cannot
    // be previewed counts as a failed export. A caller cannot conclude from false that there is no
    // new file.
    EXPECT_FALSE(Ops().PictureExport());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The bitmap file \"poke.bmp\" could not be loaded into the preview."});
}

// The name is typed with a backslash and looked up with a slash. Where a backslash is an ordinary
// character in file names, the file lands in the folder only if the name is converted before
// opening.
TEST_F(OperationsTest, ExportWritesIntoFoldersNamedWithBackslashes) {
    std::filesystem::create_directory("out");
    window.boxes[Box::Bmp] = "out\\one.bmp";
    ASSERT_TRUE(Ops().PictureExport());
    EXPECT_EQ(ReadFileBytes("out/one.bmp"), ExpectedFor(ruby.monsters[0], 64));
}

// --- Bank selection, clamp, previous and next ---------------------------------

TEST_F(OperationsTest, ClampLimitsFromAboveOnly) {
    // The limit is the count minus one, 439. The value is compared unrounded, so 438.6 stays while
    // 439.01 is cut to 439. "&H1FF" is read as hexadecimal 511 and is therefore too large.
    // Negative numbers and text that is no number are left as typed; refusing them is left to the
    // export.
    struct Case {
        const char* typed;
        const char* after;
    } cases[] = {
        {"500", "439"}, {"439", "439"}, {"440", "439"}, {"12", "12"}, {"-3", "-3"},
        {"abc", "abc"}, {"&H1FF", "439"}, {"438.6", "438.6"}, {"439.01", "439"},
        {"1e400", "1e400"},  // unreadable: the clamp ends without a word
    };
    for (const auto& c : cases) {
        Select(1, c.typed);
        // Text such as "abc" still counts as Done, since there is nothing to limit. 1e400 differs
        // because it looks like a number but exceeds the range of a double, and it yields Failed.
        EXPECT_EQ(Ops().ClampPictureNumber(), std::string(c.typed) == "1e400"
                                                  ? PictureOperations::ClampResult::Failed
                                                  : PictureOperations::ClampResult::Done);
        EXPECT_EQ(window.boxes[Box::Image], c.after) << c.typed;
    }
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(OperationsTest, ClampFailuresAndCounts) {
    AddGame("ODDR", "odd.gba", [](RomRecord& r) {
        r.trainerbackpics = -1;  // refused for export, but the clamp takes the count
        r.monsterpiccount = 0;
    });
    std::filesystem::create_directory(dir / "folder.gba");

    // The clamp needs the count of the bank and not its tables, so the trainer backs that export
    // refuses still limit 5 to 2. A count of 0 would make the limit -1, so the box is left alone.
    // An empty name and a folder fail without a message here, although the export reports both.
    struct Case {
        const char* rom;
        int bank;
        const char* after;
        PictureOperations::ClampResult result;
        bool message;
    } cases[] = {
        {"odd.gba", 2, "2", PictureOperations::ClampResult::Done, false},
        {"odd.gba", 1, "5", PictureOperations::ClampResult::Done, false},  // no pictures: left alone
        {"missing.gba", 1, "5", PictureOperations::ClampResult::Unsupported, true},
        {"", 1, "5", PictureOperations::ClampResult::Failed, false},
        {"folder.gba", 1, "5", PictureOperations::ClampResult::Failed, false},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        window.boxes[Box::Rom] = c.rom;
        Select(c.bank, "5");
        EXPECT_EQ(Ops().ClampPictureNumber(), c.result) << c.rom;
        EXPECT_EQ(window.boxes[Box::Image], c.after) << c.rom;
        if (c.message) {
            ASSERT_EQ(window.messages.size(), 1u);
            EXPECT_EQ(window.messages[0].text, "Unsupported rom.");
            EXPECT_EQ(window.messages[0].style, MessageStyle::Ok);
        } else {
            EXPECT_TRUE(window.messages.empty()) << c.rom;
        }
    }
}

// Sets window.bank directly instead of calling Select, which would write the Bank box itself and
// hide whether BankSelected does. The number is limited in place: 100 becomes 82 in the trainer
// bank, and that 82 becomes 2 in the bank of three. The number typed at first does not come back.
TEST_F(OperationsTest, SelectingABankWritesTheBankBoxAndClampsWithoutExporting) {
    window.boxes[Box::Image] = "100";
    window.bank = 0;
    Ops().BankSelected();
    EXPECT_EQ(window.boxes[Box::Bank], "0");
    EXPECT_EQ(window.boxes[Box::Image], "82");
    window.bank = 2;
    Ops().BankSelected();
    EXPECT_EQ(window.boxes[Box::Bank], "2");
    EXPECT_EQ(window.boxes[Box::Image], "2");
    EXPECT_FALSE(FileExists("poke.bmp"));
    EXPECT_TRUE(window.previews.empty());
}

TEST_F(OperationsTest, NextAndPreviousStepClampAndExport) {
    // Next from 439 gives 440, which the clamp brings back to 439, and picture 439 is exported
    // again. Previous stops at 0 in the same way and still exports. Text that is no number, or an
    // empty box, ends the step with no file and no message.
    struct Case {
        bool next;
        const char* before;
        const char* after;
        int exported;  // -1: nothing happens
    } cases[] = {
        {true, "5", "6", 6},     {true, "439", "439", 439}, {true, "438", "439", 439},
        {false, "5", "4", 4},    {false, "0", "0", 0},      {false, "-2", "-2", -1},
        {true, "abc", "abc", -1}, {true, "", "", -1},        {true, "0.5", "1.5", -2},
    };
    for (const auto& c : cases) {
        // Removes the bitmap of the round before; otherwise a step that exports nothing would find
        // the old file and look as if it had written one.
        std::remove("poke.bmp");
        window.messages.clear();
        Select(1, c.before);
        if (c.next) Ops().ExportNext(); else Ops().ExportPrevious();
        EXPECT_EQ(window.boxes[Box::Image], c.after) << c.before;
        // For "-2" and "0.5" the box text alone is checked. Stepping 0.5 gives 1.5, whose position
        // 1.5 * 8 = 12 falls inside an entry, so no picture is expected.
        if (c.exported >= 0) {
            EXPECT_EQ(ReadFileBytes("poke.bmp"), ExpectedFor(ruby.monsters[static_cast<std::size_t>(c.exported)], 64))
                << c.before;
        } else if (c.exported == -1 && std::string(c.before) != "-2") {
            EXPECT_FALSE(FileExists("poke.bmp")) << c.before;
            EXPECT_TRUE(window.messages.empty()) << c.before;
        }
    }
}

// --- Unown --------------------------------------------------------------------

TEST_F(OperationsTest, UnownShortcutMapsCharactersAndSwitchesTrainerBanks) {
    // Apart from "A", "!" and "?", which have fixed numbers, the result is 412 plus the upper-case
    // code minus 0x41. "B" gives 412 + 0x42 - 0x41 = 413, "Z" gives 437, and "0" gives 412 + 0x30
    // - 0x41 = 395. A character outside the code page counts with the code of "?", so 412 + 0x3F -
    // 0x41 = 410, not the 439 that a typed "?" gets.
    struct Case {
        const char* typed;
        const char* upper;
        const char* image;
    } cases[] = {
        {"a", "A", "201"}, {"A", "A", "201"}, {"b", "B", "413"}, {"z", "Z", "437"}, {"0", "0", "395"},
        {"!", "!", "438"}, {"?", "?", "439"}, {"\xc3\xa9", "\xc3\x89", "548"},  // é: 412 + 0xC9 - 0x41
        {"\xe4\xb8\x80", "\xe4\xb8\x80", "410"},  // no such character in the code page: as "?" would
    };
    for (const auto& c : cases) {
        window.boxes[Box::Unown] = c.typed;
        Select(1, "0");
        Ops().UnownShortcut();
        EXPECT_EQ(window.boxes[Box::Unown], c.upper) << c.typed;
        EXPECT_EQ(window.boxes[Box::Image], c.image) << c.typed;
        EXPECT_EQ(window.bank, 1);
    }

    // The two trainer banks move to the Pokémon bank beside them, 0 to 1 and 2 to 3, and the
    // Pokémon banks stay. The fake window logs one event for a switch, so the event count shows
    // that an unchanged bank is not set again.
    struct BankCase {
        int before;
        int after;
    } banks[] = {{0, 1}, {1, 1}, {2, 3}, {3, 3}};
    for (const auto& b : banks) {
        window.events.clear();
        window.boxes[Box::Unown] = "z";
        Select(b.before, "0");
        Ops().UnownShortcut();
        EXPECT_EQ(window.bank, b.after);
        EXPECT_EQ(window.boxes[Box::Bank], std::to_string(b.after));
        EXPECT_EQ(window.events.size(), b.before == b.after ? 0u : 1u);
        EXPECT_EQ(window.boxes[Box::Image], "437");
    }
    EXPECT_FALSE(FileExists("poke.bmp"));

    // An empty box: nothing at all.
    window.boxes[Box::Unown] = "";
    Select(0, "7");
    Ops().UnownShortcut();
    EXPECT_EQ(window.boxes[Box::Image], "7");
    EXPECT_EQ(window.bank, 0);

    // The bank switch runs the clamp, with its message for an unknown ROM.
    window.boxes[Box::Rom] = "missing.gba";
    window.boxes[Box::Unown] = "a";
    // Bank 0 is still selected from the step before, so "a" causes a real switch to bank 1. It is
    // that switch, not the shortcut itself, that leads to the clamp and its message.
    Ops().UnownShortcut();
    EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{"Unsupported rom."});
}

// A character that is no letter names a number past the bank; the Export
// pressed next says so instead of reading another table.
TEST_F(OperationsTest, ExportAfterTheShortcutOfANonLetterIsRefused) {
    // Bank 1 is already the right bank, so no switch happens and nothing limits 548 to 439. The
    // number stays in the box until the export refuses it.
    window.boxes[Box::Unown] = "\xc3\xa9";
    Select(1, "0");
    Ops().UnownShortcut();
    EXPECT_FALSE(Ops().PictureExport());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"Picture number 548 is not in this bank, which holds 440 pictures."});
    EXPECT_FALSE(FileExists("poke.bmp"));
}

// --- Dump ---------------------------------------------------------------------

TEST_F(OperationsTest, DumpWritesEveryPictureAndRestoresTheWindow) {
    window.boxes[Box::Bmp] = "mine.bmp";
    Select(0, "7");
    // The dump exports the pictures from 0 up and uses its own file names. Afterwards the Bmp box
    // holds the user's name again, whereas the Image and offset boxes keep the values of the last
    // picture, 82.
    const auto result = Ops().DumpBank();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.exported, 83);
    // File numbers are hexadecimal with at least three digits: 82 is 0x52, so trainer-052 is the
    // last file and trainer-053 would be one past the bank.
    for (int i : {0, 10, 82}) {
        EXPECT_EQ(ReadFileBytes(DumpFileName("pics/trainer-", i)), ExpectedFor(ruby.trainers[static_cast<std::size_t>(i)], 64));
    }
    EXPECT_TRUE(FileExists("pics/trainer-052.bmp"));
    EXPECT_FALSE(FileExists("pics/trainer-053.bmp"));
    EXPECT_EQ(window.boxes[Box::Image], "82");
    EXPECT_EQ(window.boxes[Box::Bmp], "mine.bmp");
    EXPECT_EQ(window.boxes[Box::Gfx], ToHex(ruby.trainers[82].picOffset));
    EXPECT_EQ(window.previews.back(), "pics/trainer-052.bmp");
    // Window events are processed once per picture, 83 times here, which is what lets a long dump
    // notice that the window is being closed.
    EXPECT_EQ(window.processed, 83);
    // The question comes before the window is made busy and disabled, and the end undoes the two
    // steps. The later dump tests expect the same closing pair after an empty bank and after a
    // failure.
    EXPECT_EQ(window.events, (std::vector<std::string>{"message", "busy", "disable", "enable", "default pointer"}));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "Dumping a whole bank can take a while. Are you sure you want to do this?");
    EXPECT_EQ(window.messages[0].style, MessageStyle::YesNo);
    EXPECT_EQ(window.messages[0].title, "Vellik says...");
}

TEST_F(OperationsTest, DumpOfThePokemonBankNamesFilesInHex) {
    Select(1, "0");
    EXPECT_EQ(Ops().DumpBank().exported, 440);
    EXPECT_TRUE(FileExists("pics/pkmn-000.bmp"));
    EXPECT_EQ(ReadFileBytes("pics/pkmn-00A.bmp"), ExpectedFor(ruby.monsters[10], 64));
    EXPECT_EQ(ReadFileBytes("pics/pkmn-1B7.bmp"), ExpectedFor(ruby.monsters[439], 64));
    EXPECT_EQ(window.boxes[Box::Image], "439");
    // Three digits are a minimum width, not a limit: 0x1234 keeps all four. The prefix goes into
    // the name unchanged, backslash included.
    EXPECT_EQ(DumpFileName("pics\\pkmn-", 0x1234), "pics\\pkmn-1234.bmp");
}

TEST_F(OperationsTest, DumpThatDoesNotStartChangesNothing) {
    // The three attempts fix the order in which a dump gets going: the ROM is identified, the
    // question is asked, the folder is created, the bank tables are looked up, and only then is
    // the window made busy. Each attempt stops one stage apart, which shows in the messages and in
    // whether pics exists.
    AddGame("NOTR", "notr.gba", [](RomRecord& r) { r.trainerpics = 0; });

    // Answer No.
    window.answerYes = false;
    Select(0, "7");
    EXPECT_EQ(Ops().DumpBank().exported, 0);
    EXPECT_FALSE(FileExists("pics"));
    EXPECT_EQ(window.events, std::vector<std::string>{"message"});

    // Unknown ROM: no question, no folder.
    window.answerYes = true;
    window.events.clear();
    window.messages.clear();
    window.boxes[Box::Rom] = "missing.gba";
    Ops().DumpBank();
    EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{"Unsupported ROM."});
    EXPECT_FALSE(FileExists("pics"));

    // A bank without tables: the folder stays, nothing else happens.
    window.events.clear();
    window.messages.clear();
    window.boxes[Box::Rom] = "notr.gba";
    Ops().DumpBank();
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1].text, "Trainer pics location is not specified in INI.");
    EXPECT_TRUE(FileExists("pics"));
    // Two messages, the question and the refusal, and no "busy" or "disable". Since the window was
    // never disabled, there is nothing to restore on this path.
    EXPECT_EQ(window.events, (std::vector<std::string>{"message", "message"}));
    EXPECT_EQ(window.boxes[Box::Image], "7");
}

// With a count of 0 the loop has no rounds, yet the dump counts as completed and goes through the
// full busy and restore sequence. No picture number is written, so the 7 stays in the box.
TEST_F(OperationsTest, DumpOfAnEmptyBankStillRestoresTheWindow) {
    AddGame("EMPT", "empty.gba", [](RomRecord& r) { r.trainerpiccount = 0; });
    window.boxes[Box::Rom] = "empty.gba";
    Select(0, "7");
    const auto result = Ops().DumpBank();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.exported, 0);
    EXPECT_EQ(window.events, (std::vector<std::string>{"message", "busy", "disable", "enable", "default pointer"}));
    EXPECT_EQ(window.boxes[Box::Bmp], "poke.bmp");
    EXPECT_EQ(window.boxes[Box::Image], "7");
}

TEST_F(OperationsTest, DumpStopsAtTheFirstFailedExportAndStillRestoresTheWindow) {
    SyntheticRom rom = ruby.rom;
    rom.SetEntry(RubyUsLayout::kTrainerPics, 5, 0);
    WriteRom(rom);
    std::filesystem::create_directory("pics");
    testing::WriteFileBytes("pics/trainer-000.bmp", "old");  // written again
    Select(0, "0");
    const auto result = Ops().DumpBank();
    EXPECT_FALSE(result.completed);
    // Pictures 0 to 4 were written, which makes five; the failed one is not counted. The Image box
    // is left at 5, so the user can see which picture stopped the dump, while the Bmp box is
    // restored as after a full run.
    EXPECT_EQ(result.exported, 5);
    EXPECT_EQ(ReadFileBytes("pics/trainer-000.bmp"), ExpectedFor(ruby.trainers[0], 64));
    EXPECT_TRUE(FileExists("pics/trainer-004.bmp"));
    EXPECT_FALSE(FileExists("pics/trainer-005.bmp"));
    EXPECT_FALSE(FileExists("pics/trainer-006.bmp"));
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1].text, "The picture offset F8000000 lies outside the ROM file.");
    EXPECT_EQ(window.boxes[Box::Bmp], "poke.bmp");
    EXPECT_EQ(window.boxes[Box::Image], "5");
    // The error message appears while the window is still disabled. Enabling it and resetting the
    // pointer follow even though the dump failed, so an early return must not skip them.
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"message", "busy", "disable", "message", "enable", "default pointer"}));
}

// The dump reads its two tables once, before the first picture: a table that
// the end of the file cuts short still gives every entry before the cut, and
// the entry the file cuts is refused as an export refuses it.
TEST_F(OperationsTest, DumpOfATableThatTheFileCutsShortStopsAtTheCutEntry) {
    SyntheticRom rom = ruby.rom;
    // The new code leads the lookup to the record added below, whose trainer table is the copy.
    // The record still claims the built-in number of trainers, so it is the end of the file and
    // not the count that ends the dump.
    rom.SetGameCode("CUTS");
    const std::int32_t table = rom.CopyTable(RubyUsLayout::kTrainerPics, 4);
    RomRecord record = BuiltInRecord();
    record.code = "CUTS";
    record.trainerpics = table;
    record.trainerpicsref = 0;  // the game's word still leads to the old table
    records.push_back(record);
    struct Case {
        int keptOfFourthEntry;  // bytes of entry 3 left in the file
        int exported;
    } cases[] = {
        {2, 3},  // the file ends inside its address
        {4, 4},  // after its address, without the fields that follow
    };
    for (const auto& c : cases) {
        // Clears the files of the round before, so that each one found below was written by this
        // dump.
        std::filesystem::remove_all("pics");
        SyntheticRom cut = rom;
        // Entry 3 starts at 3 * 8 = 24 bytes into the table, and its first four bytes are the
        // address. Keeping 2 splits the address, so pictures 0 to 2 succeed. Keeping 4 leaves it
        // whole, so picture 3 succeeds as well and entry 4, past the end, is the one refused.
        cut.bytes().resize(static_cast<std::size_t>(table + 3 * 8 + c.keptOfFourthEntry));
        WriteRom(cut, "cut.gba");
        window.boxes[Box::Rom] = "cut.gba";
        window.messages.clear();
        Select(0, "0");
        const auto result = Ops().DumpBank();
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.exported, c.exported);
        const auto last = static_cast<std::size_t>(c.exported - 1);
        EXPECT_EQ(ReadFileBytes(DumpFileName("pics/trainer-", c.exported - 1)), ExpectedFor(ruby.trainers[last], 64));
        EXPECT_FALSE(FileExists(DumpFileName("pics/trainer-", c.exported)));
        ASSERT_EQ(window.messages.size(), 2u);
        EXPECT_EQ(window.messages[1].text,
                  "The pointer table entry of picture " + std::to_string(c.exported) + " lies outside the ROM file.");
    }
}

TEST_F(OperationsTest, DumpStopsAfterTheCurrentPictureWhenTheWindowCloses) {
    // Closing ends the dump between pictures, so the files present are complete. The result is not
    // completed, as after an error, and exported tells how far it came. The Bmp box and the
    // pointer are still restored.
    window.closeAfterEvents = 3;
    Select(0, "0");
    const auto result = Ops().DumpBank();
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.exported, 2);
    EXPECT_TRUE(FileExists("pics/trainer-001.bmp"));
    EXPECT_FALSE(FileExists("pics/trainer-002.bmp"));
    EXPECT_EQ(window.boxes[Box::Bmp], "poke.bmp");
    EXPECT_EQ(window.events.back(), "default pointer");
}

// --- Repoint ------------------------------------------------------------------

TEST_F(OperationsTest, RepointWritesBothEntriesThenExportsWhatTheyPointAt) {
    // Tiles and palette come from two different pictures, and both go into entry 5. If the two
    // tables were mixed up or one of them were skipped, the ROM bytes and the bitmap would both
    // show it.
    const PictureData& picture = ruby.monsters[7];
    const PictureData& palette = ruby.monsters[9];
    Select(1, "5");
    window.boxes[Box::Gfx] = ToHex(picture.picOffset);
    // Lower case and leading zeros are read too, and shown normalised afterwards.
    std::string pal = "00" + ToHex(palette.palOffset);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& ch : pal) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    window.boxes[Box::Pal] = pal;
    const std::string before = RomBytes();
    ASSERT_TRUE(Ops().Repoint()) << ::testing::PrintToString(window.MessageTexts());

    std::string expected = before;
    // Applies the expected change to a copy of the old bytes: four address bytes, low byte first,
    // in each table. Comparing the whole file then also proves that the other four bytes of both
    // entries, and the rest of the ROM, were not touched.
    const auto put = [&](std::int32_t at, std::int32_t offset) {
        const auto address = static_cast<std::uint32_t>(offset) + 0x08000000u;
        for (int k = 0; k < 4; ++k) expected[static_cast<std::size_t>(at + k)] = static_cast<char>(address >> (8 * k));
    };
    put(RubyUsLayout::kMonsterPics + 5 * 8, picture.picOffset);
    put(RubyUsLayout::kMonsterPals + 5 * 8, palette.palOffset);
    EXPECT_TRUE(SameBytes(RomBytes(), expected));
    EXPECT_EQ(window.boxes[Box::Gfx], ToHex(picture.picOffset));
    EXPECT_EQ(window.boxes[Box::Pal], ToHex(palette.palOffset));
    // The export after the write has to show the new pair, the tiles of 7 in the colours of 9,
    // which proves that it reads the entries back from the changed ROM.
    PictureData shown = picture;
    shown.palette = palette.palette;
    EXPECT_EQ(ReadFileBytes("poke.bmp"), ExpectedFor(shown, 64));

    // Right after an export, without editing: the ROM stays as it is.
    const std::string now = RomBytes();
    ASSERT_TRUE(Ops().Repoint());
    EXPECT_TRUE(SameBytes(RomBytes(), now));
}

TEST_F(OperationsTest, RepointReadsTheBoxesAsHexadecimal) {
    // Reading ignores spaces and stops at the first other character that is no hex digit. 8000
    // must give 32768 and not a negative 16-bit value. From 8000000 on, a value that fits the ROM
    // as an address loses 08000000 first, so 81EC53C and 1EC53C store the same entry.
    struct Case {
        const char* box;
        std::uint32_t stored;
    } cases[] = {
        {"1EC53C", 0x081EC53C}, {"8000", 0x08008000}, {"7FFF", 0x08007FFF}, {"1ec53cxyz", 0x081EC53C},
        {" 1E C5 3C ", 0x081EC53C}, {"0", 0x08000000},
        // A ROM address, as debuggers show it, stands for its offset.
        {"81EC53C", 0x081EC53C}, {"081ec53c", 0x081EC53C}, {"8000000", 0x08000000},
    };
    for (const auto& c : cases) {
        WriteRom(ruby.rom);
        window.messages.clear();
        Select(3, "2");
        window.boxes[Box::Gfx] = c.box;
        window.boxes[Box::Pal] = c.box;
        Ops().Repoint();  // the export that follows may well fail on such offsets
        // Starts empty and takes the file's bytes, just to use Entry for reading the 32-bit words
        // back. In bank 3 the palettes belong to the shiny table, as the second comparison shows.
        SyntheticRom after(0);
        const std::string bytes = RomBytes();
        after.bytes().assign(bytes.begin(), bytes.end());
        EXPECT_EQ(after.Entry(RubyUsLayout::kMonsterBackPics, 2), c.stored) << c.box;
        EXPECT_EQ(after.Entry(RubyUsLayout::kMonsterShinyPals, 2), c.stored) << c.box;
    }
}

// An entry that points outside the file (0 shows F8000000) is written back as
// it is when its box still holds what the export showed: Apply after an
// export never complains about the ROM's own pointers, not even when what it
// showed looks like a ROM address.
TEST_F(OperationsTest, RepointTakesBackWhatTheEntriesHoldEvenOutsideTheFile) {
    // The entry 10D413A8 is shown as 8D413A8. Read as an address, that text would mean offset
    // D413A8 and store 08D413A8; because it equals what the entry shows, 10D413A8 stays. The typed
    // 9000000 takes the other way: as an address it is offset 1000000, which is what the entry
    // already holds, so it passes although it lies outside the file.
    struct Case {
        std::uint32_t picEntry, palEntry;
        const char* shownGfx;
        const char* shownPal;
        const char* typedPal;  // what the user leaves in the palette box
    } cases[] = {
        {0, 0x09000000, "F8000000", "1000000", "1000000"},
        {0, 0x09000000, "F8000000", "1000000", "9000000"},  // the same place, typed as its address
        // Past 32 MiB: the offsets shown read like ROM addresses, yet name the entries.
        {0x10D40FFC, 0x10D413A8, "8D40FFC", "8D413A8", "8D413A8"},
        {0x11FFFFFC, 0x10000000, "9FFFFFC", "8000000", "8000000"},
    };
    for (const auto& c : cases) {
        SyntheticRom rom = ruby.rom;
        rom.SetEntry(RubyUsLayout::kMonsterPics, 6, c.picEntry);
        rom.SetEntry(RubyUsLayout::kMonsterPals, 6, c.palEntry);
        WriteRom(rom);
        Select(1, "6");
        // This export fails, but it fills both boxes before it does, and the boxes are what the
        // following Repoint depends on.
        Ops().PictureExport();
        ASSERT_EQ(window.boxes[Box::Gfx], c.shownGfx);
        ASSERT_EQ(window.boxes[Box::Pal], c.shownPal);
        const std::string before = RomBytes();
        window.messages.clear();
        window.boxes[Box::Pal] = c.typedPal;
        EXPECT_FALSE(Ops().Repoint()) << c.shownGfx;  // the export after it cannot show such a picture
        EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{std::string("The picture offset ") + c.shownGfx +
                                                                  " lies outside the ROM file."});
        EXPECT_TRUE(SameBytes(RomBytes(), before)) << c.shownGfx;
    }
}

TEST_F(OperationsTest, RepointRefusesAndWritesNothing) {
    AddGame("NOPK", "nopk.gba", [](RomRecord& r) { r.monsterpics = 0; });
    WriteRom(ruby.rom, "readonly.gba");
    testing::MakeReadOnly(dir / "readonly.gba");

    // Offsets run to romSize - 1, so romSize itself is the smallest offset that has to be refused;
    // one case below uses exactly that.
    const auto romSize = static_cast<std::int32_t>(RomBytes().size());
    const auto NotHex = [](const std::string& what, const std::string& box) {
        return "The " + what + " offset \"" + box +
               "\" is no hexadecimal number. Type a file offset such as 1EC53C, or a ROM address such as 81EC53C. "
               "Nothing was written.";
    };
    const auto Outside = [&](const std::string& what, const std::string& box) {
        return "The " + what + " offset \"" + box + "\" lies outside the ROM file, whose offsets run from 0 to " +
               ToHex(romSize - 1) + " (ROM addresses 8000000 to " + ToHex(romSize - 1 + 0x08000000) +
               "). Nothing was written.";
    };
    // One message appears per attempt, and the picture box is judged before the palette box: with
    // "xyz" and "zz" the complaint names "xyz". The value 8D40FFC, accepted above because the
    // entry held it, is new to entry 1, so it counts as an address whose offset D40FFC is past the
    // end. A valid offset in one box does not help: nothing is written unless both pass.
    struct Case {
        const char* rom;
        const char* image;
        std::string gfx;
        std::string pal;
        std::string message;
    } cases[] = {
        {"ruby.gba", "-1", "100", "100", "Picture number -1 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "440", "100", "100", "Picture number 440 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "439.5", "100", "100", "Picture number 439.5 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "abc", "100", "100", "The picture number \"abc\" is not a number."},
        {"ruby.gba", "0.5", "100", "100", "Picture number 0.5 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "1", "123456789", "100",
         "The offset \"123456789\" is not valid: give at most eight hexadecimal digits, and nothing from "
         "78000000 to 7FFFFFFF."},
        {"ruby.gba", "1", "xyz", "zz", NotHex("picture", "xyz")},
        {"ruby.gba", "1", "", "100", NotHex("picture", "")},
        {"ruby.gba", "1", "  ", "100", NotHex("picture", "  ")},
        {"ruby.gba", "1", "100", "zz", NotHex("palette", "zz")},
        {"ruby.gba", "1", "100", "-5", NotHex("palette", "-5")},
        {"ruby.gba", "1", "100", "78000000", Outside("palette", "78000000")},
        {"ruby.gba", "1", "7FFFFFFF", "100", Outside("picture", "7FFFFFFF")},
        {"ruby.gba", "1", "F8000000", "100", Outside("picture", "F8000000")},
        {"ruby.gba", "1", "FFFFFFFF", "100", Outside("picture", "FFFFFFFF")},
        {"ruby.gba", "1", "8D40FFC", "8D413A8", Outside("picture", "8D40FFC")},
        {"ruby.gba", "1", "100", "9FFFFFF", Outside("palette", "9FFFFFF")},
        {"ruby.gba", "1", "100", ToHex(romSize), Outside("palette", ToHex(romSize))},
        {"missing.gba", "1", "100", "100", "Unsupported ROM."},
        {"nopk.gba", "1", "100", "100", "Pok\xc3\xa9mon pics location is not specified in INI."},
        {"readonly.gba", "1", "100", "100",
         "The ROM file \"readonly.gba\" could not be opened for writing. Nothing was changed."},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        window.boxes[Box::Rom] = c.rom;
        Select(1, c.image);
        window.boxes[Box::Gfx] = c.gfx;
        window.boxes[Box::Pal] = c.pal;
        // The missing ROM has no bytes to compare, so before stays empty and the comparison below
        // is skipped for it.
        const std::string before = FileExists(c.rom) ? RomBytes(c.rom) : "";
        EXPECT_FALSE(Ops().Repoint()) << c.image << " " << c.gfx << " " << c.pal;
        EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{c.message}) << c.image << " " << c.gfx;
        // A refused text stays in its box unchanged, so the user can correct it rather than type
        // it again.
        EXPECT_EQ(window.boxes[Box::Gfx], c.gfx);  // as typed
        EXPECT_EQ(window.boxes[Box::Pal], c.pal);
        if (!before.empty()) {
            EXPECT_TRUE(SameBytes(RomBytes(c.rom), before)) << c.image;
        }
        EXPECT_FALSE(FileExists("poke.bmp"));
    }
}

TEST_F(OperationsTest, RepointRefusesAnEntryPastTheEndOfAShortRom) {
    // A database that claims more pictures than the file has room for.
    SyntheticRom rom(0x1000, "BIGC");
    WriteRom(rom, "big.gba");
    RomRecord big;
    big.code = "BIGC";
    big.monsterpics = 0x100;
    big.monsterpals = 0x1000 - 16;  // entries 0 and 1 fit, entry 2 does not
    // The large count lets number 2 pass the check against the bank, so the refusal has to come
    // from the position: the palette entry would start at 0xFF0 + 2 * 8 = 0x1000, exactly the size
    // of the file. The picture entry at 0x110 would have fitted, so both places have to be checked
    // before the first write.
    big.monsterpiccount = 100;
    records.push_back(big);
    window.boxes[Box::Rom] = "big.gba";
    Select(1, "2");
    window.boxes[Box::Gfx] = "100";
    window.boxes[Box::Pal] = "100";
    const std::string before = RomBytes("big.gba");
    // The picture entry of 2 is inside the file, the palette's is not: neither is written.
    EXPECT_FALSE(Ops().Repoint());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The pointer table entry of picture 2 lies outside the ROM file."});
    EXPECT_TRUE(SameBytes(RomBytes("big.gba"), before));
    // The export of that number, inside the bank's count, is refused the same way.
    window.messages.clear();
    EXPECT_FALSE(Ops().PictureExport());
    EXPECT_EQ(window.MessageTexts(),
              std::vector<std::string>{"The pointer table entry of picture 2 lies outside the ROM file."});
}

// --- Languages ----------------------------------------------------------------

TEST_F(OperationsTest, MessagesComeInTheUsersLanguage) {
    // The Swedish text is split in two because a hex escape takes in all hex digits that follow,
    // and the "d" of "djs" would become part of \xb6. The other escapes are followed by letters
    // that are no hex digits.
    struct Case {
        Language language;
        std::string unsupported;
        std::string questionTitle;
    } cases[] = {
        {Language::English, "Unsupported ROM.", "Vellik says..."},
        {Language::Spanish, "ROM no soportada...", "Vellik dice..."},
        {Language::Swedish, "ROM som ej st\xc3\xb6" "djs.", "Vellik s\xc3\xa4ger..."},
    };
    Ops();  // builds the database
    for (const auto& c : cases) {
        FakeWindow w;
        // Each language gets its own window and operations object over the shared database, so the
        // messages counted below come from this round alone.
        PictureOperations o(w, database, c.language);
        w.boxes[Box::Rom] = "missing.gba";
        o.PictureExport();
        w.boxes[Box::Rom] = "ruby.gba";
        // Answering No ends the dump after its question. That leaves two messages, the refusal of
        // the missing ROM and the question, and no pictures are written.
        w.answerYes = false;
        o.DumpBank();
        ASSERT_EQ(w.messages.size(), 2u);
        EXPECT_EQ(w.messages[0].text, c.unsupported);
        EXPECT_EQ(w.messages[1].title, c.questionTitle);
        // The clamp's own text is the same everywhere.
        w.boxes[Box::Rom] = "missing.gba";
        o.ClampPictureNumber();
        EXPECT_EQ(w.messages.back().text, "Unsupported rom.");
    }
}

}  // namespace
}  // namespace pelloran
