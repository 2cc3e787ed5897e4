/*
 * Exercises the path from a ROM file on disk to the numbers the tools work with: reading a game
 * code, finding its database record, choosing a bank's tables, reading and writing table entries,
 * and parsing offsets typed into boxes. Most tests hold a table of cases and run it through one
 * loop, streaming the case into each check so a failure names its row. Tests that need a file
 * build a synthetic ROM in memory, write it into a temporary directory and only then open it.
 * Record lookup, bank selection and box parsing are called directly, with no file behind them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "banks/rom/lunar_compress.h"
#include "banks/rom/rom_access.h"
#include "common/strings.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::ReadFileBytes;
using testing::SyntheticRom;
using testing::TempDir;
using testing::WriteFileBytes;

// A file that is too short still counts as Opened. How much of it was there shows in the code's
// length and in whether the revision holds a value, so callers must look at those as well as at
// the status.
TEST(ReadGameCode, ReadsFourBytesAtACAndTheRevisionAtBC) {
    TempDir dir;
    SyntheticRom full(0x1000, "BPEE");
    full.bytes()[0xBC] = 1;
    full.bytes()[0xBB] = 7;  // neighbours of the revision byte are not it
    full.bytes()[0xBD] = 9;
    full.WriteTo(dir / "full.gba");
    SyntheticRom rom(0x1000, "AXVE");
    // The code starts at 0xAC, so a length of 0xAE leaves bytes 0xAC and 0xAD, and the read gives
    // the two letters "AX".
    rom.bytes().resize(0xAE);  // ends in the middle of the code
    rom.WriteTo(dir / "short.gba");
    SyntheticRom noRevision(0x1000, "AXVE");
    // The last byte is then 0xBB. The code at 0xAC to 0xAF is whole, but the revision has to come
    // back as nullopt and not as 0, which is a real revision.
    noRevision.bytes().resize(0xBC);  // ends just before the revision byte
    noRevision.WriteTo(dir / "norevision.gba");
    SyntheticRom justRevision(0x1000, "AXVE");
    justRevision.bytes().resize(0xBD);
    // 0xBC is the last byte of this file. The value 0xFF checks that a revision with all bits set
    // isn't mistaken for a missing one.
    justRevision.bytes()[0xBC] = 0xFF;
    justRevision.WriteTo(dir / "justrevision.gba");
    // A folder exists under its name but can't be read as a file, which must give CannotOpen and
    // not NotFound.
    std::filesystem::create_directory(dir / "folder.gba");

    struct Case {
        std::string path;
        OpenStatus status;
        std::string code;
        std::optional<std::uint8_t> revision;
    } cases[] = {
        {dir / "full.gba", OpenStatus::Opened, "BPEE", 1},
        {dir / "short.gba", OpenStatus::Opened, "AX", std::nullopt},
        {dir / "norevision.gba", OpenStatus::Opened, "AXVE", std::nullopt},
        {dir / "justrevision.gba", OpenStatus::Opened, "AXVE", 0xFF},
        {dir / "missing.gba", OpenStatus::NotFound, "", std::nullopt},
        {"", OpenStatus::NotFound, "", std::nullopt},
        {dir / "folder.gba", OpenStatus::CannotOpen, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const GameCodeRead read = ReadGameCode(c.path);
        EXPECT_EQ(read.status, c.status) << c.path;
        EXPECT_EQ(read.code, c.code) << c.path;
        EXPECT_EQ(read.revision, c.revision) << c.path;
    }
}

// Builds the result of a successful read by hand, so that the lookup tests can pair any code with
// any revision without writing a file.
GameCodeRead Rom(std::string code, std::optional<std::uint8_t> revision) {
    return {OpenStatus::Opened, std::move(code), revision};
}

TEST(FindRomRecord, ACodeCutShortMatchesNothing) {
    RomRecord shortCode;
    // Three characters, as a file ending inside the code would give. The record holds the same
    // three, so a plain comparison would match; the lookup has to refuse the short code anyway.
    shortCode.code = "AB]";
    RomRecord ruby = BuiltInRecord();
    const RomDatabase database({shortCode, ruby});
    EXPECT_EQ(FindRomRecord(database, Rom("AB]", 0)), -1);
    // Results count records from 1, so ruby is 2 here. The short record is passed over but keeps
    // its number.
    EXPECT_EQ(FindRomRecord(database, Rom("AXVE", 0)), 2);
    // Letter case matters: the same code in small letters finds nothing.
    EXPECT_EQ(FindRomRecord(database, Rom("axve", 0)), -1);
}

// Releases sharing a game code keep their tables in different places: the
// wrong record would show wrong pictures and repoint wrong entries.
TEST(FindRomRecord, TakesTheFirstRecordForTheRomsRevision) {
    // Sets only the two fields that the lookup is tested on; the others keep their defaults.
    const auto record = [](std::string code, std::optional<std::uint8_t> revision) {
        RomRecord r;
        r.code = std::move(code);
        r.revision = revision;
        return r;
    };
    // The order is part of the test. Revision 2 fails on records 1 and 2 and reaches 3, whose
    // empty revision takes it; were 3 placed first, it would also take revisions 0 and 1.
    const RomDatabase database({
        record("BPRE", 1),             // 1
        record("BPRE", 0),             // 2
        record("BPRE", std::nullopt),  // 3: any other revision
        record("BPRE", 0),             // 4: never found behind 2
        record("AXVE", 0),             // 5
    });
    struct Case {
        const char* code;
        std::optional<std::uint8_t> revision;
        // The record's number counted from 1, or -1 when none fits.
        std::int16_t found;
    } cases[] = {
        {"BPRE", 1, 1},
        {"BPRE", 0, 2},
        {"BPRE", 2, 3},
        {"BPRE", std::nullopt, 3},  // file ends before the byte
        {"AXVE", 0, 5},
        {"AXVE", 1, -1},
        {"AXVE", std::nullopt, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindRomRecord(database, Rom(c.code, c.revision)), c.found)
            << c.code << " " << (c.revision ? std::to_string(*c.revision) : "none");
    }
}

TEST(FindRomRecord, BuiltInRecordIsForTheFirstRubyReleaseOnly) {
    const RomDatabase database({BuiltInRecord()});
    EXPECT_EQ(FindRomRecord(database, Rom("AXVE", 0)), 1);
    EXPECT_EQ(FindRomRecord(database, Rom("AXVE", 1)), -1);
    EXPECT_EQ(FindRomRecord(database, Rom("AXVE", 2)), -1);
    // A revision that couldn't be read isn't treated as 0. Only a record without a revision of its
    // own accepts it, and the built-in record has one.
    EXPECT_EQ(FindRomRecord(database, Rom("AXVE", std::nullopt)), -1);
}

TEST(SelectBankTables, BuiltInRecordGivesTheFourBanks) {
    const RomRecord ruby = BuiltInRecord();
    struct Case {
        const char* bank;
        std::int32_t gfx, pal, count;
        std::int16_t height;
        const char* prefix;
    } cases[] = {
        {"0", 0x1EC53C, 0x1EC7D4, 83, 64, "pics\\trainer-"},
        {"1", 0x1E8354, 0x1EA5B4, 440, 64, "pics\\pkmn-"},
        {"2", 0x1ECAE4, 0x1ECAFC, 3, 256, "pics\\tback-"},
        {"3", 0x1E97F4, 0x1EB374, 440, 64, "pics\\pback-"},
    };
    for (const auto& c : cases) {
        const BankSelection s = SelectBankTables(ruby, c.bank);
        // Refusal 0 means the bank can be used; other values are message numbers.
        EXPECT_EQ(s.refusal, 0) << c.bank;
        EXPECT_EQ(s.tables.GfxTable, c.gfx) << c.bank;
        EXPECT_EQ(s.tables.PalTable, c.pal) << c.bank;
        EXPECT_EQ(s.tables.PicCount, c.count) << c.bank;
        EXPECT_EQ(s.tables.BmpHeight, c.height) << c.bank;
        EXPECT_EQ(s.tables.DumpPrefix, c.prefix) << c.bank;
    }
}

TEST(SelectBankTables, PokemonPicturesAre128HighOnlyForCodesStartingBPE) {
    // Only the code changes between rounds, so a different height can come from nothing else in
    // the record. XBPE has the three letters in the wrong place and must stay at 64.
    RomRecord record = BuiltInRecord();
    // The first element is spelled out as a pair to fix the element type; the bare braces after it
    // are converted to that type.
    for (const auto& [code, height] : {std::pair{"BPEE", 128}, {"BPES", 128}, {"XBPE", 64}, {"AXVE", 64}}) {
        record.code = code;
        EXPECT_EQ(SelectBankTables(record, "1").tables.BmpHeight, height) << code;
        EXPECT_EQ(SelectBankTables(record, "0").tables.BmpHeight, 64) << code;
        EXPECT_EQ(SelectBankTables(record, "2").tables.BmpHeight, 256) << code;
        EXPECT_EQ(SelectBankTables(record, "3").tables.BmpHeight, 64) << code;
    }
}

TEST(SelectBankTables, RefusesBanksWithoutTablesButStillGivesTheCount) {
    struct Case {
        const char* bank;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own edit of the record.
        void (*change)(RomRecord&);
        int refusal;
    } cases[] = {
        {"0", [](RomRecord& r) { r.trainerpics = 0; }, msg::NoTrainerPics},
        {"1", [](RomRecord& r) { r.monsterpics = 0; }, msg::NoMonsterPics},
        {"2", [](RomRecord& r) { r.trainerbackpics = -1; }, msg::UncompressedTrainerBacks},
        {"2", [](RomRecord& r) { r.trainerbackpics = 0; }, msg::NoTrainerBackPics},
        {"3", [](RomRecord& r) { r.monsterbackpics = 0; }, msg::NoMonsterBackPics},
        {"7", [](RomRecord&) {}, msg::UnsupportedRom},
        {"", [](RomRecord&) {}, msg::UnsupportedRom},
    };
    for (const auto& c : cases) {
        // A fresh record for each row keeps one row's zeroed field from causing the refusal
        // expected in the next.
        RomRecord record = BuiltInRecord();
        c.change(record);
        EXPECT_EQ(SelectBankTables(record, c.bank).refusal, c.refusal) << c.bank;
    }
    RomRecord record = BuiltInRecord();
    record.trainerbackpics = -1;
    // The value -1 refuses the bank, yet the count is filled in regardless, so a caller can't take
    // a nonzero count as a sign that the bank is usable.
    EXPECT_EQ(SelectBankTables(record, "2").tables.PicCount, 3);
    // The 16-bit counts widen with their sign.
    record.monsterpiccount = -5;
    // As 16 bits, -5 is 0xFFFB; widened without its sign it would become 65531.
    EXPECT_EQ(SelectBankTables(record, "3").tables.PicCount, -5);
}

class TableEntryTest : public ::testing::Test {
protected:
    // Entries are 8 bytes apart, so entry n starts at 0x100 + 8 * n: entry 2 at 0x110, entry 8 at
    // 0x140.
    static constexpr std::int32_t kTable = 0x100;
    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of declaration.
    TempDir dir;
    std::string path = dir / "rom.gba";

    void Write(SyntheticRom& rom) { rom.WriteTo(path); }
};

// An entry holds a little-endian address, and its offset is that address less 0x08000000, worked
// out as a signed 32-bit number. Addresses below 0x08000000 thus give negative offsets, which are
// still Ok.
TEST_F(TableEntryTest, ReadsAddressesAsOffsetsAndRefusesWhatHasNone) {
    SyntheticRom rom(0x200);
    rom.bytes()[kTable + 16 + 0] = 0x00;  // entry 2: 00 12 34 08
    rom.bytes()[kTable + 16 + 1] = 0x12;
    rom.bytes()[kTable + 16 + 2] = 0x34;
    rom.bytes()[kTable + 16 + 3] = 0x08;
    rom.SetEntry(kTable, 3, 0);
    rom.SetEntry(kTable, 4, 0x08000000);
    // As signed numbers, 0x80000000 to 0x87FFFFFF drop below INT32_MIN once 0x08000000 is taken
    // off, so they have no offset. The next address, 0x88000000, is -0x78000000 and lands exactly
    // on INT32_MIN.
    rom.SetEntry(kTable, 5, 0x80000000);
    rom.SetEntry(kTable, 6, 0x87FFFFFF);
    rom.SetEntry(kTable, 7, 0x88000000);
    rom.SetEntry(kTable, 8, 0xFFFFFFFF);
    // Bytes 1..4 of the table, for a fractional picture number.
    rom.bytes()[kTable + 1] = 0x44;
    // With the 0x44 before it and the two bytes after it this spells the address 0x08223344, which
    // gives the offset 0x223344 when read from table + 1.
    rom.bytes()[kTable + 2] = 0x33;
    rom.bytes()[kTable + 3] = 0x22;
    rom.bytes()[kTable + 4] = 0x08;
    rom.bytes().resize(0x1FE);  // the last entry at 0x1FC is cut short
    Write(rom);

    RomFile file;
    ASSERT_EQ(file.Open(path), OpenStatus::Opened);
    struct Case {
        std::int32_t table;
        // The entry's position is table + 8 * n, rounded to the nearest byte with halves going to
        // the odd one. For n = -40 that is 256 - 320 = -64, before the file; 1e300 fits no integer
        // position at all and must still be answered as OutsideFile.
        double n;
        EntryStatus status;
        std::int32_t offset;
    } cases[] = {
        {kTable, 2, EntryStatus::Ok, 0x341200},
        {kTable, 3, EntryStatus::Ok, -0x08000000},
        {kTable, 4, EntryStatus::Ok, 0},
        {kTable, 5, EntryStatus::NotRomAddress, 0},
        {kTable, 6, EntryStatus::NotRomAddress, 0},
        {kTable, 7, EntryStatus::Ok, INT32_MIN},
        {kTable, 8, EntryStatus::Ok, -0x08000001},
        {kTable, 0.1, EntryStatus::Ok, 0x223344},      // position table + 0.8 -> table + 1
        {kTable, 0.0625, EntryStatus::Ok, 0x223344},   // table + 0.5 -> the odd neighbour, table + 1
        {kTable + 1, 0.0625, EntryStatus::Ok, 0x223344},  // table + 1.5 -> table + 1
        {0x1FC, 0, EntryStatus::OutsideFile, 0},        // partly past the end
        {0x1FA, 0, EntryStatus::Ok, static_cast<std::int32_t>(0u - 0x08000000u)},  // the last 4 bytes
        {0x300, 0, EntryStatus::OutsideFile, 0},        // wholly past the end
        {kTable, -40, EntryStatus::OutsideFile, 0},     // before the start of the file
        {kTable, 1e300, EntryStatus::OutsideFile, 0},
    };
    for (const auto& c : cases) {
        const EntryRead read = ReadTableEntry(file, c.table, c.n);
        EXPECT_EQ(read.status, c.status) << c.table << " " << c.n;
        // The offset means something only when the status is Ok, so the zeros in the other rows
        // aren't compared.
        if (c.status == EntryStatus::Ok) {
            EXPECT_EQ(read.offset, c.offset) << c.table << " " << c.n;
        }
    }
}

TEST_F(TableEntryTest, WritesOnlyTheFourBytesOfTheEntry) {
    SyntheticRom rom(0x200);
    // Multiplying by 7 gives neighbouring bytes different values, so a write that strays beside
    // the entry shows up in the comparison.
    for (std::size_t k = 0; k < rom.bytes().size(); ++k) rom.bytes()[k] = static_cast<std::uint8_t>(k * 7);
    Write(rom);
    const std::string before = ReadFileBytes(path);

    struct Case {
        std::int32_t table;
        double n;
        // What gets stored is the offset plus 0x08000000: 0x1EC53C becomes 0x081EC53C, kept as 3C
        // C5 1E 08. The largest offset is 0x77FFFFFF, stored as 0x7FFFFFFF; one more would be
        // 0x80000000, an address the reader refuses.
        std::int32_t offset;
        EntryStatus status;
        std::array<std::uint8_t, 4> stored;
    } cases[] = {
        {kTable, 1, 0x700000, EntryStatus::Ok, {0x00, 0x00, 0x70, 0x08}},
        {kTable, 1, 0x1EC53C, EntryStatus::Ok, {0x3C, 0xC5, 0x1E, 0x08}},
        {kTable, 1, -0x08000000, EntryStatus::Ok, {0, 0, 0, 0}},
        {kTable, 1, -1, EntryStatus::Ok, {0xFF, 0xFF, 0xFF, 0x07}},
        {kTable, 1, 0x77FFFFFF, EntryStatus::Ok, {0xFF, 0xFF, 0xFF, 0x7F}},
        {kTable, 1, 0x78000000, EntryStatus::OffsetTooLarge, {}},
        {0x1FD, 0, 0, EntryStatus::OutsideFile, {}},
        {kTable, -33, 0, EntryStatus::OutsideFile, {}},
    };
    for (const auto& c : cases) {
        // Each row starts from the unchanged bytes in memory; the file on disk is not written
        // again.
        std::vector<std::uint8_t> bytes(before.begin(), before.end());
        EXPECT_EQ(WriteTableEntry(bytes, c.table, c.n, c.offset), c.status) << c.offset;
        std::string expected = before;
        if (c.status == EntryStatus::Ok) {
            // Valid for whole picture numbers only, since the cast drops a fraction. For n = 1 it
            // gives 0x108.
            const auto at = static_cast<std::size_t>(c.table + 8 * static_cast<std::int64_t>(c.n));
            for (std::size_t k = 0; k < 4; ++k) expected[at + k] = static_cast<char>(c.stored[k]);
        }
        // Comparing the whole buffer also proves that a refused write left every byte alone.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << c.offset;
    }
}

TEST(RomFileTest, NamesOutsideAsciiAreOpenedAndRead) {
    TempDir dir;
    for (const std::string& name : testing::kNamesOutsideAscii) {
        const std::string path = dir / (name + ".gba");
        SyntheticRom rom(0x200, "AXVE");
        rom.bytes()[0x108] = 0x3C;
        rom.WriteTo(path);
        EXPECT_EQ(ReadGameCode(path).code, "AXVE") << name;
        RomFile file;
        ASSERT_EQ(file.Open(path), OpenStatus::Opened) << name;
        EXPECT_EQ(file.Size(), 0x200);
        // The size of the array sets how much is read: one byte, which ReadAt confirms with its
        // return value.
        std::uint8_t byte[1] = {0};
        EXPECT_EQ(file.ReadAt(0x108, byte), 1u) << name;
        EXPECT_EQ(byte[0], 0x3C) << name;
    }
}

TEST(LunarCompress, HandsOutBlocksWithZerosPastTheEnd) {
    TempDir dir;
    SyntheticRom rom(0x100);
    // Byte k holds k + 1, so a byte's value tells its place. The last one, at 0xFF, wraps to 0.
    for (std::size_t k = 0; k < rom.bytes().size(); ++k) rom.bytes()[k] = static_cast<std::uint8_t>(k + 1);
    rom.WriteTo(dir / "rom.gba");

    LunarCompress lunar;
    // Filled with 0xEE so that zeros found afterwards must have been written by the call.
    std::vector<std::uint8_t> block(0x4000, 0xEE);
    EXPECT_EQ(lunar.LunarReadFile(block, 0x4000, 0, 1), 0u);  // nothing open: zeros
    EXPECT_EQ(block, std::vector<std::uint8_t>(0x4000, 0));

    ASSERT_TRUE(lunar.LunarOpenFile(dir / "rom.gba", 0));
    std::fill(block.begin(), block.end(), 0xEE);
    // The file ends at 0x100, which leaves 16 bytes from 0xF0. The result counts bytes taken from
    // the file, not the 0x4000 asked for.
    EXPECT_EQ(lunar.LunarReadFile(block, 0x4000, 0xF0, 1), 16u);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(block[k], static_cast<std::uint8_t>(0xF1 + k));
    EXPECT_TRUE(std::all_of(block.begin() + 16, block.end(), [](std::uint8_t b) { return b == 0; }));
    // The block still holds the previous read's 16 bytes, so this also checks that a read far past
    // the end clears them.
    EXPECT_EQ(lunar.LunarReadFile(block, 0x4000, 0x80000000u, 1), 0u);
    EXPECT_EQ(block, std::vector<std::uint8_t>(0x4000, 0));
    lunar.LunarCloseFile();
    EXPECT_FALSE(lunar.LunarOpenFile(dir / "missing.gba", 0));
}

// --- Offsets and addresses ---------------------------------------------------

TEST(RomAddress, TheCartridgeWindowIsThirtyTwoMebibytes) {
    EXPECT_FALSE(IsRomAddress(0x07FFFFFF));
    EXPECT_TRUE(IsRomAddress(0x08000000));
    EXPECT_TRUE(IsRomAddress(0x09FFFFFF));
    EXPECT_FALSE(IsRomAddress(0x0A000000));
    EXPECT_FALSE(IsRomAddress(0));
    // This is the window's first address with the top bit set as well. It must fail, so the test
    // has to look at all 32 bits.
    EXPECT_FALSE(IsRomAddress(0x88000000));
}

TEST(RomAddress, OffsetBoxes) {
    using S = OffsetBoxRead::Status;
    struct Case {
        const char* text;
        // This rule takes the hex digits at the front, skips blanks between them and ignores what
        // follows the first other character. It needs at least one digit.
        S leading;  // Graphics and Palette
        // This rule allows blanks only around the number and reports an empty box as Blank, apart
        // from text that isn't hex.
        S whole;    // GFX location
        // Values inside the ROM window lose 0x08000000, so 9FFFFFF becomes 0x1FFFFFF, while
        // A000000 lies just past the window and stays as typed. Eight digits with the top bit set
        // read as a negative number: F8000000 is -0x08000000.
        std::int32_t offset;  // when Ok
    } cases[] = {
        {"1EC53C", S::Ok, S::Ok, 0x1EC53C},
        {"1ec53c", S::Ok, S::Ok, 0x1EC53C},
        {" 1EC53C\t", S::Ok, S::Ok, 0x1EC53C},
        {"0", S::Ok, S::Ok, 0},
        {"FFFF", S::Ok, S::Ok, 0xFFFF},  // four digits read unsigned, not as -1
        {"7FFFFFF", S::Ok, S::Ok, 0x7FFFFFF},
        // ROM addresses stand for their offsets, with or without the leading 0.
        {"8000000", S::Ok, S::Ok, 0},
        {"81EC53C", S::Ok, S::Ok, 0x1EC53C},
        {"081EC53C", S::Ok, S::Ok, 0x1EC53C},
        {"9FFFFFF", S::Ok, S::Ok, 0x1FFFFFF},
        {"A000000", S::Ok, S::Ok, 0xA000000},
        {"F8000000", S::Ok, S::Ok, -0x08000000},
        {"FFFFFFFF", S::Ok, S::Ok, -1},
        {"00000001", S::Ok, S::Ok, 1},
        {"123456789", S::TooManyDigits, S::TooManyDigits, 0},
        // Where the two readers differ.
        {"1EC53Cxyz", S::Ok, S::NotHex, 0x1EC53C},
        {"1E C5 3C", S::Ok, S::NotHex, 0x1EC53C},
        {"", S::NotHex, S::Blank, 0},
        {" \t ", S::NotHex, S::Blank, 0},
        {"xyz", S::NotHex, S::NotHex, 0},
        {"-5", S::NotHex, S::NotHex, 0},
        {"&H100", S::NotHex, S::NotHex, 0},
    };
    for (const auto& c : cases) {
        for (const auto& [rule, status] : {std::pair{OffsetBoxRule::LeadingDigits, c.leading},
                                          std::pair{OffsetBoxRule::WholeText, c.whole}}) {
            const OffsetBoxRead read = ReadOffsetBox(c.text, rule);
            EXPECT_EQ(read.status, status) << '"' << c.text << "\" rule " << static_cast<int>(rule);
            if (status == S::Ok) {
                EXPECT_EQ(read.offset, c.offset) << c.text;
            }
        }
    }
}

// A box names an offset by its digits as they stand or by the address they
// read as: what the export shows for an entry past 32 MiB names that entry.
TEST(RomAddress, ABoxNamesAnOffsetByItsDigitsOrAsAnAddress) {
    struct Case {
        const char* text;
        std::int32_t offset;
        // The digits 8D40FFC may mean 0x08D40FFC itself or, as an address, 0x00D40FFC, and both
        // are accepted. A box that failed to parse names nothing, not even offset 0 or the value
        // of its last eight digits.
        bool names;
    } cases[] = {
        {"8D40FFC", 0x08D40FFC, true},  // what an entry of 0x10D40FFC shows
        {"8D40FFC", 0x00D40FFC, true},  // the ROM address of that offset
        {"08D40FFC", 0x08D40FFC, true},
        {"8D40FFC", 0x00D40FFD, false},
        {"F8000000", -0x08000000, true},
        {"xyz", 0, false},
        {"123456789", 0x23456789, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoxNamesOffset(ReadOffsetBox(c.text, OffsetBoxRule::LeadingDigits), c.offset), c.names)
            << c.text << " " << c.offset;
    }
}

TEST(RomAddress, PictureNumbersNameWholeEntries) {
    struct Case {
        std::int32_t gfx, pal;
        double n;
        // Holds the entry only if both tables' rounded positions fall on the start of that same
        // entry. For n = 0.5 the position is 4 bytes in, the middle of entry 0, so there is none.
        std::optional<std::int64_t> entry;
    } cases[] = {
        {0x100, 0x200, 5, 5},
        {0x100, 0x200, 5.05, 5},          // 40.4 rounds to 40
        {0x100, 0x200, 0.0625, std::nullopt},  // 0.5 goes to the odd neighbour, 1
        {0x100, 0x200, 0.5, std::nullopt},
        {0x101, 0x201, 0.0625, 0},             // both odd tables round down onto entry 0
        {0x101, 0x200, 0.0625, std::nullopt},  // the palette table's position rounds the other way
        {0x100, 0x200, -1, -1},           // the range is the caller's to check
        {0x100, 0x200, 1e300, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WholeEntryIndex(c.gfx, c.pal, c.n), c.entry) << c.n;
}

}  // namespace
}  // namespace pelloran
