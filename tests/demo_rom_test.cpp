#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "codec/bitmap.h"
#include "codec/lz77.h"
#include "tests/support/fake_window.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::FakeWindow;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::ScopedWorkingDirectory;
using testing::TempDir;

// Built once; the operations read it from a file of each test's own.
const std::string& DemoRom() {
    static const std::string rom = [] {
        const std::vector<std::uint8_t> bytes = demo::BuildDemoRom();
        return std::string(bytes.begin(), bytes.end());
    }();
    return rom;
}

class DemoRomTest : public ::testing::Test {
protected:
    void OpenDemoRom() {
        testing::WriteFileBytes(dir / "demo.gba", DemoRom());
        window.boxes[Box::Rom] = "demo.gba";
    }

    void Select(int bank, const std::string& image) {
        window.bank = bank;
        window.boxes[Box::Bank] = std::to_string(bank);
        window.boxes[Box::Image] = image;
    }

    // Exports the selected picture and reads the BMP back.
    BmpImage Export() { return Export(ops); }
    BmpImage Export(PictureOperations& operations) {
        EXPECT_TRUE(operations.PictureExport()) << ::testing::PrintToString(window.MessageTexts());
        const auto image = ReadBmpFile("poke.bmp");
        EXPECT_TRUE(image.has_value());
        return image.value_or(BmpImage{});
    }

    // True when one of the picture's 64-row frames is all background.
    static bool HasBlankFrame(const BmpImage& image) {
        const std::size_t frame = 64 * 64;
        for (std::size_t at = 0; at < image.indices.size(); at += frame) {
            const auto begin = image.indices.begin() + static_cast<std::ptrdiff_t>(at);
            const auto end = image.indices.begin() + static_cast<std::ptrdiff_t>(std::min(at + frame, image.indices.size()));
            if (std::all_of(begin, end, [](std::uint8_t i) { return i == 0; })) return true;
        }
        return image.indices.empty();
    }

    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    const RomRecord record = BuiltInRecord();
    RomDatabase database{std::vector<RomRecord>{record}};
    FakeWindow window;
    PictureOperations ops{window, database, Language::English};
};

// The file the tool writes: a fresh build, byte for byte the same as the
// first, 4 MiB under the built-in code, with free space at its end.
TEST_F(DemoRomTest, WritesTheSameFourMebibytesEveryTime) {
    std::string error;
    ASSERT_TRUE(demo::WriteDemoRom(dir / "again.gba", &error)) << error;
    const std::string bytes = ReadFileBytes(dir / "again.gba");
    EXPECT_TRUE(SameBytes(bytes, DemoRom()));
    ASSERT_EQ(bytes.size(), 4u * 1024 * 1024);
    EXPECT_EQ(bytes.substr(0xAC, 4), record.code);
    EXPECT_EQ(bytes[0xBC], '\0');
    EXPECT_LT(bytes.find_last_not_of('\xFF'), bytes.size() - 1024 * 1024);
}

TEST_F(DemoRomTest, WritingToAMissingFolderFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(demo::WriteDemoRom(dir / "missing/demo.gba", &error));
    EXPECT_FALSE(error.empty());
}

// With the built-in record and with the database shipped beside the program
// (whose revision-0 section is the one the demo ROM's header selects).
TEST_F(DemoRomTest, EveryBankExportsItsFirstAndLastPicture) {
    OpenDemoRom();
    FakeWindow loading;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, loading);
    ASSERT_TRUE(loading.messages.empty()) << ::testing::PrintToString(loading.MessageTexts());
    PictureOperations withShipped{window, shipped, Language::English};
    const struct {
        int bank;
        std::int32_t count;
        int height;
    } banks[] = {
        {0, record.trainerpiccount, 64},
        {1, record.monsterpiccount, 64},
        {2, record.trainerbackpiccount, 256},
        {3, record.monsterpiccount, 64},
    };
    for (PictureOperations* operations : {&ops, &withShipped}) {
        for (const auto& b : banks) {
            for (const std::int32_t n : {0, b.count - 1}) {
                Select(b.bank, std::to_string(n));
                const BmpImage image = Export(*operations);
                EXPECT_EQ(image.height, b.height) << "bank " << b.bank << " picture " << n;
                EXPECT_FALSE(HasBlankFrame(image)) << "bank " << b.bank << " picture " << n;
                EXPECT_EQ(operations->bankTables.PicCount, b.count) << "bank " << b.bank;
                EXPECT_EQ(operations->bankTables.BmpHeight, b.height) << "bank " << b.bank;
            }
        }
    }
    EXPECT_TRUE(window.messages.empty()) << ::testing::PrintToString(window.MessageTexts());
}

// Laid out like Fire Red and like Emerald, through the shipped database:
// the trainer backs as plain tiles, the two player characters five frames
// tall and the others four, none of them blank; Emerald's fronts two frames.
TEST_F(DemoRomTest, LaysOutFireRedAndEmeraldTables) {
    FakeWindow loading;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, loading);
    PictureOperations withShipped{window, shipped, Language::English};
    const struct {
        const char* code;
        int firstPlayer;
        int frontHeight;
    } games[] = {{"BPRE", 0, 64}, {"BPEE", 2, 128}};
    for (const auto& game : games) {
        demo::DemoHack like;
        like.like = shipped.Record(shipped.FindRomIndex(game.code, 0));
        const std::vector<std::uint8_t> bytes = demo::BuildDemoRom(like);
        ASSERT_EQ(std::string(bytes.begin() + 0xAC, bytes.begin() + 0xB0), game.code);
        testing::WriteFileBytes(dir / "like.gba", std::string(bytes.begin(), bytes.end()));
        window.boxes[Box::Rom] = "like.gba";
        for (std::int32_t n = 0; n < like.like->trainerbackpiccount; ++n) {
            Select(2, std::to_string(n));
            const BmpImage image = Export(withShipped);
            const bool player = n == game.firstPlayer || n == game.firstPlayer + 1;
            EXPECT_EQ(image.height, player ? 320 : 256) << game.code << " picture " << n;
            EXPECT_FALSE(HasBlankFrame(image)) << game.code << " picture " << n;
            EXPECT_EQ(withShipped.bankTables.Storage, PictureStorage::Uncompressed);
        }
        Select(1, "25");
        const BmpImage front = Export(withShipped);
        EXPECT_EQ(front.height, game.frontHeight) << game.code;
        EXPECT_FALSE(HasBlankFrame(front)) << game.code;
    }
    EXPECT_TRUE(window.messages.empty()) << ::testing::PrintToString(window.MessageTexts());
}

// Typed into the Unown box, each character leads to a picture of its own in
// both Pokemon banks, all in the one colour scheme of the letters.
TEST_F(DemoRomTest, UnownShortcutFindsADistinctPictureForEveryCharacter) {
    OpenDemoRom();
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
    for (const int bank : {1, 3}) {
        // A list rather than a set: GCC 12 warns falsely about the set's
        // ordering of vectors when it optimises for Windows.
        std::vector<std::vector<std::uint8_t>> pictures;
        std::optional<BmpPaletteEntries> scheme;
        for (const char c : characters) {
            Select(bank, "0");
            window.boxes[Box::Unown] = std::string(1, c);
            ops.UnownShortcut();
            const BmpImage image = Export();
            EXPECT_FALSE(HasBlankFrame(image)) << "bank " << bank << " " << c;
            if (!scheme) scheme = image.palette;
            EXPECT_EQ(image.palette, *scheme) << "bank " << bank << " " << c;
            EXPECT_EQ(std::find(pictures.begin(), pictures.end(), image.indices), pictures.end())
                << "bank " << bank << " " << c << " repeats a picture";
            pictures.push_back(image.indices);
        }
    }
    EXPECT_TRUE(window.messages.empty()) << ::testing::PrintToString(window.MessageTexts());
}

// The decoded bytes of the stream an entry of the ROM file points at.
std::vector<std::uint8_t> StreamAt(const std::string& rom, std::int32_t table, int n) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(rom.data()), rom.size());
    const EntryRead entry = ReadTableEntry(bytes, table, n);
    std::vector<std::uint8_t> plain(0x10000, 0);
    const std::int32_t size = Lz77Uncompress(bytes.subspan(static_cast<std::size_t>(entry.offset)), plain);
    plain.resize(static_cast<std::size_t>(std::max(size, 0)));
    return plain;
}

// Castform's four forms in one front stream and one palette stream, and
// Deoxys' two in Fire Red's front and back: an export edited in a pixel and
// a colour and put back changes just the form and the colours the export
// showed; the streams keep their length and every other byte, and the export
// put back unedited changes nothing.
TEST_F(DemoRomTest, StreamsHoldingSeveralFormsKeepTheFormsNotShown) {
    FakeWindow loading;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, loading);
    const RomRecord fireRed = shipped.Record(shipped.FindRomIndex("BPRE", 0));
    const struct {
        std::optional<RomRecord> like;
        int bank;
        int picture;
        std::size_t tiles;
        std::size_t palette;
    } cases[] = {
        {std::nullopt, 1, 385, 0x2000, 128},
        {fireRed, 1, 410, 0x1000, 32},
        {fireRed, 3, 410, 0x1000, 32},
    };
    PictureOperations withShipped{window, shipped, Language::English};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.like ? c.like->code : "AXVE") + " bank " + std::to_string(c.bank) + " picture " +
                     std::to_string(c.picture));
        demo::DemoHack hack;
        hack.like = c.like;
        const std::vector<std::uint8_t> built = demo::BuildDemoRom(hack);
        const std::string before(built.begin(), built.end());
        testing::WriteFileBytes(dir / "demo.gba", before);
        window.boxes[Box::Rom] = "demo.gba";
        const RomRecord& game = c.like ? *c.like : record;
        const std::int32_t gfxTable = c.bank == 1 ? game.monsterpics : game.monsterbackpics;
        const std::int32_t palTable = c.bank == 1 ? game.monsterpals : game.monstershinypals;
        const std::vector<std::uint8_t> oldTiles = StreamAt(before, gfxTable, c.picture);
        const std::vector<std::uint8_t> oldPalette = StreamAt(before, palTable, c.picture);
        ASSERT_EQ(oldTiles.size(), c.tiles);
        ASSERT_EQ(oldPalette.size(), c.palette);

        Select(c.bank, std::to_string(c.picture));
        BmpImage image = Export(withShipped);
        ASSERT_EQ(image.height, 64);
        window.boxes[Box::NewBmp] = "poke.bmp";
        window.boxes[Box::NewGfx] = "";
        ImportResult result;
        ASSERT_TRUE(withShipped.ImportBitmap(&result)) << ::testing::PrintToString(window.MessageTexts());
        EXPECT_TRUE(result.unchanged);
        EXPECT_TRUE(SameBytes(ReadFileBytes(dir / "demo.gba"), before));

        // One pixel and one colour of the palette edited.
        std::uint8_t& pixel = image.indices[10 * 64 + 20];
        pixel = static_cast<std::uint8_t>(pixel % 15 + 1);
        image.palette[pixel] ^= 0x00F800;
        ASSERT_TRUE(WriteBmpFile("edited.bmp", 64, image.palette, [&] {
            std::vector<std::uint8_t> rows(32 * 64);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 32; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y * 64 + 2 * x);
                    rows[static_cast<std::size_t>((63 - y) * 32 + x)] =
                        static_cast<std::uint8_t>(image.indices[at] << 4 | image.indices[at + 1]);
                }
            }
            return rows;
        }()));
        window.boxes[Box::NewBmp] = "edited.bmp";
        ASSERT_TRUE(withShipped.ImportBitmap(&result)) << ::testing::PrintToString(window.MessageTexts());
        EXPECT_FALSE(result.unchanged);

        const std::string after = ReadFileBytes(dir / "demo.gba");
        const std::vector<std::uint8_t> newTiles = StreamAt(after, gfxTable, c.picture);
        const std::vector<std::uint8_t> newPalette = StreamAt(after, palTable, c.picture);
        ASSERT_EQ(newTiles.size(), c.tiles);
        ASSERT_EQ(newPalette.size(), c.palette);
        const auto notShown = static_cast<std::ptrdiff_t>(c.tiles - 0x800);
        EXPECT_TRUE(std::equal(oldTiles.begin(), oldTiles.begin() + notShown, newTiles.begin())) << "the forms not shown";
        EXPECT_FALSE(std::equal(oldTiles.begin(), oldTiles.end(), newTiles.begin()));
        EXPECT_TRUE(std::equal(oldPalette.begin() + 32, oldPalette.end(), newPalette.begin() + 32));
        EXPECT_FALSE(std::equal(oldPalette.begin(), oldPalette.begin() + 32, newPalette.begin()));

        const BmpImage again = Export(withShipped);
        EXPECT_EQ(again.indices, image.indices);
        EXPECT_EQ(again.palette, image.palette);
    }
}

}  // namespace
}  // namespace pelloran
