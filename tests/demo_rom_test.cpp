#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "codec/bitmap.h"
#include "codec/lz77.h"
#include "tests/support/fake_window.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/artwork.h"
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
// first, 4 MiB under the built-in code, with a run of 1 MiB free space
// beside the overworld tables Ruby keeps at 3.4 MiB.
TEST_F(DemoRomTest, WritesTheSameFourMebibytesEveryTime) {
    std::string error;
    ASSERT_TRUE(demo::WriteDemoRom(dir / "again.gba", &error)) << error;
    const std::string bytes = ReadFileBytes(dir / "again.gba");
    EXPECT_TRUE(SameBytes(bytes, DemoRom()));
    ASSERT_EQ(bytes.size(), 4u * 1024 * 1024);
    EXPECT_EQ(bytes.substr(0xAC, 4), record.code);
    EXPECT_EQ(bytes[0xBC], '\0');
    // The icon and overworld tables lie where Ruby keeps them, inside the free space.
    std::size_t longestFree = 0;
    for (std::size_t at = 0, run = 0; at < bytes.size(); ++at) {
        run = bytes[at] == '\xFF' ? run + 1 : 0;
        longestFree = std::max(longestFree, run);
    }
    EXPECT_GE(longestFree, 1024u * 1024);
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

// A ROM laid out like a release of the shipped database, built once.
const std::string& LikeRom(const char* code) {
    static std::map<std::string, std::string> built;
    std::string& rom = built[code];
    if (rom.empty()) {
        FakeWindow loading;
        const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, loading);
        demo::DemoHack like;
        like.like = shipped.Record(shipped.FindRomIndex(code, 0));
        const std::vector<std::uint8_t> bytes = demo::BuildDemoRom(like);
        rom.assign(bytes.begin(), bytes.end());
    }
    return rom;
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
        const RomRecord like = shipped.Record(shipped.FindRomIndex(game.code, 0));
        const std::string& bytes = LikeRom(game.code);
        ASSERT_EQ(bytes.substr(0xAC, 4), game.code);
        testing::WriteFileBytes(dir / "like.gba", bytes);
        window.boxes[Box::Rom] = "like.gba";
        for (std::int32_t n = 0; n < like.trainerbackpiccount; ++n) {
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

std::uint32_t WordAt(const std::string& rom, std::size_t at) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(rom.at(at + k))) << (8 * k);
    }
    return word;
}

// The file offset of a ROM address the demo wrote.
std::size_t OffsetAt(const std::string& rom, std::size_t at) {
    const std::uint32_t address = WordAt(rom, at);
    EXPECT_GE(address, 0x08000000u) << "at " << at;
    return address - 0x08000000u;
}

// Pixels, row by row, of 8x8 tiles of bits bits a pixel, a row of tiles
// width pixels wide, the lowest bits the leftmost pixel.
std::vector<std::uint8_t> TilePixels(const std::string& rom, std::size_t at, int width, int height, int bits) {
    std::vector<std::uint8_t> pixels;
    const int tileBytes = 8 * bits;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bit = ((y / 8) * (width / 8) + x / 8) * tileBytes * 8 + (y % 8) * 8 * bits + (x % 8) * bits;
            const auto byte = static_cast<std::uint8_t>(rom.at(at + static_cast<std::size_t>(bit / 8)));
            pixels.push_back(static_cast<std::uint8_t>(byte >> (bit % 8) & ((1 << bits) - 1)));
        }
    }
    return pixels;
}

// The icon and footprint tables lie where the record says, or, moved and
// lengthened by a tool, where the game's words say, laid out as the games
// lay them: icon n's entry leads to the icon it shows (shared where the
// games share them) and its byte names the palette it is drawn in, the three
// icon tables follow each other, the first entries of the six tagged icon
// palettes hold the three icon palettes, and footprint n's entry leads to
// the footprint it shows. Each Pokemon's icon and footprint lie among its
// other graphics, so no two neighbouring entries are an icon or a footprint
// apart. Fire Red and Emerald keep the icon tables' addresses in the header.
TEST_F(DemoRomTest, IconAndFootprintTablesLieWhereTheRecordSays) {
    FakeWindow loading;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, loading);
    const std::int32_t RomRecord::*const tables[4] = {&RomRecord::monstericons, &RomRecord::monstericonpalindices,
                                                      &RomRecord::monstericonpals, &RomRecord::monsterfootprints};
    const std::int32_t RomRecord::*const refs[4] = {&RomRecord::monstericonsref, &RomRecord::monstericonpalindicesref,
                                                    &RomRecord::monstericonpalsref, &RomRecord::monsterfootprintsref};
    const struct {
        const char* name;
        std::optional<RomRecord> like;
        int extraMonsters;
        bool headerWords;
    } cases[] = {
        {"Ruby", std::nullopt, 0, false},
        {"moved", std::nullopt, 60, false},
        {"like Fire Red", shipped.Record(shipped.FindRomIndex("BPRE", 0)), 0, true},
        {"like Emerald", shipped.Record(shipped.FindRomIndex("BPEE", 0)), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RomRecord game = c.like.value_or(record);
        demo::DemoTables moved{};
        std::string rom;
        if (c.extraMonsters > 0) {
            const std::vector<std::uint8_t> bytes =
                demo::BuildDemoRom({true, c.extraMonsters, 0, std::nullopt}, &moved);
            rom.assign(bytes.begin(), bytes.end());
        } else {
            rom = c.like ? LikeRom(c.like->code.c_str()) : DemoRom();
        }
        std::size_t at[4];
        for (std::size_t t = 0; t < 4; ++t) {
            at[t] = OffsetAt(rom, static_cast<std::size_t>(game.*refs[t]));
            const std::int32_t expected = c.extraMonsters > 0 ? moved[8 + t] : game.*tables[t];
            EXPECT_EQ(at[t], static_cast<std::size_t>(expected)) << t;
            if (c.extraMonsters > 0) {
                EXPECT_NE(at[t], static_cast<std::size_t>(game.*tables[t])) << t;
            }
            if (t < 3) {
                EXPECT_EQ(WordAt(rom, 0x138 + 4 * t), c.headerWords ? 0x08000000u + at[t] : 0u) << t;
            }
        }
        const int monsters = game.monsterpiccount + c.extraMonsters;
        EXPECT_EQ(at[1], at[0] + 4 * static_cast<std::size_t>(monsters));
        EXPECT_EQ(at[2], (at[1] + static_cast<std::size_t>(monsters) + 3) & ~std::size_t{3});
        std::set<std::size_t> icons, footprints;
        int iconSteps = 0, footprintSteps = 0;
        for (int n = 0; n < monsters; ++n) {
            const auto k = static_cast<std::size_t>(n);
            const int shown = n < game.monsterpiccount ? demo::SharedIconOf(game.code, n) : n;
            const std::size_t icon = OffsetAt(rom, at[0] + 4 * k);
            icons.insert(icon);
            if (n > 0) iconSteps += icon == OffsetAt(rom, at[0] + 4 * k - 4) + 0x400;
            ASSERT_EQ(TilePixels(rom, icon, 32, 64, 4), demo::MonsterIcon(shown).indices) << "icon " << n;
            EXPECT_EQ(rom.at(at[1] + k), static_cast<char>(demo::IconPaletteNumber(shown))) << "icon " << n;
        }
        EXPECT_EQ(icons.size(), 415u + static_cast<std::size_t>(c.extraMonsters));
        EXPECT_EQ(iconSteps, 0);
        EXPECT_EQ(icons.count(OffsetAt(rom, at[0])), 1u);
        for (int k = 0; k < demo::kDemoIconPaletteEntries; ++k) {
            const std::size_t entry = at[2] + 8 * static_cast<std::size_t>(k);
            EXPECT_EQ(WordAt(rom, entry + 4), 0xDAC0u + static_cast<std::uint32_t>(k)) << k;
            const std::size_t colours = OffsetAt(rom, entry);
            if (k >= demo::kIconPalettes) continue;
            for (std::size_t i = 0; i < 16; ++i) {
                EXPECT_EQ(WordAt(rom, colours + 2 * i) & 0xFFFF, demo::IconPalette(k)[i]) << "palette " << k;
            }
        }
        for (int n = 0; n < game.monsterfootprintcount; ++n) {
            const std::size_t footprint = OffsetAt(rom, at[3] + 4 * static_cast<std::size_t>(n));
            footprints.insert(footprint);
            if (n > 0) footprintSteps += footprint == OffsetAt(rom, at[3] + 4 * static_cast<std::size_t>(n) - 4) + 32;
            ASSERT_EQ(TilePixels(rom, footprint, 16, 16, 1), demo::MonsterFootprint(demo::SharedFootprintOf(n)).indices)
                << "footprint " << n;
        }
        EXPECT_EQ(footprints.size(), 387u);
        EXPECT_EQ(footprintSteps, 0);
        // A Pokemon's front (Emerald's aside), palette, back, shiny palette,
        // icon and footprint one after another, then the next one's.
        const bool frontsApart = game.code == "BPEE";
        for (const int n : {25, 300}) {
            std::vector<std::size_t> pieces;
            for (const int m : {n, n + 1}) {
                const auto k = static_cast<std::size_t>(m);
                if (!frontsApart) pieces.push_back(OffsetAt(rom, static_cast<std::size_t>(game.monsterpics) + 8 * k));
                if (m > n && !frontsApart) break;
                pieces.push_back(OffsetAt(rom, static_cast<std::size_t>(game.monsterpals) + 8 * k));
                if (m > n) break;
                pieces.push_back(OffsetAt(rom, static_cast<std::size_t>(game.monsterbackpics) + 8 * k));
                pieces.push_back(OffsetAt(rom, static_cast<std::size_t>(game.monstershinypals) + 8 * k));
                pieces.push_back(OffsetAt(rom, at[0] + 4 * k));
                pieces.push_back(OffsetAt(rom, at[3] + 4 * k));
            }
            EXPECT_TRUE(std::is_sorted(pieces.begin(), pieces.end())) << n;
            EXPECT_EQ(pieces[pieces.size() - 2] + 32, pieces.back()) << n;  // the footprint last
        }
    }
    // The placeholders share one icon and one footprint; entry 0's icon is
    // entry 1's in Ruby and Emerald, the placeholders' in Fire Red.
    EXPECT_EQ(demo::SharedIconOf("AXVE", 1), 0);
    EXPECT_EQ(demo::SharedIconOf("AXVE", 276), 252);
    EXPECT_EQ(demo::SharedIconOf("BPEE", 277), 277);
    EXPECT_EQ(demo::SharedIconOf("BPRE", 1), 1);
    EXPECT_EQ(demo::SharedIconOf("BPRE", 260), 0);
    EXPECT_EQ(demo::SharedFootprintOf(412), 0);
    EXPECT_EQ(demo::SharedFootprintOf(253), 252);
}

// An import chooses an icon's palette by its colours, so no colour but the
// background is in two icon palettes, and each palette has icons drawn in
// it. Each icon is a picture of its own, its two frames neither blank; the
// footprints are prints, not all alike.
TEST(DemoArt, IconsKeepToTheirPalettesAndFootprintsVary) {
    for (int p = 0; p < demo::kIconPalettes; ++p) {
        for (int q = p + 1; q < demo::kIconPalettes; ++q) {
            for (std::size_t i = 1; i < 16; ++i) {
                for (std::size_t j = 1; j < 16; ++j) {
                    EXPECT_NE(demo::IconPalette(p)[i], demo::IconPalette(q)[j])
                        << p << " " << i << ", " << q << " " << j;
                }
            }
        }
    }
    std::vector<int> drawnIn(demo::kIconPalettes, 0);
    // Strings, not vectors: GCC 12 warns falsely about sorting vectors when it optimises for Windows.
    std::vector<std::string> icons;
    for (int n = 0; n < 440; ++n) {
        const int palette = demo::IconPaletteNumber(n);
        ASSERT_GE(palette, 0);
        ASSERT_LT(palette, demo::kIconPalettes);
        ++drawnIn[static_cast<std::size_t>(palette)];
        const demo::Sprite icon = demo::MonsterIcon(n);
        ASSERT_EQ(icon.width, 32);
        ASSERT_EQ(icon.indices.size(), 32u * 64);
        for (const std::size_t frame : {0, 32 * 32}) {
            const auto begin = icon.indices.begin() + static_cast<std::ptrdiff_t>(frame);
            EXPECT_TRUE(std::any_of(begin, begin + 32 * 32, [](std::uint8_t i) { return i != 0; })) << n;
        }
        icons.emplace_back(icon.indices.begin(), icon.indices.end());
    }
    for (const int count : drawnIn) EXPECT_GT(count, 40);
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(std::unique(icons.begin(), icons.end()), icons.end());

    std::vector<std::string> prints;
    for (int n = 0; n < 413; ++n) {
        const demo::Sprite print = demo::MonsterFootprint(n);
        ASSERT_EQ(print.indices.size(), 16u * 16);
        const auto inked = std::count(print.indices.begin(), print.indices.end(), 1);
        EXPECT_EQ(inked + std::count(print.indices.begin(), print.indices.end(), 0), 256) << n;
        EXPECT_GT(inked, 20) << n;
        prints.emplace_back(print.indices.begin(), print.indices.end());
    }
    std::sort(prints.begin(), prints.end());
    EXPECT_GT(std::unique(prints.begin(), prints.end()) - prints.begin(), 300);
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
        EXPECT_TRUE(std::equal(oldTiles.begin(), oldTiles.begin() + notShown, newTiles.begin()))
            << "the forms not shown";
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
