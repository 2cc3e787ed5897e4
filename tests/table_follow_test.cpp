/*
 * Checks what happens when a tool has moved a table and changed the game's word that points at it,
 * while the record still names the old place. The first tests change that word and the record and
 * look at the tables and count a bank gets. The next ones run the table walk on a small hand-made
 * ROM and spoil a single entry, to pin down which entries count and where a table ends. The last
 * runs the window's operations on a file with moved tables, so that reading and writing are both
 * seen to use the new place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "banks/picture_operations.h"
#include "banks/tables/table_follow.h"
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
using testing::PictureData;
using testing::ReadFileBytes;
using testing::RubyUsLayout;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;
using L = RubyUsLayout;

// The GBA shows the cartridge from this address on, so file offset 0x100 is stored in a table or
// word as 0x08000100.
constexpr std::uint32_t kBase = 0x08000000;

// Makes expected bytes comparable with ReadFileBytes, which returns a string.
std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::uint32_t Address(std::int32_t offset) { return static_cast<std::uint32_t>(offset) + kBase; }

// The Ruby ROM as a tool that adds Pokemon leaves it: the front picture
// table (and, with withPalettes, the palette table) copied to the end,
// lengthened by extra new entries, and the game's word pointed at the copy.
struct MovedRom {
    // A copy of the shared Ruby ROM, so a test can change it without touching the one other tests
    // use. Without moved palettes, pals stays at the original table.
    SyntheticRom rom = BuiltRubyUsRom().rom;
    std::int32_t pics = 0;
    std::int32_t pals = L::kMonsterPals;
    std::vector<PictureData> added;

    MovedRom(int extra, bool withPalettes) {
        pics = rom.CopyTable(L::kMonsterPics, L::kMonsterCount, extra);
        if (withPalettes) pals = rom.CopyTable(L::kMonsterPals, L::kMonsterCount, extra);
        // AddBank needs a palette table to write the new entries into. If the palettes are not to
        // move, it gets a lengthened copy that no word is pointed at, so the game's palette table
        // remains the old one with 440 entries.
        const std::int32_t palTable = withPalettes ? pals : rom.CopyTable(L::kMonsterPals, L::kMonsterCount, extra);
        added = rom.AddBank(pics, palTable, extra, 64, 7000, 0, L::kMonsterCount);
        // This is the whole move as far as the game is concerned. The old table keeps its bytes,
        // so it still looks valid and only the word tells which one is in use.
        rom.SetWord(L::kMonsterPicsRef, Address(pics));
        if (withPalettes) rom.SetWord(L::kMonsterPalsRef, Address(pals));
    }
};

// Without a record of its own, a test gets the built-in one, which names the original places.
FollowedSelection Select(const SyntheticRom& rom, std::string_view bank, const RomRecord& record = BuiltInRecord()) {
    return SelectFollowedBankTables(record, RomBytes(std::span<const std::uint8_t>(rom.bytes())), bank);
}

// What the word of the front picture table may hold, and what the bank then gets.
TEST(FollowReference, OnlyAWordHoldingAnotherTableInsideTheFileMovesTheBank) {
    const MovedRom moved(5, true);
    const std::int32_t size = static_cast<std::int32_t>(moved.rom.bytes().size());
    struct Case {
        const char* name;
        std::int32_t ref;      // where the record says the word is
        std::uint32_t word;    // what it holds (written when ref is inside the file)
        bool moved;
        std::int32_t gfx;
        std::int32_t count;
    };
    // A word that cannot be used is no error: the bank falls back to the record's table and its
    // count of 440. Only the last row is followed, and its count is the walked one, 440 + 5 = 445.
    // A word needs four bytes, so one starting at size - 2 does not fit in the file.
    const Case cases[] = {
        {"the record's own table", L::kMonsterPicsRef, Address(L::kMonsterPics), false, L::kMonsterPics, 440},
        {"no word given", 0, 0, false, L::kMonsterPics, 440},
        {"word outside the file", size - 2, 0, false, L::kMonsterPics, 440},
        {"zero", L::kMonsterPicsRef, 0, false, L::kMonsterPics, 440},
        {"RAM address", L::kMonsterPicsRef, 0x02000000, false, L::kMonsterPics, 440},
        {"ROM address past the file", L::kMonsterPicsRef, Address(size), false, L::kMonsterPics, 440},
        {"no 32-bit offset", L::kMonsterPicsRef, 0x80000010, false, L::kMonsterPics, 440},
        {"no table there", L::kMonsterPicsRef, Address(L::kDataStart + 4), false, L::kMonsterPics, 440},
        {"a palette table", L::kMonsterPicsRef, Address(L::kMonsterShinyPals), false, L::kMonsterPics, 440},
        {"the moved table", L::kMonsterPicsRef, Address(moved.pics), true, moved.pics, 445},
    };
    for (const Case& c : cases) {
        SyntheticRom rom = moved.rom;
        RomRecord record = BuiltInRecord();
        record.monsterpicsref = c.ref;
        // In the rows without a usable place nothing is written, so the ROM's real word still
        // points at the moved table. Those rows thus show that a word the record does not name is
        // not followed.
        if (c.ref > 0 && c.ref <= size - 4) rom.SetWord(c.ref, c.word);
        // The palette word is left at the original table here, so only the picture word decides.
        rom.SetWord(L::kMonsterPalsRef, Address(moved.pals));
        // The record names the lengthened palette table, the same one its word holds, so the
        // palettes never count as moved. With 445 entries they do not shorten the count in the
        // last row either.
        record.monsterpals = moved.pals;
        const FollowedSelection s = Select(rom, "1", record);
        EXPECT_EQ(s.moved, c.moved) << c.name;
        EXPECT_EQ(s.selection.tables.GfxTable, c.gfx) << c.name;
        EXPECT_EQ(s.selection.tables.PalTable, moved.pals) << c.name;
        EXPECT_EQ(s.selection.tables.PicCount, c.count) << c.name;
        EXPECT_EQ(s.selection.refusal, 0) << c.name;
    }
}

TEST(FollowReference, CountIsTheSmallerWalkOfTheTwoTables) {
    // Only the picture table moved: its palettes stay 440 long, up to the shiny table.
    const MovedRom picturesOnly(5, false);
    FollowedSelection s = Select(picturesOnly.rom, "1");
    EXPECT_TRUE(s.moved);
    EXPECT_EQ(s.selection.tables.GfxTable, picturesOnly.pics);
    EXPECT_EQ(s.selection.tables.PalTable, L::kMonsterPals);
    // The pictures walk to 445 and the palettes to 440, and a picture without a palette is of no
    // use, so the smaller number counts.
    EXPECT_EQ(s.selection.tables.PicCount, 440);

    const MovedRom both(5, true);
    s = Select(both.rom, "1");
    EXPECT_EQ(s.selection.tables.PalTable, both.pals);
    EXPECT_EQ(s.selection.tables.PicCount, 445);
    // The other banks are where the record says, with its counts.
    for (const char* bank : {"0", "2", "3"}) {
        const FollowedSelection other = Select(both.rom, bank);
        EXPECT_FALSE(other.moved) << bank;
        const BankSelection record = SelectBankTables(BuiltInRecord(), bank);
        EXPECT_EQ(other.selection.tables.GfxTable, record.tables.GfxTable) << bank;
        EXPECT_EQ(other.selection.tables.PalTable, record.tables.PalTable) << bank;
        EXPECT_EQ(other.selection.tables.PicCount, record.tables.PicCount) << bank;
    }
    // A refused bank stays refused, whatever its word holds.
    RomRecord noBacks = BuiltInRecord();
    // An offset of 0 means that the record has no such table. The word is given a valid picture
    // table here, to show that it cannot bring a bank back that the record refuses.
    noBacks.monsterbackpics = 0;
    SyntheticRom rom = both.rom;
    rom.SetWord(L::kMonsterBackPicsRef, Address(both.pics));
    EXPECT_EQ(Select(rom, "3", noBacks).selection.refusal, msg::NoMonsterBackPics);
    // So does a table the record leaves out, though its word points at one.
    RomRecord noPalettes = BuiltInRecord();
    noPalettes.monsterpals = 0;
    const FollowedSelection unknown = Select(both.rom, "1", noPalettes);
    // Each table is followed on its own: the pictures go to the moved table, while the palette
    // offset stays 0 instead of being filled in from its word.
    EXPECT_EQ(unknown.selection.tables.GfxTable, both.pics);
    EXPECT_EQ(unknown.selection.tables.PalTable, 0);
}

// A table of five entries, and what entry 3 holds.
class WalkTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kTable = 0x100;

    // The five entries share one block of data, so an entry differs from its neighbours only in
    // its number. The two 16-bit fields after the address have different roles: size and number
    // for pictures, number and padding for palettes. Padding the file to 0x4000 puts free space of
    // 0xFF behind the data and makes 0x4000 the first offset outside.
    void SetUp() override {
        tiles = rom.Append(Lz77Compress(std::vector<std::uint8_t>(0x800, 1)));
        palette = rom.Append(Lz77Compress(std::vector<std::uint8_t>(0x20, 2)));
        for (int n = 0; n < 5; ++n) {
            rom.SetEntry(kTable, n, Address(tiles));
            rom.SetEntryFields(kTable, n, 0x800, static_cast<std::uint16_t>(n));
            rom.SetEntry(kPalTable, n, Address(palette));
            rom.SetEntryFields(kPalTable, n, static_cast<std::uint16_t>(n), 0);
        }
        rom.PadTo(0x4000, 0xFF);
    }

    // The stops are offsets of other known tables; without them only the entries themselves can
    // end the walk.
    std::int32_t Walk(std::int32_t table, TableKind kind, std::vector<std::int32_t> stops = {}) const {
        return WalkTable(RomBytes(std::span<const std::uint8_t>(rom.bytes())), table, kind, stops);
    }

    static constexpr std::int32_t kPalTable = 0x200;
    SyntheticRom rom{0x300};
    std::int32_t tiles = 0, palette = 0;
};

// Entry 3 is the one altered, so a result of 3 means that it was refused and the walk ended there,
// even though entry 4 is good. The tiles unpack to 0x800 bytes: a size field of 0x400, 0x200 or
// 0x1000 gives a ratio of 2, 4 or one half and passes, while 0x2AA (about 3) and 0x100 (8) do not.
TEST_F(WalkTest, PictureEntriesNeedLz77DataOfTheirSize) {
    struct Case {
        const char* name;
        std::uint32_t address;  // 0 keeps the tiles
        std::uint16_t size;
        std::int32_t count;
    };
    const Case cases[] = {
        {"as stored", 0, 0x800, 5},
        {"two frames in a one-frame entry", 0, 0x400, 5},
        {"four frames", 0, 0x200, 5},
        {"half of the size field", 0, 0x1000, 5},
        {"three times", 0, 0x2AA, 3},
        {"eight times", 0, 0x100, 3},
        {"size field 0", 0, 0, 3},
        {"address outside the file", Address(0x4000), 0x800, 3},
        {"no ROM address", 0xFFFFFFFF, 0x800, 3},
        {"no LZ77 type byte", Address(kPalTable), 0x800, 3},
    };
    for (const Case& c : cases) {
        // Put back after each row, so a spoiled entry does not carry over into the next.
        SyntheticRom saved = rom;
        if (c.address != 0) rom.SetEntry(kTable, 3, c.address);
        rom.SetEntryFields(kTable, 3, c.size, 3);
        EXPECT_EQ(Walk(kTable, TableKind::Pictures), c.count) << c.name;
        rom = saved;
    }
    // The free space after the table ends it.
    EXPECT_EQ(Walk(kTable, TableKind::Pictures), 5);
}

TEST_F(WalkTest, PaletteEntriesNeedColoursAndZeroPadding) {
    // A palette is 0x20 bytes. 0x80 makes four of them, 0x220 is one more than the limit of 0x200
    // allows, and 0x30 is one and a half.
    const std::vector<std::uint8_t> castform(0x80, 3), tooLong(0x220, 3), odd(0x30, 3);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> plain;  // empty keeps the palette
        std::uint16_t padding;
        std::int32_t count;
    };
    const Case cases[] = {
        {"one palette", {}, 0, 5},
        {"four palettes", castform, 0, 5},
        {"padding not zero", {}, 1, 3},
        {"longer than 0x200", tooLong, 0, 3},
        {"no whole colours", odd, 0, 3},
    };
    for (const Case& c : cases) {
        SyntheticRom saved = rom;
        if (!c.plain.empty()) rom.SetEntry(kPalTable, 3, Address(rom.Append(Lz77Compress(c.plain))));
        rom.SetEntryFields(kPalTable, 3, 3, c.padding);
        EXPECT_EQ(Walk(kPalTable, TableKind::Palettes), c.count) << c.name;
        rom = saved;
    }
    // A picture table is no palette table, and the other way round.
    EXPECT_EQ(Walk(kTable, TableKind::Palettes), 0);
    // Both fail at entry 0. The tiles are 0x800 bytes, too long for palettes, and a palette
    // entry's number 0 stands where a picture entry has its size.
    EXPECT_EQ(Walk(kPalTable, TableKind::Pictures), 0);
}

TEST_F(WalkTest, StopsWhereAnotherTableBegins) {
    // Entries take 8 bytes, so a stop at 0x110 leaves entries 0 and 1. At 0x114 entry 2 would
    // begin in front of the stop but run into it, so it is dropped too. Stops at or before the
    // table's own start are ignored, and of several stops the nearest decides, whatever their
    // order.
    EXPECT_EQ(Walk(kTable, TableKind::Pictures, {kTable + 8 * 2}), 2);
    EXPECT_EQ(Walk(kTable, TableKind::Pictures, {kTable + 8 * 2 + 4}), 2);  // no entry reaches into it
    EXPECT_EQ(Walk(kTable, TableKind::Pictures, {kTable, kTable - 8, 0}), 5);
    EXPECT_EQ(Walk(kTable, TableKind::Pictures, {kTable + 8 * 4, kTable + 8 * 1}), 1);
}

// The operations work on the followed tables.
class MovedOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        moved.rom.WriteTo(dir / "hack.gba");
        window.boxes[Box::Rom] = "hack.gba";
        window.bank = 1;
        window.boxes[Box::Bank] = "1";
    }

    // The members depend on this order: the directory comes before the change into it, and the
    // window and database before the operations that are built from them.
    MovedRom moved{5, true};
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    RomDatabase database{std::vector<RomRecord>{BuiltInRecord()}};
    FakeWindow window;
    PictureOperations ops{window, database, Language::English};
};

TEST_F(MovedOperationsTest, ExportClampAndRepointUseTheMovedTables) {
    window.boxes[Box::Image] = "900";
    ops.ClampPictureNumber();
    // The highest number is one below the moved table's count of 445. With the record's count it
    // would have been 439.
    EXPECT_EQ(window.boxes[Box::Image], "444");

    ASSERT_TRUE(ops.PictureExport()) << ::testing::PrintToString(window.MessageTexts());
    // The clamp left 444 in the box, so the export reads the last of the five added pictures,
    // which the old table does not have.
    const PictureData& last = moved.added.back();
    EXPECT_EQ(window.boxes[Box::Gfx], ToHex(last.picOffset));
    EXPECT_EQ(window.boxes[Box::Pal], ToHex(last.palOffset));
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), Bytes(ExpectedBmp(last.tiles, last.palette, 64)));

    // Repointing picture 0 writes the moved entries; the old table stays as it was.
    const PictureData& first = BuiltRubyUsRom().monsters[1];
    window.boxes[Box::Image] = "0";
    window.boxes[Box::Gfx] = ToHex(first.picOffset);
    window.boxes[Box::Pal] = ToHex(first.palOffset);
    ASSERT_TRUE(ops.Repoint()) << ::testing::PrintToString(window.MessageTexts());
    const std::string after = ReadFileBytes(dir / "hack.gba");
    // An empty ROM filled with the file's bytes, only to read table entries with the same helper.
    // The ROM in moved was not changed by the operation and serves as the state before it.
    SyntheticRom written(0);
    written.bytes().assign(after.begin(), after.end());
    EXPECT_EQ(written.Entry(moved.pics, 0), Address(first.picOffset));
    EXPECT_EQ(written.Entry(moved.pals, 0), Address(first.palOffset));
    EXPECT_EQ(written.Entry(L::kMonsterPics, 0), moved.rom.Entry(L::kMonsterPics, 0));
    EXPECT_EQ(written.Entry(L::kMonsterPals, 0), moved.rom.Entry(L::kMonsterPals, 0));
}

}  // namespace
}  // namespace pelloran
