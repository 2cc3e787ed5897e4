// Banks 4 and 5, the icons and the footprints, through the console: every
// command on a small ROM of our own whose tables are laid out as the games
// keep them, and each refusal leaving the ROM as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"
#include "common/numbers.h"
#include "romdb/rom_database.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::CliRun;
using testing::DatabaseFile;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

// Table words in the ROM hold this base plus a file offset, while the console prints and takes
// bare offsets, so the tests add it when they write a word and leave it off in the texts they
// expect.
constexpr std::uint32_t kRomBase = 0x08000000;
// The tables all lie below 0x400, where the appended data begins: four icon words at 0x200, four
// index bytes at 0x220, six palette entries of 8 bytes at 0x240 to 0x26F and three footprint words
// at 0x280. A larger count must not run into the next table.
constexpr std::int32_t kIcons = 0x200;
constexpr std::int32_t kIndices = 0x220;
constexpr std::int32_t kIconPals = 0x240;
constexpr std::int32_t kFootprints = 0x280;
constexpr int kIconCount = 4;
// One fewer than the icons, so a command that used the wrong bank's count would show in the
// expected numbers.
constexpr int kFootprintCount = 3;

using Indices = std::vector<std::uint8_t>;
using Colours = std::array<std::uint16_t, 16>;

// Tiles of a picture given as indices, top row first, written out the way
// the game lays them: 8x8 tiles left to right, tile rows top to bottom; at 4
// bits the left pixel in the low nibble, at 1 bit column k in bit k.
std::vector<std::uint8_t> Tiles(const Indices& indices, int width, int height, int bits) {
    // Width and height must be multiples of 8, since the divisions drop a remainder. A 32 by 64
    // icon at 4 bits gives 32 tiles of 32 bytes, 1024 in all; a 16 by 16 footprint at 1 bit gives
    // 4 tiles of 8 bytes, 32 in all.
    std::vector<std::uint8_t> tiles;
    for (int ty = 0; ty < height / 8; ++ty) {
        for (int tx = 0; tx < width / 8; ++tx) {
            for (int y = 0; y < 8; ++y) {
                // Turns a place within the tile into an index of the whole picture. At width 32,
                // tile row 1, tile column 2, y 3 and x 1 give (8 + 3) * 32 + 16 + 1 = 369.
                const auto at = [&](int x) {
                    return indices[static_cast<std::size_t>((ty * 8 + y) * width + tx * 8 + x)];
                };
                if (bits == 1) {
                    std::uint8_t row = 0;
                    // The shift binds tighter than the or, so each pixel lands in its own bit: the
                    // pixels 1 0 1 1 0 0 0 0 become 0x0D.
                    for (int x = 0; x < 8; ++x) row = static_cast<std::uint8_t>(row | (at(x) & 1) << x);
                    tiles.push_back(row);
                } else {
                    // Pixels 3 and 5 become 0x53. Indices must stay below 16, or the left one
                    // would spill into its neighbour's nibble.
                    for (int x = 0; x < 8; x += 2) tiles.push_back(static_cast<std::uint8_t>(at(x) | at(x + 1) << 4));
                }
            }
        }
    }
    return tiles;
}

// An icon: a blob in colours 1 to 5 of its palette on background 0.
Indices Icon(int seed) {
    // The seed moves the left edge and shifts the colours, so two icons never have the same tiles
    // and a mix-up of entries shows. With seed 0 the pixel at x 6, y 4 is 1 + 10 % 5 = 1; with
    // seed 1 the one at x 7, y 4 is 1 + 12 % 5 = 3.
    Indices icon(32 * 64, 0);
    for (int y = 4; y < 60; ++y) {
        for (int x = 6 + seed; x < 26; ++x) {
            // Leaves a blob in each 32-row half, in rows 4 to 27 and 36 to 59, with background
            // between them.
            if ((y % 32) > 3 && (y % 32) < 28)
                icon[static_cast<std::size_t>(y * 32 + x)] = static_cast<std::uint8_t>(1 + (x + y + seed) % 5);
        }
    }
    return icon;
}

// A pattern of set and clear pixels in rows 2 to 13, its right edge drawn in by the seed so that
// the prints differ. The comparison yields 0 or 1, the two values a 1-bit tile can hold: at x 3, y
// 2 it is 5 % 3 = 2, so 1, and at x 4 it is 0.
Indices Footprint(int seed) {
    Indices print(16 * 16, 0);
    for (int y = 2; y < 14; ++y) {
        for (int x = 3; x < 13 - seed; ++x) print[static_cast<std::size_t>(y * 16 + x)] = (x + y) % 3 != 0;
    }
    return print;
}

// Icon palette p: colour k of palette 0 is also in palette 1 at another
// index, so that an icon drawn in palette 0's first colours fits palette 1 too.
Colours IconPalette(int p) {
    Colours c{};
    // Red is k itself, so no two of these colours in one palette are alike, and the same index in
    // the next palette differs by 7 in the bits above red. For p 1 and k 9 that is (7 + 27) << 5 |
    // 9 = 0x449: red 9, green 2, blue 1.
    for (int k = 0; k < 16; ++k) c[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((p * 7 + k * 3) << 5 | k);
    // Replaces the loop's value, which would differ from palette to palette; a picture's
    // background can then be matched whichever palette the import picks.
    c[0] = 0x7C1F;  // the same background in all
    return c;
}

// Low byte first, as the ROM stores its halfwords: 0x7C1F becomes 1F 7C. Sixteen colours make 32
// bytes, the step PaletteOffset counts in.
std::vector<std::uint8_t> PaletteBytes(const Colours& c) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t v : c) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

// 0x00RRGGBB of a 15-bit colour, as an export writes it.
std::uint32_t Rgb(std::uint16_t c) {
    // Red sits in the lowest five bits. Each channel is only shifted up by three, so a full 31
    // becomes 0xF8 and not 0xFF: 0x7C1F gives 0xF800F8.
    return static_cast<std::uint32_t>((c & 0x1F) << 3) << 16 | static_cast<std::uint32_t>(((c >> 5) & 0x1F) << 3) << 8 |
           static_cast<std::uint32_t>(((c >> 10) & 0x1F) << 3);
}

// Gives each test a fresh ROM and database in a temporary folder that is also the working
// directory, so commands can name their files without a path. The tests run a command, then
// compare the whole ROM file with a copy of the starting bytes patched by hand, which catches a
// stray write anywhere as well as a missing one.
class IconsAndFootprintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first 0x400 bytes are the header and the tables; what is appended goes behind them,
        // and Append returns its offset for the table word. "ICON" is the game code that leads to
        // the database section of that name.
        SyntheticRom rom(0x400, "ICON");
        // Six entries, though the game has only three icon palettes: entries 3 to 5 are real
        // palettes that a repoint of an icon must still refuse. An entry is the palette's address
        // followed by a second word.
        for (int p = 0; p < 6; ++p) {
            const std::int32_t at = rom.Append(PaletteBytes(IconPalette(p)));
            rom.SetWord(kIconPals + 8 * p, kRomBase + static_cast<std::uint32_t>(at));
            rom.SetWord(kIconPals + 8 * p + 4, static_cast<std::uint32_t>(0x1000 + p));
        }
        for (int n = 0; n < kIconCount; ++n) {
            iconAt.push_back(rom.Append(Tiles(Icon(n), 32, 64, 4)));
            rom.SetWord(kIcons + 4 * n, kRomBase + static_cast<std::uint32_t>(iconAt.back()));
            rom.bytes()[static_cast<std::size_t>(kIndices + n)] = static_cast<std::uint8_t>(n % 3);
        }
        // Overwrites the 0 that 3 % 3 gave. Icon 3 therefore has good tiles but no usable palette,
        // which is why dumps and sheets of bank 4 count three pictures and not four.
        rom.bytes()[kIndices + 3] = 7;  // past the three icon palettes
        for (int n = 0; n < kFootprintCount; ++n) {
            footprintAt.push_back(rom.Append(Tiles(Footprint(n), 16, 16, 1)));
            rom.SetWord(kFootprints + 4 * n, kRomBase + static_cast<std::uint32_t>(footprintAt.back()));
        }
        // Leaves room behind the last footprint, where the test of shared entries expects new
        // picture data to go.
        rom.PadTo(0x4000);
        rom.WriteTo(dir / "icons.gba");
        // Read back from the file, so later comparisons start from the bytes the commands really
        // see.
        original = ReadFileBytes(dir / "icons.gba");

        DatabaseFile db;
        db.AddSection("ICON")
            .Set("name", "Icons")
            .Set("monsterpiccount", std::to_string(kIconCount))
            .Set("monstericons", "&H" + ToHex(kIcons))
            .Set("monstericonpalindices", "&H" + ToHex(kIndices))
            .Set("monstericonpals", "&H" + ToHex(kIconPals))
            .Set("monsterfootprints", "&H" + ToHex(kFootprints))
            .Set("monsterfootprintcount", std::to_string(kFootprintCount));
        // Has a picture count but neither the icon nor the footprint keys, so a ROM with this code
        // is recognised and yet has no bank 4 or 5.
        db.AddSection("NONE").Set("name", "No icons").Set("monsterpiccount", "4");
        db.WriteTo(dir / "pokeroms.ini");
        // The tests compare messages word for word, so the locale must not come from the machine
        // they run on. The variable belongs to the whole process, hence the TearDown that removes
        // it.
        testing::SetEnvironment("LC_ALL", "C");
    }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    std::string Rom() const { return ReadFileBytes(dir / "icons.gba"); }
    // Holds only while the palettes are the first data appended and take 32 bytes each: palette 2
    // is at 0x400 + 64, printed as 440.
    std::string PaletteOffset(int p) const {
        return ToHex(static_cast<std::int32_t>(0x400 + 32 * p));  // the palettes were appended first
    }
    // A file that can't be read is recorded as a failure and comes back as an empty image, so the
    // caller's comparisons fail too instead of reading an empty optional.
    ImportImage Read(const std::string& name) const {
        const std::optional<ImportImage> image = ReadImageFile(dir / name);
        EXPECT_TRUE(image.has_value()) << name;
        return image.value_or(ImportImage{});
    }

    // Must be declared before cwd: members are built in this order and destroyed in reverse, so
    // the working directory is left before the folder goes.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    // File offsets of the tiles, without the ROM base, indexed by picture number and filled by
    // SetUp.
    std::vector<std::int32_t> iconAt, footprintAt;
    std::string original;
};

TEST_F(IconsAndFootprintsTest, InfoDescribesBothBanksAndRefusesARecordWithoutTheirKeys) {
    CliRun r = RunCli({"info", "icons.gba"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Offsets are printed in hexadecimal without a prefix and counts in decimal; 200 and 240 are
    // kIcons and kIconPals.
    EXPECT_NE(r.out.find("bank 4 gfx 200 pal 240 count 4 height 64 width 32 prefix pics\\icon- uncompressed\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("bank 5 gfx 280 pal 0 count 3 height 16 width 16 prefix pics\\foot- uncompressed\n"),
              std::string::npos)
        << r.out;

    std::string none = original;
    // The game code stands at 0xAC. Swapping it for one of the same length leads to the other
    // database section and leaves the tables where they were.
    none.replace(0xAC, 4, "NONE");
    testing::WriteFileBytes(dir / "none.gba", none);
    r = RunCli({"export", "none.gba", "4", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Icon pics location is not specified in INI (the key monstericons is missing).\n");
    r = RunCli({"export", "none.gba", "5", "0"});
    EXPECT_EQ(r.err, "Footprint pics location is not specified in INI (the key monsterfootprints is missing).\n");
}

// The icon in its own palette's colours, the footprint in white and black;
// both as BMP and as PNG, alike.
TEST_F(IconsAndFootprintsTest, ExportsShowThePicturesInTheirColours) {
    for (const std::string file : {"icon.bmp", "icon.png"}) {
        const CliRun r = RunCli({"export", "icons.gba", "4", "1", file});
        EXPECT_EQ(r.status, 0) << r.err;
        // Icon 1 has index byte 1, so its palette is the second one, at 420.
        EXPECT_EQ(r.out, "GFX " + ToHex(iconAt[1]) + "\nPAL " + PaletteOffset(1) + "\n");
        const ImportImage image = Read(file);
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 64);
        // Comparing indices and not just colours shows that the export keeps the palette's order,
        // which lets an import give back the same tiles.
        EXPECT_EQ(image.indices, Icon(1)) << file;
        // Stops the test here if the size is wrong, since the loop below reads sixteen entries.
        ASSERT_EQ(image.palette.size(), 16u);
        for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(image.palette[k], Rgb(IconPalette(1)[k])) << file << " " << k;
    }
    for (const std::string file : {"foot.bmp", "foot.png"}) {
        const CliRun r = RunCli({"export", "icons.gba", "5", "2", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "GFX " + ToHex(footprintAt[2]) + "\nPAL 0\n");
        const ImportImage image = Read(file);
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 16);
        EXPECT_EQ(image.indices, Footprint(2)) << file;
        // Index 0, the ground, is white and index 1, the print, is black.
        EXPECT_EQ(image.palette, (std::vector<std::uint32_t>{0xFFFFFF, 0x000000})) << file;
    }
    // An index byte past the icon palettes names no colours.
    const CliRun r = RunCli({"export", "icons.gba", "4", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Icon 3 uses icon palette 7, but the game has only 3 icon palettes.\n");
}

TEST_F(IconsAndFootprintsTest, ArrowsClampDumpAndSheetUseEachBanksCount) {
    // Nine is past the end and comes back as 2, the last of three footprints.
    EXPECT_EQ(RunCli({"clamp", "icons.gba", "5", "9"}).out, "IMAGE 2\n");
    // Only the first line is compared, its eight characters including the line end; the command
    // may print more after it.
    EXPECT_EQ(RunCli({"next", "icons.gba", "4", "1"}).out.substr(0, 8), "IMAGE 2\n");
    CliRun r = RunCli({"dump", "icons.gba", "5"});
    EXPECT_EQ(r.out, "dumped 3\n");
    EXPECT_EQ(Read("pics/foot-002.bmp").indices, Footprint(2));
    r = RunCli({"dump", "icons.gba", "4", "--png"});
    EXPECT_EQ(r.status, 1);  // icon 3's palette is refused, after the others
    EXPECT_EQ(r.out, "dumped 3\n");
    EXPECT_EQ(Read("pics/icon-002.png").indices, Icon(2));

    r = RunCli({"sheet", "icons.gba", "5", "feet.png", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Three prints in two columns need two rows: 2 * 16 wide and 2 * 16 high.
    EXPECT_EQ(r.out, "sheet 3 32x32\n");
    r = RunCli({"sheet", "icons.gba", "4", "icons.png", "4"});
    // Icon 3 is left out for its palette, but the sheet keeps the width asked for: 4 * 32 = 128,
    // and one row of 64.
    EXPECT_EQ(r.out, "sheet 3 128x64\n");
}

TEST_F(IconsAndFootprintsTest, RepointTakesAnIconPaletteOrNoneAndRefusesTheRest) {
    CliRun r = RunCli({"repoint", "icons.gba", "4", "0", ToHex(iconAt[2]), PaletteOffset(2)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + ToHex(iconAt[2]) + "\nPAL " + PaletteOffset(2) + "\n");
    // Only entry 0 and its index byte may differ: the word becomes a copy of entry 2's, 8 bytes
    // further on, and the byte names palette 2.
    std::string expected = original;
    expected.replace(kIcons, 4, original.substr(kIcons + 8, 4));
    expected[kIndices] = 2;
    EXPECT_TRUE(Rom() == expected);

    // The first repoint stays in the ROM, so the refusals are measured against this state and not
    // against the original.
    const std::string before = Rom();
    // The first case names palette 3, which is in the table but past the three icon palettes. The
    // footprint case must stay last, because the message checked after the loop is the one still
    // held in r.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"repoint", "icons.gba", "4", "0", ToHex(iconAt[0]), PaletteOffset(3)},
          std::vector<std::string>{"repoint", "icons.gba", "5", "0", ToHex(footprintAt[1]), "240"}}) {
        r = RunCli(args);
        EXPECT_EQ(r.status, 1) << args[2];
        EXPECT_TRUE(Rom() == before) << args[2];
    }
    EXPECT_EQ(r.err,
              "Footprints have no palette: the palette offset must be empty or 0, not \"240\". Nothing was written.\n");
    // An explicit 0 is what the console itself prints as a footprint's palette, so its own output
    // can be typed back in.
    r = RunCli({"repoint", "icons.gba", "5", "0", ToHex(footprintAt[1]), "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + ToHex(footprintAt[1]) + "\nPAL 0\n");
}

// An export put back changes nothing; an icon redrawn in another palette's
// colours changes its tiles and its index byte alone; a footprint redrawn
// its 32 bytes alone.
TEST_F(IconsAndFootprintsTest, ImportsWriteInPlaceAndChooseThePalette) {
    // The imports below need these files, so a failed export ends the test.
    ASSERT_EQ(RunCli({"export", "icons.gba", "4", "0", "icon.png"}).status, 0);
    ASSERT_EQ(RunCli({"export", "icons.gba", "5", "0", "foot.bmp"}).status, 0);
    EXPECT_EQ(RunCli({"import", "icons.gba", "4", "0", "icon.png"}).out,
              "GFX " + ToHex(iconAt[0]) + "\nPAL " + PaletteOffset(0) + "\nunchanged\n");
    EXPECT_EQ(RunCli({"import", "icons.gba", "5", "0", "foot.bmp"}).out,
              "GFX " + ToHex(footprintAt[0]) + "\nPAL 0\nunchanged\n");
    EXPECT_TRUE(Rom() == original);

    // Icon 0 redrawn with colours that palette 1 holds and palette 0 lacks.
    Indices redrawn = Icon(0);
    std::vector<std::uint32_t> pixels(redrawn.size());
    for (std::size_t i = 0; i < redrawn.size(); ++i) {
        // Indices 1 to 5 become palette 1's colours 10, 11, 12, 9 and 10, while the background
        // stays at index 0, which the palettes share. The picture is thus built from colours whose
        // place in palette 1 is known beforehand.
        pixels[i] = Rgb(IconPalette(redrawn[i] == 0 ? 0 : 1)[redrawn[i] == 0 ? 0 : 9 + redrawn[i] % 4]);
    }
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t p : pixels) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p), 0xFF});
    }
    const std::vector<std::uint8_t> png = EncodeRgbaPng(32, 64, rgba);
    testing::WriteFileBytes(dir / "redrawn.png", std::string(png.begin(), png.end()));
    CliRun r = RunCli({"import", "icons.gba", "4", "0", "redrawn.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The text after "changed " is taken from the output itself, so the check fixes the palette
    // line and the word but not what follows it.
    EXPECT_EQ(r.out.substr(r.out.find("PAL")),
              "PAL " + PaletteOffset(1) + "\nchanged " + r.out.substr(r.out.find("changed ") + 8));
    const std::string after = Rom();
    Indices expected(redrawn.size());
    for (std::size_t i = 0; i < redrawn.size(); ++i) {
        // The import has to find palette 1's own indices for the colours: an old 3 is now 9 + 3 =
        // 12.
        expected[i] = static_cast<std::uint8_t>(redrawn[i] == 0 ? 0 : 9 + redrawn[i] % 4);
    }
    const std::vector<std::uint8_t> tiles = Tiles(expected, 32, 64, 4);
    std::string want = original;
    // The tiles are uncompressed and keep their size, so the new ones go over the old and the
    // table word stays as it was.
    want.replace(static_cast<std::size_t>(iconAt[0]), tiles.size(), std::string(tiles.begin(), tiles.end()));
    want[kIndices] = 1;
    EXPECT_TRUE(after == want);

    // A footprint of one dark colour on white, drawn afresh.
    Indices print(16 * 16, 0);
    for (int k = 0; k < 16; ++k) print[static_cast<std::size_t>(k * 16 + k)] = 1;
    // The file has its palette the other way round, dark at 0 and light at 1, whereas the ROM
    // keeps the print as 1. The import can only get this right by looking at the colours and not
    // at the indices.
    std::vector<std::uint8_t> bmp = EncodeIndexedBmp(16, 16, 1, std::vector<std::uint32_t>{0x102030, 0xFAFAFA}, [&] {
        Indices swapped(print.size());
        for (std::size_t i = 0; i < print.size(); ++i) swapped[i] = print[i] ? 0 : 1;
        return swapped;
    }());
    testing::WriteFileBytes(dir / "print.bmp", std::string(bmp.begin(), bmp.end()));
    r = RunCli({"import", "icons.gba", "5", "1", "print.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> printTiles = Tiles(print, 16, 16, 1);
    // Builds on the icon change already in want, since both imports are now in the ROM. Four tiles
    // of 8 bytes make the 32.
    want.replace(static_cast<std::size_t>(footprintAt[1]), 32, std::string(printTiles.begin(), printTiles.end()));
    EXPECT_TRUE(Rom() == want);
}

TEST_F(IconsAndFootprintsTest, RefusedImportsNameTheProblemAndLeaveTheRomAsItWas) {
    // At 64 by 64 it fits neither bank, so the same file serves for both size refusals.
    const std::vector<std::uint8_t> wide = EncodeRgbaPng(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0xFF));
    testing::WriteFileBytes(dir / "wide.png", std::string(wide.begin(), wide.end()));
    std::vector<std::uint8_t> odd(32 * 64 * 4, 0xFF);
    // Sets the green of the first 32 pixels, one row, to 0x11; the rest of the picture stays
    // white.
    for (std::size_t i = 0; i < 32 * 4; i += 4) odd[i + 1] = 0x11;  // a colour no icon palette has
    const std::vector<std::uint8_t> oddPng = EncodeRgbaPng(32, 64, odd);
    testing::WriteFileBytes(dir / "odd.png", std::string(oddPng.begin(), oddPng.end()));
    std::vector<std::uint8_t> three(16 * 16 * 4, 0xFF);
    // The first row becomes 80FFFF and the second FFFF10 over white, one colour more than a
    // footprint can hold.
    for (std::size_t i = 0; i < 16 * 4; i += 4) three[i] = 0x80;
    for (std::size_t i = 16 * 4; i < 32 * 4; i += 4) three[i + 2] = 0x10;
    const std::vector<std::uint8_t> threePng = EncodeRgbaPng(16, 16, three);
    testing::WriteFileBytes(dir / "three.png", std::string(threePng.begin(), threePng.end()));

    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"import", "icons.gba", "4", "0", "wide.png"},
         "The image \"wide.png\" is 64 × 64 pixels; the pictures of this bank are 32 × 64.\n"},
        {{"import", "icons.gba", "4", "0", "odd.png"},
         "The image \"odd.png\" has colours that no icon palette holds: icon palette 0 comes closest and lacks 1 "
         "of them. Icons use the game's icon palettes, which an import does not change.\n"},
        {{"import", "icons.gba", "5", "0", "three.png"},
         "The image \"three.png\" has 3 colours; a footprint has two, the print and the ground.\n"},
        {{"import", "icons.gba", "5", "0", "wide.png"},
         "The image \"wide.png\" is 64 × 64 pixels; the pictures of this bank are 16 × 16.\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[4];
        // A refused import prints nothing on standard output; the reason goes to standard error
        // alone.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(Rom() == original) << c.args[4];
    }
}

// Icons 1 to 3 share one icon and footprints 1 and 2 one footprint, as the
// games' placeholder slots do: an import into one of them changes that one
// alone, its new bytes in free space; the same new picture for all of them
// in one change goes in place. Undo gives the ROM back.
TEST_F(IconsAndFootprintsTest, ASharedIconOrFootprintChangesOnlyTheEntryImported) {
    std::string shared = original;
    // Copies icon 1's table word at 0x204 over those at 0x208 and 0x20C. The tiles that icons 2
    // and 3 had of their own stay in the ROM without an entry.
    for (const int n : {2, 3}) shared.replace(kIcons + 4 * n, 4, original.substr(kIcons + 4, 4));
    // In place of the unusable 7, so that icon 3 can be exported and looks just like icon 1. Icon
    // 2 shares the tiles but keeps index byte 2.
    shared[kIndices + 3] = 1;
    shared.replace(kFootprints + 8, 4, original.substr(kFootprints + 4, 4));
    testing::WriteFileBytes(dir / "icons.gba", shared);
    // Returns the file's bytes, so that two pictures can be compared before and after a change
    // without decoding them.
    const auto exported = [&](const char* bank, int n) {
        const std::string file = std::string("out-") + bank + "-" + std::to_string(n) + ".png";
        EXPECT_EQ(RunCli({"export", "icons.gba", bank, std::to_string(n), file}).status, 0) << bank << n;
        return ReadFileBytes(dir / file);
    };
    const std::string icon0 = exported("4", 0), icon1 = exported("4", 1), foot0 = exported("5", 0),
                      foot1 = exported("5", 1);
    testing::WriteFileBytes(dir / "new-icon.png", icon0);
    testing::WriteFileBytes(dir / "new-foot.png", foot0);
    // Where new data is expected: 32 bytes clear of the last byte that is not FF, rounded up to a
    // multiple of 4. If that byte were at 100, the free space would start at (100 + 33 + 3) / 4 *
    // 4 = 136.
    const std::int32_t free = (static_cast<std::int32_t>(shared.find_last_not_of('\xFF')) + 33 + 3) / 4 * 4;

    CliRun r = RunCli({"import", "icons.gba", "4", "2", "new-icon.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GFX " + ToHex(free) + "\nPAL " + PaletteOffset(0) + "\nchanged " +
                         r.out.substr(r.out.find("changed ") + 8));
    EXPECT_EQ(exported("4", 2), icon0);
    EXPECT_EQ(exported("4", 1), icon1);
    EXPECT_EQ(exported("4", 3), icon1);
    // Below the free space only icon 2's entry and index byte changed.
    std::string want = shared;
    // The new address, low byte first. The offset fits in three bytes, so the top byte is that of
    // the ROM base alone.
    want.replace(kIcons + 8, 4,
                 std::string{static_cast<char>(free), static_cast<char>(free >> 8), static_cast<char>(free >> 16),
                             static_cast<char>(0x08)});
    // The new picture is icon 0's, whose colours are those of palette 0.
    want[kIndices + 2] = 0;
    // The new tiles lie from this offset on, so only the part before it can be compared with the
    // old ROM; the exports above vouch for the tiles themselves.
    EXPECT_EQ(Rom().substr(0, static_cast<std::size_t>(free)), want.substr(0, static_cast<std::size_t>(free)));

    r = RunCli({"import", "icons.gba", "5", "2", "new-foot.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(exported("5", 2), foot0);
    EXPECT_EQ(exported("5", 1), foot1);
    // One undo for each of the two imports. The ROM must be back at the shared state, because the
    // second half of the test starts from it.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(RunCli({"undo", "icons.gba"}).status, 0);
    EXPECT_TRUE(Rom() == shared);

    // Every sharer given the same picture in one change: in place, no entry moved.
    ASSERT_EQ(RunCli({"dump", "icons.gba", "4", "--png"}).status, 0);
    // The bank import takes the files it finds, so without this one it handles only the three
    // sharers.
    std::filesystem::remove(dir / "pics/icon-000.png");
    for (const char* name : {"pics/icon-001.png", "pics/icon-002.png", "pics/icon-003.png"}) {
        testing::WriteFileBytes(dir / name, icon0);
    }
    r = RunCli({"import-bank", "icons.gba", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string at = ToHex(iconAt[1]), pal = PaletteOffset(0);
    // All three report icon 1's old offset: as no sharer keeps the old picture, its tiles can be
    // overwritten.
    EXPECT_EQ(r.out, "PICTURE 1 GFX " + at + " PAL " + pal + "\nPICTURE 2 GFX " + at + " PAL " + pal +
                         "\nPICTURE 3 GFX " + at + " PAL " + pal + "\nimported 3\nchanged " +
                         r.out.substr(r.out.find("changed ") + 8));
    want = shared;
    const std::vector<std::uint8_t> tiles = Tiles(Icon(0), 32, 64, 4);
    want.replace(static_cast<std::size_t>(iconAt[1]), tiles.size(), std::string(tiles.begin(), tiles.end()));
    // The tiles are written once, but each icon has an index byte of its own to change.
    for (const int n : {1, 2, 3}) want[static_cast<std::size_t>(kIndices + n)] = 0;
    EXPECT_TRUE(Rom() == want);
}

// An icon whose colours no icon palette holds: with --fit, the palette that
// keeps it closest is chosen and each colour takes its nearest there. Icon 0
// is drawn in palette 2's colours 1 to 5, each a step redder than there.
TEST_F(IconsAndFootprintsTest, FitTakesAnIconToTheClosestPalette) {
    const Indices drawn = Icon(0);
    std::vector<std::uint8_t> rgba;
    for (const std::uint8_t k : drawn) {
        const std::uint16_t c = IconPalette(2)[k];
        // Adding 1 raises red by one step, which can't carry into green as red is at most 5 here.
        // The background is left exact. No icon palette has these reds together with palette 2's
        // green and blue.
        const std::uint32_t p = k == 0 ? Rgb(c) : Rgb(static_cast<std::uint16_t>(c + 1));
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p), 0xFF});
    }
    const std::vector<std::uint8_t> png = EncodeRgbaPng(32, 64, rgba);
    testing::WriteFileBytes(dir / "fit.png", std::string(png.begin(), png.end()));
    // Without the option the same file is refused, which shows that the fit below is what lets it
    // in.
    EXPECT_EQ(RunCli({"import", "icons.gba", "4", "0", "fit.png"}).status, 1);
    EXPECT_TRUE(Rom() == original);

    const CliRun r = RunCli({"import", "icons.gba", "4", "0", "fit.png", "--fit"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Red 8 × (k + 1) shown back as k × 255 / 31: 8 apart.
    EXPECT_EQ(r.out.substr(0, r.out.find("PAL")),
              "fitted fit.png 6 colours into 16, largest change 8\nGFX " + ToHex(iconAt[0]) + "\n");
    EXPECT_NE(r.out.find("PAL " + PaletteOffset(2) + "\n"), std::string::npos) << r.out;
    std::string want = original;
    const std::vector<std::uint8_t> tiles = Tiles(drawn, 32, 64, 4);
    // Each colour goes back to the index it was drawn from, as that is its nearest in palette 2,
    // so the tiles are those of the drawing itself.
    want.replace(static_cast<std::size_t>(iconAt[0]), tiles.size(), std::string(tiles.begin(), tiles.end()));
    want[kIndices] = 2;
    EXPECT_TRUE(Rom() == want);
}

// A dump of both banks put back whole is unchanged; an edited file among
// them changes just its picture.
TEST_F(IconsAndFootprintsTest, BankImportTakesBackWhatADumpWrote) {
    ASSERT_EQ(RunCli({"dump", "icons.gba", "5", "--png"}).status, 0);
    // Takes no file names: the pictures are found under the names the dump gave them in the
    // working directory.
    CliRun r = RunCli({"import-bank", "icons.gba", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported 3\nunchanged\n");
    EXPECT_TRUE(Rom() == original);
}

// The demo ROM in every layout its maker lays out: as Ruby keeps its
// tables, moved and lengthened by a tool (found through the game's words),
// and like Fire Red and Emerald; each bank 4 and 5 command on its first and
// last picture, and an export put back unchanged.
TEST(DemoIconsAndFootprintsTest, EveryLayoutWorksThroughEveryCommand) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    testing::SetEnvironment("LC_ALL", "C");
    testing::QuietSink quiet;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, quiet);
    // The moved layout expects 500 icons, the usual 440 and the 60 asked of the maker; the
    // footprints stay at 413 in each layout.
    const struct {
        const char* name;
        demo::DemoHack hack;
        int icons;
        bool moved;
    } layouts[] = {
        {"ruby", {}, 440, false},
        {"moved", {true, 60, 25, std::nullopt}, 500, true},
        {"firered", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPRE", 0))}, 440, false},
        {"emerald", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPEE", 0))}, 440, false},
    };
    for (const auto& layout : layouts) {
        // Adds the layout's name to failures inside the loop, which would otherwise look alike for
        // the four.
        SCOPED_TRACE(layout.name);
        const std::string rom = std::string(layout.name) + ".gba";
        const std::vector<std::uint8_t> bytes = demo::BuildDemoRom(layout.hack);
        testing::WriteFileBytes(dir / rom, std::string(bytes.begin(), bytes.end()));
        // The Windows library's copy_file refuses to overwrite, whatever the option says.
        std::filesystem::remove(dir / "pokeroms.ini");
        std::filesystem::copy_file(PELLORAN_SHIPPED_DATABASE, dir / "pokeroms.ini");

        CliRun r = RunCli({"info", rom});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string moved = layout.moved ? " moved" : "";
        EXPECT_NE(r.out.find(" count " + std::to_string(layout.icons) +
                             " height 64 width 32 prefix pics\\icon- uncompressed" + moved + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" count 413 height 16 width 16 prefix pics\\foot- uncompressed" + moved + "\n"),
                  std::string::npos)
            << r.out;

        // Picture numbers start at 0, so the last is one below the count: 439 or 499 for icons and
        // 412 for footprints.
        for (const auto& [bank, last] : {std::pair{"4", layout.icons - 1}, std::pair{"5", 412}}) {
            for (const int n : {0, last}) {
                const std::string file = std::string("b") + bank + "-" + std::to_string(n) + ".png";
                r = RunCli({"export", rom, bank, std::to_string(n), file});
                EXPECT_EQ(r.status, 0) << bank << " " << n << ": " << r.err;
                const std::string before = ReadFileBytes(dir / rom);
                r = RunCli({"import", rom, bank, std::to_string(n), file});
                // Must hold before going on, as the lines below cut the two offsets out of this
                // output.
                ASSERT_TRUE(r.out.ends_with("unchanged\n")) << bank << " " << n << ": " << r.out << r.err;
                const std::size_t palAt = r.out.find("PAL ");
                // From "GFX 4C0" and "PAL 400" on two lines, this takes the text after the
                // four-character label up to the line end, 4C0, and the next statement does the
                // same for 400.
                const std::string gfx = r.out.substr(4, r.out.find('\n') - 4);
                const std::string pal = r.out.substr(palAt + 4, r.out.find('\n', palAt) - palAt - 4);
                // Points the entry at the tiles and palette it already has, so the command must
                // succeed and still leave the ROM byte for byte the same.
                r = RunCli({"repoint", rom, bank, std::to_string(n), gfx, pal, "again.png"});
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(ReadFileBytes(dir / rom) == before) << bank << " " << n;
            }
            r = RunCli({"dump", rom, bank, "--png"});
            EXPECT_EQ(r.out, "dumped " + std::to_string(last + 1) + "\n") << r.err;
            r = RunCli({"import-bank", rom, bank});
            EXPECT_EQ(r.out, "imported " + std::to_string(last + 1) + "\nunchanged\n") << r.err;
            r = RunCli({"sheet", rom, bank, "sheet.png"});
            EXPECT_EQ(r.status, 0) << r.err;
            // The layouts use the same file names. Left in place, icons 440 to 499 of the moved
            // layout would still be there when the next one, with 440 icons, imports its bank.
            std::filesystem::remove_all(dir / "pics");
        }
        // A Pokemon's folder, written and put back as it is.
        r = RunCli({"species", rom, "25", "folder"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Reads the folder just written, so the order matters; the folder is then removed to keep
        // it out of the next layout.
        r = RunCli({"import-species", rom, "25", "folder"});
        EXPECT_TRUE(r.out.ends_with("unchanged\n")) << r.out << r.err;
        std::filesystem::remove_all(dir / "folder");
    }
    testing::UnsetEnvironment("LC_ALL");
}

// What a tool that expands the game does: the icon table and the footprint
// table copied to free space, the old ones erased, and every aligned word
// that held an old table's address rewritten. The shipped record's words
// lead to the new tables, for the console and the window alike.
TEST(DemoIconsAndFootprintsTest, TablesMovedByATool) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    testing::SetEnvironment("LC_ALL", "C");
    std::filesystem::copy_file(PELLORAN_SHIPPED_DATABASE, dir / "pokeroms.ini");
    const std::vector<std::uint8_t> built = demo::BuildDemoRom();
    std::string rom(built.begin(), built.end());
    testing::WriteFileBytes(dir / "game.gba", rom);
    const RomRecord ruby = BuiltInRecord();
    const auto exported = [&](const char* bank, int n) {
        const std::string file = std::string("b") + bank + "-" + std::to_string(n) + ".png";
        EXPECT_EQ(RunCli({"export", "game.gba", bank, std::to_string(n), file}).status, 0) << bank << n;
        return ReadFileBytes(dir / file);
    };
    // Taken before the tables move, as the measure for the pictures found through the new ones.
    const std::string icon = exported("4", 1), placeholder = exported("4", 253), print = exported("5", 412);

    const struct {
        // A table is four bytes for each picture, 1760 and 1652 bytes, so the first ends long
        // before the second begins at 0x3F8000.
        std::int32_t old, to, bytes;
    } moves[] = {{ruby.monstericons, 0x3F0000, 4 * 440}, {ruby.monsterfootprints, 0x3F8000, 4 * 413}};
    for (const auto& m : moves) {
        // The address of an offset as the ROM stores it, low byte first, for searching and for
        // replacing.
        const auto word = [](std::int32_t offset) {
            const std::uint32_t a = kRomBase + static_cast<std::uint32_t>(offset);
            return std::string{static_cast<char>(a), static_cast<char>(a >> 8), static_cast<char>(a >> 16),
                               static_cast<char>(a >> 24)};
        };
        // The copy has to come before the erasing below, which overwrites the old table with FF.
        rom.replace(static_cast<std::size_t>(m.to), static_cast<std::size_t>(m.bytes),
                    rom.substr(static_cast<std::size_t>(m.old), static_cast<std::size_t>(m.bytes)));
        rom.replace(static_cast<std::size_t>(m.old), static_cast<std::size_t>(m.bytes),
                    std::string(static_cast<std::size_t>(m.bytes), '\xFF'));
        // Steps through aligned words only and puts four bytes in place of four, so nothing behind
        // a rewritten address shifts.
        for (std::size_t at = 0; at + 4 <= rom.size(); at += 4) {
            if (rom.compare(at, 4, word(m.old)) == 0) rom.replace(at, 4, word(m.to));
        }
    }
    testing::WriteFileBytes(dir / "game.gba", rom);

    CliRun r = RunCli({"info", "game.gba"});
    // Only the icon table has moved; the palette table is still where the record says.
    EXPECT_NE(r.out.find("bank 4 gfx 3F0000 pal " + ToHex(ruby.monstericonpals) +
                         " count 440 height 64 width 32 prefix pics\\icon- uncompressed moved\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("bank 5 gfx 3F8000 pal 0 count 413 height 16 width 16 prefix pics\\foot- uncompressed moved\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(exported("4", 1), icon);
    EXPECT_EQ(exported("5", 412), print);
    r = RunCli({"dump", "game.gba", "4"});
    EXPECT_EQ(r.out, "dumped 440\n") << r.err;
    r = RunCli({"import-bank", "game.gba", "4"});
    EXPECT_EQ(r.out, "imported 440\nunchanged\n") << r.err;

    // A new icon for one placeholder: its entry of the new table alone.
    testing::WriteFileBytes(dir / "new.png", icon);
    // Picture 252 is a placeholder like 253, so 253 is exported again below to show that it kept
    // the old picture.
    r = RunCli({"import", "game.gba", "4", "252", "new.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(exported("4", 252), icon);
    EXPECT_EQ(exported("4", 253), placeholder);
    const std::string after = ReadFileBytes(dir / "game.gba");
    // The old table must still be blank: had the import used the record's offset instead of the
    // one it found, the write would show here.
    EXPECT_EQ(after.substr(static_cast<std::size_t>(ruby.monstericons), 4 * 440), std::string(4 * 440, '\xFF'));
    // Entry 252 is at 0x3F0000 + 1008 and has to differ from the word it held before the import.
    EXPECT_NE(after.compare(0x3F0000 + 4 * 252, 4, rom, 0x3F0000 + 4 * 252, 4), 0);

    // The window's export of the same picture.
    testing::FakeWindow window;
    // The fake window also takes whatever the loading reports, in the place the quiet sink has in
    // the test above.
    const RomDatabase shipped = LoadRomDatabase("pokeroms.ini", window);
    PictureOperations ops(window, shipped, Language::English);
    // Fills in what a user would: the ROM's name, bank 4 and picture 253. The bank is set both as
    // the window's state and as the text of its box.
    window.boxes[Box::Rom] = "game.gba";
    window.bank = 4;
    window.boxes[Box::Bank] = "4";
    window.boxes[Box::Image] = "253";
    EXPECT_TRUE(ops.PictureExport()) << ::testing::PrintToString(window.MessageTexts());
    ASSERT_EQ(RunCli({"export", "game.gba", "4", "253", "console.bmp"}).status, 0);
    // The window writes to poke.bmp, the console to the name it was given; equal bytes show that
    // both found the moved table and drew the icon alike.
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), ReadFileBytes(dir / "console.bmp"));
    testing::UnsetEnvironment("LC_ALL");
}

}  // namespace
}  // namespace pelloran
