// A Pokemon's pictures as one folder: species writes it as the decompilation
// projects keep one, import-species takes it back as one change, and a
// palette alone travels as a .pal file.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/image_file.h"
#include "codec/jasc_palette.h"
#include "common/file_system.h"
#include "common/numbers.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::CliRun;
using testing::FileExists;
using testing::PaletteColours;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using testing::TileIndices;
using testing::WriteFileBytes;

// The decompilations' value of a 5-bit channel.
std::uint32_t Channel(std::uint32_t v) { return v * 255 / 31; }

std::string PalLine(std::uint16_t c) {
    return std::to_string(Channel(c & 0x1F)) + " " + std::to_string(Channel((c >> 5) & 0x1F)) + " " +
           std::to_string(Channel((c >> 10) & 0x1F)) + "\r\n";
}

std::string PalFile(const std::array<std::uint16_t, 16>& colours) {
    std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
    for (const std::uint16_t c : colours) text += PalLine(c);
    return text;
}

class SpeciesFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ruby.rom.WriteTo(dir / "ruby.gba");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
        original = ReadFileBytes(dir / "ruby.gba");
        testing::SetEnvironment("LC_ALL", "C");
    }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    const testing::RubyUsRom& ruby = testing::BuiltRubyUsRom();
    std::string original;
};

// Written as the decompilations' own files: indexed PNGs of the ROM's
// indices in the normal colours with index 0 transparent, JASC palettes
// byte for byte; a bank the record lacks is named on standard error.
TEST_F(SpeciesFolderTest, SpeciesWritesTheFolderAsTheDecompilationsKeepIt) {
    const CliRun r = RunCli({"species", "ruby.gba", "25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "wrote species/019/front.png\nwrote species/019/back.png\nwrote species/019/normal.pal\n"
              "wrote species/019/shiny.pal\n");
    EXPECT_NE(r.err.find("icon.png not written: Icon pics location is not specified in INI"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("footprint.png not written"), std::string::npos) << r.err;

    const auto& front = ruby.monsters[25];
    const auto& back = ruby.monsterBacks[25];
    EXPECT_EQ(ReadFileBytes("species/019/normal.pal"), PalFile(PaletteColours(front.palette)));
    EXPECT_EQ(ReadFileBytes("species/019/shiny.pal"), PalFile(PaletteColours(back.palette)));
    for (const auto& [file, picture] : {std::pair{"species/019/front.png", &front}, {"species/019/back.png", &back}}) {
        const std::optional<ImportImage> image = ReadImageFile(file);
        ASSERT_TRUE(image && image->indexed) << file;
        EXPECT_EQ(image->indices, TileIndices(picture->tiles, 64)) << file;
        ASSERT_EQ(image->palette.size(), 16u) << file;
        const auto normal = PaletteColours(front.palette);
        EXPECT_EQ(image->palette[3], Channel(normal[3] & 0x1F) << 16 | Channel((normal[3] >> 5) & 0x1F) << 8 |
                                         Channel((normal[3] >> 10) & 0x1F))
            << file << ": the normal colours";
        EXPECT_EQ(image->paletteAlpha, std::vector<std::uint8_t>({0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                                  255, 255, 255, 255, 255}))
            << file;
    }
    // Put back as it was written: nothing changes.
    const CliRun again = RunCli({"import-species", "ruby.gba", "25"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out,
              "read species/019/front.png\nread species/019/back.png\nread species/019/normal.pal\n"
              "read species/019/shiny.pal\nunchanged\n");
    EXPECT_TRUE(ReadFileBytes("ruby.gba") == original);
}

// A folder made by hand as the decompilations keep one: the PNG's own
// palette is not read (its indices are the picture), the .pal files are the
// colours; all of it one change that undo takes back byte for byte.
TEST_F(SpeciesFolderTest, AHandMadeFolderGoesInAsOneChange) {
    MakeFolder("pikachu");
    std::vector<std::uint8_t> indices(64 * 64, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i / 64 + i % 64) % 16);
    std::vector<std::uint32_t> decoy(16, 0x123456);  // what a PNG's own palette may hold, never read
    const std::vector<std::uint8_t> png = EncodeIndexedPng(64, 64, 4, decoy, indices, true);
    WriteFileBytes("pikachu/front.png", std::string(png.begin(), png.end()));
    WriteFileBytes("pikachu/back.png", std::string(png.begin(), png.end()));
    std::array<std::uint16_t, 16> normal{}, shiny{};
    for (std::uint16_t k = 0; k < 16; ++k) {
        normal[k] = static_cast<std::uint16_t>(k * 2 | (31 - k) << 10);
        shiny[k] = static_cast<std::uint16_t>(k << 5 | 3);
    }
    WriteFileBytes("pikachu/normal.pal", PalFile(normal));
    WriteFileBytes("pikachu/shiny.pal", std::string(PalFile(shiny)).replace(0, 10, "JASC-PAL\n"));  // LF ends too

    CliRun r = RunCli({"import-species", "ruby.gba", "7", "pikachu"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.rfind("changed")),
              "read pikachu/front.png\nread pikachu/back.png\nread pikachu/normal.pal\nread pikachu/shiny.pal\n");
    r = RunCli({"history", "ruby.gba"});
    EXPECT_NE(r.out.find("import-species 7 pikachu (front.png, back.png, normal.pal, shiny.pal)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n2 "), std::string::npos) << "one change";

    // Exported again: the same pixels, and the palettes byte for byte.
    r = RunCli({"species", "ruby.gba", "7", "again"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes("again/normal.pal"), PalFile(normal));
    EXPECT_EQ(ReadFileBytes("again/shiny.pal"), PalFile(shiny));
    for (const char* file : {"again/front.png", "again/back.png"}) {
        const std::optional<ImportImage> image = ReadImageFile(file);
        ASSERT_TRUE(image.has_value()) << file;
        EXPECT_EQ(image->indices, indices) << file;
    }
    EXPECT_EQ(RunCli({"undo", "ruby.gba"}).status, 0);
    EXPECT_TRUE(ReadFileBytes("ruby.gba") == original);
}

// Every refusal names its file and leaves the ROM as it was.
TEST_F(SpeciesFolderTest, RefusalsNameTheFileAndChangeNothing) {
    MakeFolder("bad");
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"normal.pal", "not a palette", "The file \"bad/normal.pal\" is not a JASC palette"},
        {"front.png", "", "The image \"bad/front.png\" is 32 × 32 pixels; the pictures of this bank are 64 × 64."},
    };
    const std::vector<std::uint8_t> small = EncodeRgbaPng(32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80));
    for (const auto& c : cases) {
        std::filesystem::remove_all("bad");
        MakeFolder("bad");
        WriteFileBytes(std::string("bad/") + c.name,
                       c.bytes.empty() ? std::string(small.begin(), small.end()) : c.bytes);
        const CliRun r = RunCli({"import-species", "ruby.gba", "3", "bad"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(ReadFileBytes("ruby.gba") == original) << c.name;
    }
    std::filesystem::remove_all("bad");
    MakeFolder("bad");
    const CliRun empty = RunCli({"import-species", "ruby.gba", "3", "bad"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("holds none of a Pok"), std::string::npos) << empty.err;
}

// A palette alone: exported as a JASC file, and put back into the picture's
// palette with the tiles kept.
TEST_F(SpeciesFolderTest, APaletteFileAlone) {
    CliRun r = RunCli({"export", "ruby.gba", "1", "9", "nine.pal"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes("nine.pal"), PalFile(PaletteColours(ruby.monsters[9].palette)));
    r = RunCli({"import", "ruby.gba", "1", "9", "nine.pal"});
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "unchanged\n");

    std::array<std::uint16_t, 16> other{};
    for (std::uint16_t k = 0; k < 16; ++k) other[k] = static_cast<std::uint16_t>(k * 1000 % 0x7FFF);
    WriteFileBytes("other.pal", PalFile(other));
    r = RunCli({"import", "ruby.gba", "1", "9", "other.pal"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli({"export", "ruby.gba", "1", "9", "check.pal"});
    EXPECT_EQ(ReadFileBytes("check.pal"), PalFile(other));
    r = RunCli({"export", "ruby.gba", "1", "9", "check.bmp"});
    const std::optional<ImportImage> image = ReadImageFile("check.bmp");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->indices, TileIndices(ruby.monsters[9].tiles, 64)) << "the tiles kept";
}

// Folders travel between the games: Emerald's two-frame front goes into a
// game of one frame as its top frame, and a single frame into Emerald fills
// both of its frames.
TEST_F(SpeciesFolderTest, FoldersGoFromOneGameToAnother) {
    testing::SyntheticRom emerald(0x1000, "BPEE");
    const std::vector<testing::PictureData> tall = emerald.AddBank(0x100, 0x800, 4, 128, 50);
    emerald.PadTo(0x10000);
    emerald.WriteTo(dir / "emerald.gba");
    // Room for pictures that do not fit where the old ones were.
    WriteFileBytes(dir / "ruby.gba", original + std::string(0x10000, '\xFF'));
    testing::WithRubyUsAndEmeraldFronts("&H100", "&H800", 4).WriteTo(dir / "pokeroms.ini");

    CliRun r = RunCli({"species", "emerald.gba", "2", "em"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("wrote em/normal.pal")), "wrote em/anim_front.png\nwrote em/front.png\n");
    const std::vector<std::uint8_t> both = TileIndices(tall[2].tiles, 128);
    const std::vector<std::uint8_t> top(both.begin(), both.begin() + 64 * 64);
    EXPECT_EQ(ReadImageFile("em/anim_front.png")->indices, both);
    EXPECT_EQ(ReadImageFile("em/front.png")->indices, top);

    // As the Emerald project keeps it: anim_front.png alone.
    std::filesystem::remove("em/front.png");
    r = RunCli({"import-species", "ruby.gba", "5", "em"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "read em/anim_front.png");
    EXPECT_EQ(RunCli({"species", "ruby.gba", "5", "ru"}).status, 0);
    EXPECT_EQ(ReadImageFile("ru/front.png")->indices, top);

    // This Emerald record has no back pictures, which a folder's back would need.
    for (const char* name : {"ru/back.png", "ru/shiny.pal"}) std::filesystem::remove(name);
    r = RunCli({"import-species", "emerald.gba", "1", "ru"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCli({"species", "emerald.gba", "1", "back"}).status, 0);
    std::vector<std::uint8_t> twice = top;
    twice.insert(twice.end(), top.begin(), top.end());
    EXPECT_EQ(ReadImageFile("back/anim_front.png")->indices, twice);
}

}  // namespace
}  // namespace pelloran
