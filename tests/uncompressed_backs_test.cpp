// The trainer back pictures that Emerald, Fire Red and Leaf Green keep as
// plain tiles, through every path of bank 2, on ROMs shaped like each game:
// the tables where the shipped database says, the player characters five
// frames tall and the others four.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"
#include "common/numbers.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/same_bytes.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

#ifndef PELLORAN_SHIPPED_DATABASE
#error "PELLORAN_SHIPPED_DATABASE must name resources/pokeroms.ini"
#endif

namespace pelloran {
namespace {

using testing::CliRun;
using testing::FakeWindow;
using testing::PictureData;
using testing::QuietSink;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

// Pictures firstPlayer and firstPlayer + 1 are 320 rows tall, the rest 256. The tests also take
// firstPlayer + 2 and + 3 as two of the shorter ones, so a game listed here needs at least
// firstPlayer + 4 pictures in the bank.
struct Game {
    const char* code;
    std::uint8_t revision;
    int firstPlayer;  // the first of the two five-frame pictures
};

// RefusalTest takes the entry at index 1 and its messages depend on that game's heights, so the
// order matters.
const Game kGames[] = {{"BPEE", 0, 2}, {"BPRE", 0, 0}, {"BPGE", 1, 0}};

// File contents are read back as strings, so encoded pictures are turned into strings to be
// compared with them.
std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A ROM shaped like the game for bank 2: its two tables where the shipped
// database has them, the pictures' tiles and palettes after them, and free
// space at the end.
class GameRom {
public:
    // The database record comes first, because it gives the table offsets and the picture count
    // that the rest is built from. The heights must be complete before the bank is added, since
    // they decide how many tiles each picture gets.
    explicit GameRom(const Game& game) {
        QuietSink quiet;
        database = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, quiet);
        record = database.Record(database.FindRomIndex(game.code, game.revision));
        SyntheticRom built(static_cast<std::size_t>(record.trainerbackrawpics), record.code);
        // 0xBC is the version byte of a GBA cartridge header. The commands get only the file, so
        // it must carry the revision the record was looked up with.
        built.bytes()[0xBC] = game.revision;
        for (int n = 0; n < record.trainerbackpiccount; ++n) {
            heights.push_back(n == game.firstPlayer || n == game.firstPlayer + 1 ? 320 : 256);
        }
        pictures = built.AddUncompressedBank(record.trainerbackrawpics, record.trainerbackpals, heights, 700);
        // 0x4000 is 16384 bytes, room for a picture of 256 rows (8192 bytes) when an import has to
        // write it somewhere new.
        built.PadTo(built.bytes().size() + 0x4000);
        rom = std::move(built);
    }

    // Starts from the tiles and palette that were put into the ROM, not from anything the commands
    // wrote. The call has to be qualified, as the plain name would find this member. n must be a
    // valid picture number.
    std::vector<std::uint8_t> ExpectedBmp(int n) const {
        const PictureData& p = pictures[static_cast<std::size_t>(n)];
        return testing::ExpectedBmp(p.tiles, p.palette, heights[static_cast<std::size_t>(n)]);
    }

    RomDatabase database;
    // A copy of the game's entry, from which the tests take the table offsets and the picture
    // count.
    RomRecord record;
    // In pixel rows. At 64 pixels and 4 bpp a row is 32 bytes, so picture n has 32 * heights[n]
    // bytes of tiles.
    std::vector<int> heights;
    // Each entry keeps the raw tiles and palette along with the offsets where they lie in the ROM.
    std::vector<PictureData> pictures;
    SyntheticRom rom;
};

class UncompressedBacksTest : public ::testing::TestWithParam<Game> {
protected:
    // Each test and game starts from a freshly written file, so an import in one test can't reach
    // another.
    void SetUp() override { game.rom.WriteTo(dir / "game.gba"); }

    // The options go in front of the command. English is forced because the tests compare the
    // output word for word, and the shipped database is the one the ROM was shaped from.
    CliRun Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--lang", "en", "--db", PELLORAN_SHIPPED_DATABASE});
        return testing::RunCli(args);
    }
    // Reads the disk again at each call, so it shows what the last command left there.
    std::string Rom() const { return ReadFileBytes(dir / "game.gba"); }
    int Count() const { return game.record.trainerbackpiccount; }

    // The order of these members matters. cwd needs the path of dir, and as members are destroyed
    // in reverse, the working directory is released before dir goes. game loads the database after
    // cwd is set, so the database path has to be valid from inside the temporary directory.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    GameRom game{GetParam()};
};

// Export, the arrows, dump, the browser's pictures, the sheet and info: each
// picture as its raw tiles say, at its own height.
TEST_P(UncompressedBacksTest, EveryPathShowsThePicturesAsTheirTilesSay) {
    const std::int32_t tallest = 320;
    CliRun r = Cli({"info", "game.gba"});
    // The newlines at both ends make this match one complete line. The bank has a single height
    // here, that of its tallest picture.
    EXPECT_NE(r.out.find("\nbank 2 gfx " + ToHex(game.record.trainerbackrawpics) + " pal " +
                         ToHex(game.record.trainerbackpals) + " count " + std::to_string(Count()) + " height " +
                         std::to_string(tallest) + " prefix pics\\tback- uncompressed\n"),
              std::string::npos)
        << r.out;

    for (int n = 0; n < Count(); ++n) {
        r = Cli({"export", "game.gba", "2", std::to_string(n), "poke.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "GFX " + ToHex(game.pictures[static_cast<std::size_t>(n)].picOffset) + "\nPAL " +
                             ToHex(game.pictures[static_cast<std::size_t>(n)].palOffset) + "\n");
        EXPECT_TRUE(SameBytes(ReadFileBytes("poke.bmp"), Bytes(game.ExpectedBmp(n)))) << "picture " << n;
    }
    // Asking for the picture after the last one stays on the last.
    r = Cli({"next", "game.gba", "2", std::to_string(Count() - 1)});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "IMAGE " + std::to_string(Count() - 1));
    EXPECT_TRUE(SameBytes(ReadFileBytes("poke.bmp"), Bytes(game.ExpectedBmp(Count() - 1))));
    r = Cli({"clamp", "game.gba", "2", "99"});
    EXPECT_EQ(r.out, "IMAGE " + std::to_string(Count() - 1) + "\n");

    r = Cli({"dump", "game.gba", "2"});
    ASSERT_EQ(r.out, "dumped " + std::to_string(Count()) + "\n") << r.err;
    for (int n = 0; n < Count(); ++n) {
        EXPECT_TRUE(SameBytes(ReadFileBytes(DumpFileName("pics/tback-", n)), Bytes(game.ExpectedBmp(n))))
            << "picture " << n;
    }

    // The boxes stand in for what a user would type, and ReadBankPictures takes the ROM and the
    // bank from them.
    FakeWindow window;
    window.boxes[Box::Rom] = "game.gba";
    window.boxes[Box::Bank] = "2";
    PictureOperations ops(window, game.database, Language::English);
    const std::optional<BankPictures> bank = ops.ReadBankPictures();
    ASSERT_TRUE(bank.has_value());
    EXPECT_EQ(bank->height, tallest);
    ASSERT_EQ(bank->pictures.size(), static_cast<std::size_t>(Count()));
    for (int n = 0; n < Count(); ++n) {
        const BankPicture& picture = bank->pictures[static_cast<std::size_t>(n)];
        const std::optional<BmpImage> expected = DecodeBmp(game.ExpectedBmp(n));
        // The refusal text is printed on failure, as it says why the picture was not drawn.
        ASSERT_TRUE(picture.drawn) << picture.refusal;
        // Unlike the bank's height above, this is the picture's own: 320 for the two players, 256
        // for the others.
        EXPECT_EQ(picture.height, game.heights[static_cast<std::size_t>(n)]);
        EXPECT_EQ(picture.indices, expected->indices) << "picture " << n;
        EXPECT_EQ(picture.palette, expected->palette) << "picture " << n;
    }

    // Four cells a row, each as tall as the tallest picture; a shorter
    // picture at its cell's top, transparent below.
    r = Cli({"sheet", "game.gba", "2", "sheet.png", "4"});
    // Rounds up, so a part-filled last row counts: six pictures give (6 + 3) / 4 = 2 rows.
    const int rows = (Count() + 3) / 4;
    ASSERT_EQ(r.out, "sheet " + std::to_string(Count()) + " 256x" + std::to_string(rows * tallest) + "\n") << r.err;
    const std::optional<ImportImage> sheet = ReadImageFile("sheet.png");
    ASSERT_TRUE(sheet.has_value());
    ASSERT_FALSE(sheet->indexed);
    for (int n = 0; n < Count(); ++n) {
        const BmpImage expected = *DecodeBmp(game.ExpectedBmp(n));
        // Wrong pixels are counted and reported once a cell; a check on each pixel could print 64
        // * 320 = 20480 failures for one picture.
        int wrong = 0;
        for (int y = 0; y < tallest; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Picture n sits in column n % 4 and row n / 4. For picture 5, pixel x 3, y 2 is
                // at (320 + 2) * 256 + 64 + 3 = 82499 in a sheet 256 wide.
                const std::size_t at =
                    static_cast<std::size_t>(((n / 4) * tallest + y) * sheet->width + (n % 4) * 64 + x);
                // Below a shorter picture, rows 256 to 319, the cell counts as index 0, which also
                // keeps the lookup inside the picture's own indices.
                const int index = y < expected.height ? expected.indices[static_cast<std::size_t>(y * 64 + x)] : 0;
                const bool transparent = sheet->alpha[at] == 0;
                // Index 0 must be transparent whatever its colour. Any other index must be opaque
                // and match the palette in its low 24 bits.
                if (index == 0 ? !transparent
                               : transparent || sheet->pixels[at] !=
                                                    (expected.palette[static_cast<std::size_t>(index)] & 0xFFFFFF)) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "cell of picture " << n;
    }
}

// An export imported back changes nothing; an edited one changes its own
// tiles and nothing else, in place; a new colour changes its palette too;
// the bank imported back from its dump is unchanged.
TEST_P(UncompressedBacksTest, ImportWritesOnlyThePicturesOwnTilesInPlace) {
    const std::string original = Rom();
    // One picture of each height: 320 rows, then 256.
    for (const int n : {GetParam().firstPlayer, GetParam().firstPlayer + 2}) {
        const PictureData& p = game.pictures[static_cast<std::size_t>(n)];
        const int height = game.heights[static_cast<std::size_t>(n)];
        const std::string name = "back-" + std::to_string(n) + ".bmp";
        ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(n), name}).status, 0);
        CliRun r = Cli({"import", "game.gba", "2", std::to_string(n), name});
        EXPECT_EQ(r.out, "GFX " + ToHex(p.picOffset) + "\nPAL " + ToHex(p.palOffset) + "\nunchanged\n") << r.err;
        EXPECT_TRUE(SameBytes(Rom(), original));

        // A pixel of the last frame, moved to another colour of the palette.
        std::string bmp = ReadFileBytes(name);
        // BMP rows run from the bottom up, so the first pixel byte holds the two leftmost pixels
        // of the bottom row, the left one in the high nibble. The XOR with 0x30 always changes
        // that index and keeps it within 0 to 15: 0x52 becomes 0x62, index 5 becomes 6.
        bmp[kBmpHeaderSize] = static_cast<char>(bmp[kBmpHeaderSize] ^ 0x30);
        testing::WriteFileBytes(name, bmp);
        // Naming the picture's present offset as GFX is accepted; another offset is refused, as
        // the ImportAtAnotherPlace case checks.
        r = Cli({"import", "game.gba", "2", std::to_string(n), name, ToHex(p.picOffset)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "GFX " + ToHex(p.picOffset) + "\nPAL " + ToHex(p.palOffset) + "\nchanged 1\n");
        const std::string edited = Rom();
        // Each changed byte must lie within the picture's own tiles, 32 bytes a row: 10240 bytes
        // for 320 rows, 8192 for 256. This also shows that the tables and the palette were left
        // alone.
        for (std::size_t at = 0; at < edited.size(); ++at) {
            if (edited[at] == original[at]) continue;
            EXPECT_TRUE(at >= static_cast<std::size_t>(p.picOffset) &&
                        at < static_cast<std::size_t>(p.picOffset + 32 * height))
                << "byte " << ToHex(static_cast<std::int32_t>(at)) << " changed";
        }
        ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(n), "again.bmp"}).status, 0);
        EXPECT_TRUE(SameBytes(ReadFileBytes("again.bmp"), bmp));

        // A colour the palette lacks: the palette goes elsewhere, the tiles stay.
        bmp[54 + 4 * 15] = static_cast<char>(bmp[54 + 4 * 15] ^ 0x80);
        // The colours follow 54 bytes of BMP headers, four bytes each with blue first, so byte 54
        // + 4 * 15 = 114 is the blue of colour 15. Flipping its top bit makes a change that
        // survives the cut to five bits a channel.
        testing::WriteFileBytes(name, bmp);
        r = Cli({"import", "game.gba", "2", std::to_string(n), name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "GFX " + ToHex(p.picOffset));
        const std::string recoloured = Rom();
        // The tiles are compared with the edited ROM, not the original, because the pixel moved
        // above is still in place.
        EXPECT_EQ(
            recoloured.compare(static_cast<std::size_t>(p.picOffset), static_cast<std::size_t>(32 * height), edited,
                               static_cast<std::size_t>(p.picOffset), static_cast<std::size_t>(32 * height)),
            0);
        ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(n), "again.bmp"}).status, 0);
        EXPECT_TRUE(SameBytes(ReadFileBytes("again.bmp"), bmp));
        // Puts the ROM back for the next picture, and for the bank import after the loop, which
        // expects the original bytes.
        testing::WriteFileBytes(dir / "game.gba", original);
    }

    ASSERT_EQ(Cli({"dump", "game.gba", "2"}).status, 0);
    CliRun r = Cli({"import-bank", "game.gba", "2"});
    EXPECT_EQ(r.out, "imported " + std::to_string(Count()) + "\nunchanged\n") << r.err;
    EXPECT_TRUE(SameBytes(Rom(), original));
}

// Two entries sharing one picture: an import into one puts its tiles in
// free space for it alone; the other keeps showing what it showed.
TEST_P(UncompressedBacksTest, ASharedPictureIsWrittenApartForTheEntryImported) {
    // Both are 256 rows tall, so their size fields agree once they share an address.
    const int n = GetParam().firstPlayer + 2, other = n + 1;
    std::string rom = Rom();
    const std::size_t table = static_cast<std::size_t>(game.record.trainerbackrawpics);
    // A table entry is 8 bytes and its first four are the address. Only those are copied, so the
    // second entry keeps its own size field.
    rom.replace(table + 8 * static_cast<std::size_t>(other), 4, rom.substr(table + 8 * static_cast<std::size_t>(n), 4));
    testing::WriteFileBytes(dir / "game.gba", rom);
    // Exported after the table was changed, so this file shows the shared tiles in the other
    // entry's colours.
    ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(other), "other.bmp"}).status, 0);
    ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(n), "back.bmp"}).status, 0);
    std::string bmp = ReadFileBytes("back.bmp");
    bmp[kBmpHeaderSize] = static_cast<char>(bmp[kBmpHeaderSize] ^ 0x30);
    testing::WriteFileBytes("back.bmp", bmp);
    const CliRun r = Cli({"import", "game.gba", "2", std::to_string(n), "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rom still holds the contents from before the import. The place expected is 32 bytes clear of
    // the last byte that is not 0xFF, rounded up to a multiple of 4: with that byte at 1000, 1033
    // becomes 1036.
    const std::int32_t free = (static_cast<std::int32_t>(rom.find_last_not_of('\xFF')) + 33 + 3) / 4 * 4;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "GFX " + ToHex(free));
    ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(n), "again.bmp"}).status, 0);
    EXPECT_TRUE(SameBytes(ReadFileBytes("again.bmp"), bmp));
    // Taken before the next export writes over the same file name.
    const std::string before = ReadFileBytes("other.bmp");
    ASSERT_EQ(Cli({"export", "game.gba", "2", std::to_string(other), "other.bmp"}).status, 0);
    EXPECT_TRUE(SameBytes(ReadFileBytes("other.bmp"), before));
}

// Repointing writes the address word alone: the entry's size stays, so the
// picture keeps its height.
TEST_P(UncompressedBacksTest, RepointWritesTheAddressAndKeepsTheSize) {
    const std::string original = Rom();
    const int tall = GetParam().firstPlayer;
    const int shorter = tall + 2;
    const PictureData& target = game.pictures[static_cast<std::size_t>(tall)];
    const PictureData& own = game.pictures[static_cast<std::size_t>(shorter)];
    // The palette offset given is the picture's own, so the palette table must not change either.
    CliRun r =
        Cli({"repoint", "game.gba", "2", std::to_string(shorter), ToHex(target.picOffset), ToHex(own.palOffset)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = Rom();
    // Entries are 8 bytes, so bytes 0 to 3 from here are the address and the size field comes
    // after them.
    const std::size_t entry = static_cast<std::size_t>(game.record.trainerbackrawpics + 8 * shorter);
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (after[at] != original[at]) {
            EXPECT_TRUE(at >= entry && at < entry + 4) << ToHex(static_cast<std::int32_t>(at));
        }
    }
    // The top 256 rows of the taller picture, in the shorter one's colours.
    const std::optional<BmpImage> shown = ReadBmpFile("poke.bmp");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->height, 256);
    const BmpImage tallImage = *DecodeBmp(game.ExpectedBmp(tall));
    // The shorter picture has 256 * 64 = 16384 indices and the taller 20480, so the comparison
    // covers the first four frames and ends inside both.
    EXPECT_TRUE(std::equal(shown->indices.begin(), shown->indices.end(), tallImage.indices.begin()));
    EXPECT_EQ(shown->palette, DecodeBmp(game.ExpectedBmp(shorter))->palette);
}

// Gives test names such as BPEEr0 and BPGEr1; googletest requires them to be unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(Games, UncompressedBacksTest, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<Game>& game) {
                             return std::string(game.param.code) + "r" + std::to_string(game.param.revision);
                         });

// What cannot be shown or put back is refused, with its own message, the ROM
// left byte for byte; a database without the table keeps the old refusal.
struct RefusalCase {
    // Used as the test's name, so it must be unique and hold no spaces or dashes.
    const char* label;
    std::optional<std::uint16_t> size;  // the size field of picture 3, when changed
    bool pastTheEnd = false;            // picture 3's address near the end of the file
    bool dropTable = false;             // the database's section without trainerbackrawpics
    const char* command;                // export or import
    // The test makes p0.bmp and p3.bmp itself. When null, the argument is left out.
    const char* image = nullptr;        // the image to import: picture 0's or 3's export
    // Comes after the image on the command line, so it has a meaning only when an image is given.
    const char* gfx = nullptr;
    // PAST stands for a whole message and OFFSET for picture 3's offset; the test fills both in,
    // as the values are known only once the ROM is built.
    const char* message;
};

// Each size breaks one rule. 0x2010 is 8208, 16 bytes more than 32 tile rows; 0x8100 is 33024,
// exactly 129 tile rows but above 32768. A tile row is eight tiles of 32 bytes, hence 256. The
// values are given by position, so they must follow the order of the fields.
const RefusalCase kRefusals[] = {
    {"SizeZero", 0, false, false, "export", nullptr, nullptr,
     "Picture 3 is kept uncompressed with a size of 0 bytes (0 hex); such a picture must be a whole number "
     "of 256-byte tile rows, from 256 to 32768 bytes."},
    {"SizeNotWholeRows", 0x2010, false, false, "export", nullptr, nullptr,
     "Picture 3 is kept uncompressed with a size of 8208 bytes (2010 hex); such a picture must be a whole number "
     "of 256-byte tile rows, from 256 to 32768 bytes."},
    {"SizeAboveTheBuffer", 0x8100, false, false, "export", nullptr, nullptr,
     "Picture 3 is kept uncompressed with a size of 33024 bytes (8100 hex); such a picture must be a whole number "
     "of 256-byte tile rows, from 256 to 32768 bytes."},
    {"DataPastTheFile", std::nullopt, true, false, "export", nullptr, nullptr, "PAST"},
    {"ImportAtTheOldSize", std::nullopt, false, false, "import", "p0.bmp", nullptr,
     "The image \"p0.bmp\" is 64 × 320 pixels; picture 3 is 64 × 256 and keeps that size, as the game animates "
     "its frames."},
    {"ImportAtAnotherPlace", std::nullopt, false, false, "import", "p3.bmp", "1000",
     "Picture 3 is kept uncompressed and is written where it is: GFX must be empty or OFFSET, not \"1000\"."},
    {"ImportOfASizeThatCannotBeRead", 0x2001, false, false, "import", "p3.bmp", nullptr,
     "Picture 3 is kept uncompressed with a size of 8193 bytes (2001 hex); such a picture must be a whole number "
     "of 256-byte tile rows, from 256 to 32768 bytes."},
    {"DatabaseWithoutTheTable", std::nullopt, false, true, "export", nullptr, nullptr,
     "Fire Red and Leaf Green have uncompressed trainer backpics."},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusedWithItsMessageAndTheRomKept) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    // In this game picture 0 is 320 rows tall and picture 3 is 256, as the message about the old
    // size says.
    GameRom game(kGames[1]);
    game.rom.WriteTo("game.gba");
    const std::string db = PELLORAN_SHIPPED_DATABASE;
    // The exports come before the ROM is altered, since some cases leave picture 3 in a state that
    // cannot be exported.
    for (const char* n : {"0", "3"}) {
        ASSERT_EQ(testing::RunCli({"--db", db, "export", "game.gba", "2", n, std::string("p") + n + ".bmp"}).status, 0);
    }
    const std::int32_t table = game.record.trainerbackrawpics;
    const std::int32_t picOffset = game.pictures[3].picOffset;
    // A size of 0 is a case of its own, so the test is whether a value is present, not whether it
    // is non-zero.
    if (c.size) game.rom.SetEntryFields(table, 3, *c.size, 3);
    const auto last = static_cast<std::int32_t>(game.rom.bytes().size()) - 0x100;
    // The table holds addresses, and cartridge data starts at 0x08000000 on the GBA. Only 256
    // bytes remain from this place, so the picture's 8192 run 7936 past the end.
    if (c.pastTheEnd) game.rom.SetEntry(table, 3, static_cast<std::uint32_t>(last) + 0x08000000u);
    game.rom.WriteTo("game.gba");
    std::string dbName = db;
    if (c.dropTable) {
        std::string text = ReadFileBytes(db);
        // Removes the key from each section that has it, up to and including the line's newline.
        // Without a newline, npos + 1 wraps to 0 and the count becomes huge, which erase cuts down
        // to the end of the text.
        for (std::size_t at; (at = text.find("trainerbackrawpics = ")) != std::string::npos;) {
            text.erase(at, text.find('\n', at) + 1 - at);
        }
        testing::WriteTextFile("old.ini", text);
        dbName = "old.ini";
    }
    // Taken after the alterations and before the command, so that only the command's own writes
    // would show.
    const std::string before = ReadFileBytes("game.gba");

    std::vector<std::string> args = {"--lang", "en", "--db", dbName, c.command, "game.gba", "2", "3"};
    if (c.image) args.emplace_back(c.image);
    if (c.gfx) args.emplace_back(c.gfx);
    const CliRun r = testing::RunCli(args);
    std::string message = c.message;
    if (message == "PAST") {
        message = "The 8192 bytes of picture 3 at offset " + ToHex(last) + " reach past the end of the ROM.";
    }
    // Only the message of ImportAtAnotherPlace has this word; the others pass through unchanged.
    if (const std::size_t at = message.find("OFFSET"); at != std::string::npos)
        message.replace(at, 6, ToHex(picOffset));
    EXPECT_EQ(r.status, 1);
    // The whole of the error output is compared, so an extra line would fail too.
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_TRUE(SameBytes(ReadFileBytes("game.gba"), before));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& c) { return c.param.label; });

}  // namespace
}  // namespace pelloran
