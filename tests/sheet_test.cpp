// The console's contact sheet, checked cell by cell against what the export
// writes for each picture.

#include <gtest/gtest.h>
#include <png.h>

#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "codec/bitmap.h"
#include "codec/lz77.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::DatabaseFile;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

using testing::CliRun;
// Builds small ROM files and a matching pokeroms.ini in a temporary working directory, runs the
// sheet command on them and decodes the resulting PNG with libpng. For each cell, the export
// command is run on the same picture, and its BMP, turned into RGBA, is the expected content. The
// fixture moves into that directory before a test body runs, so the commands and the file helpers
// can share bare names such as sheet.png. A second test covers refused commands, which must print
// nothing on standard output and leave sheet.png absent or untouched.
CliRun Cli(const std::vector<std::string>& args) { return testing::RunCli(args); }

// A PNG file decoded by libpng itself, with the header fields that matter.
struct DecodedPng {
    int width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<std::uint8_t> rgba;
};

// The header fields come from the raw bytes because libpng's simplified reader converts the pixels
// and would hide how they were stored. The 33 bytes are the 8-byte signature plus a whole IHDR
// chunk: 4 of length, 4 of type, 13 of data, 4 of checksum. The data starts at 16 with width and
// height, which puts bit depth at 24, colour type at 25 and interlace at 28. A missing, short or
// undecodable file gives nullopt.
std::optional<DecodedPng> DecodePngFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    DecodedPng png;
    png.bitDepth = static_cast<std::uint8_t>(bytes[24]);
    png.colourType = static_cast<std::uint8_t>(bytes[25]);
    png.interlace = static_cast<std::uint8_t>(bytes[28]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer from the format set here: width * height * 4 bytes
    // for RGBA.
    image.format = PNG_FORMAT_RGBA;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) == 0) return std::nullopt;
    return png;
}

class SheetTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kPics = 0x100, kPals = 0x200;

    void SetUp() override {
        BuiltRubyUsRom().rom.WriteTo(dir / "ruby.gba");

        // Five pictures of 64 rows, with the cases the export treats its own
        // way: tiles of 32 rows (the rest stays 0), tiles of 128 rows (the
        // export keeps the last 64), an entry outside the file, a palette
        // entry that is no ROM address.
        SyntheticRom small(0x1000, "TSTE");
        small.AddBank(kPics, kPals, 5, 64, 40);
        // Table entries hold cartridge addresses, which start at 0x08000000, so the file offset
        // from Append is added to that base.
        small.SetEntry(kPics, 1, 0x08000000u + static_cast<std::uint32_t>(
                                     small.Append(Lz77Compress(testing::MakeSpriteTiles(32, 7)))));
        // This address means file offset 0x1000000, far past the end of this small ROM.
        small.SetEntry(kPics, 2, 0x09000000u);
        small.SetEntry(kPics, 3, 0x08000000u + static_cast<std::uint32_t>(
                                     small.Append(Lz77Compress(testing::MakeSpriteTiles(128, 8)))));
        small.SetEntry(kPals, 4, 0x80000010u);
        small.WriteTo(dir / "small.gba");

        SyntheticRom emerald(0x1000, "BPEE");
        emerald.AddBank(kPics, kPals, 3, 128, 60);
        emerald.WriteTo(dir / "emerald.gba");

        SyntheticRom unknown(0x200, "ZZZZ");
        unknown.WriteTo(dir / "unknown.gba");
        SyntheticRom fireRed(0x200, "BPRE");
        fireRed.WriteTo(dir / "fr.gba");

        DatabaseFile db = testing::WithRubyUs();
        db.AddSection("TSTE").Set("name", "Test").Set("monsterpics", "&H100").Set("monsterpals", "&H200")
            .Set("monsterpiccount", "5");
        db.AddSection("BPEE").Set("name", "Emerald").Set("monsterpics", "&H100").Set("monsterpals", "&H200")
            .Set("monsterpiccount", "3");
        // Gives -1 for the trainer backs and no trainerbackrawpics; RefusalsWriteNoFile expects
        // bank 2 of this record to be refused.
        db.AddSection("BPRE").Set("name", "Fire Red").Set("trainerbackpics", "-1");
        db.WriteTo(dir / "pokeroms.ini");
        // The expected messages are English text, so the locale is fixed while a test runs.
        testing::SetEnvironment("LC_ALL", "C");
    }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    // Declared before cwd, which is built from its path; members are destroyed in reverse, so cwd
    // goes first.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
};

TEST_F(SheetTest, EachCellIsTheExportedPictureWithIndexZeroTransparent) {
    // The number after "sheet" in out counts the pictures drawn, not the cells. small.gba has 5
    // pictures but reports 3, since pictures 2 and 4 are refused; at 2 per row it still takes 3
    // rows, giving 128x192. Without a column argument a row has 16 cells, and the sheet keeps that
    // full width of 1024 for only 3 pictures.
    struct Case {
        const char* rom;
        const char* bank;
        std::vector<std::string> columns;  // the optional argument, if given
        int count;
        int perRow;
        int cellHeight;
        std::string out;
    } cases[] = {
        {"small.gba", "1", {"2"}, 5, 2, 64, "sheet 3 128x192\n"},
        {"emerald.gba", "1", {}, 3, 16, 128, "sheet 3 1024x128\n"},
        {"ruby.gba", "2", {"1"}, 3, 1, 256, "sheet 3 64x768\n"},
        {"ruby.gba", "0", {"64"}, 83, 64, 64, "sheet 83 4096x128\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rom) + " bank " + c.bank);
        std::vector<std::string> args = {"sheet", c.rom, c.bank, "sheet.png"};
        args.insert(args.end(), c.columns.begin(), c.columns.end());
        const CliRun sheetRun = Cli(args);
        EXPECT_EQ(sheetRun.status, 0);
        EXPECT_EQ(sheetRun.out, c.out);

        const std::optional<DecodedPng> png = DecodePngFile("sheet.png");
        ASSERT_TRUE(png);
        EXPECT_EQ(png->bitDepth, 8);
        EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
        // Rounds up so a part-filled last row counts: 83 pictures at 64 per row give (83 + 63) /
        // 64 = 2 rows.
        const int rows = (c.count + c.perRow - 1) / c.perRow;
        // Fatal checks, because the pixel lambda below indexes the buffer from these dimensions
        // without a bounds check.
        ASSERT_EQ(png->width, c.perRow * 64);
        ASSERT_EQ(png->height, rows * c.cellHeight);

        std::string refusals;
        // Runs past the last picture to the end of the grid, so unused cells are checked to be
        // fully transparent as well.
        for (int cell = 0; cell < rows * c.perRow; ++cell) {
            const int left = cell % c.perRow * 64, top = cell / c.perRow * c.cellHeight;
            const auto pixel = [&](int x, int y) {
                const std::size_t at = 4 * (static_cast<std::size_t>(top + y) * png->width + left + x);
                return std::vector<int>(png->rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                        png->rgba.begin() + static_cast<std::ptrdiff_t>(at) + 4);
            };
            std::optional<BmpImage> exported;
            if (cell < c.count) {
                const CliRun e = Cli({"export", c.rom, c.bank, std::to_string(cell), "cell.bmp"});
                // cell.bmp is reused for each picture, so the status decides whether its content
                // belongs to this cell. A refused picture leaves exported empty and its cell is
                // expected to be blank.
                if (e.status == 0) {
                    exported = ReadBmpFile("cell.bmp");
                    ASSERT_TRUE(exported);
                } else {
                    refusals += e.err;
                }
            }
            // Mismatches are counted so that a bad cell gives one failure instead of one for each
            // of up to 64 * 256 pixels.
            int wrong = 0;
            for (int y = 0; y < c.cellHeight; ++y) {
                for (int x = 0; x < 64; ++x) {
                    std::vector<int> expected = {0, 0, 0, 0};
                    if (exported) {
                        const std::uint8_t index = exported->indices[static_cast<std::size_t>(y * 64 + x)];
                        const std::uint32_t colour = exported->palette[index];
                        // Index 0 becomes transparent black whatever colour the palette holds
                        // there; other indices are opaque. Palette colours are packed as 0xRRGGBB,
                        // so 0x123456 gives 18, 52, 86, 255.
                        if (index != 0) {
                            expected = {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                                        static_cast<int>(colour & 0xFF), 255};
                        }
                    }
                    if (pixel(x, y) != expected) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0) << "cell " << cell;
        }
        // Each refused picture's message, in picture order, and nothing else.
        EXPECT_EQ(sheetRun.err, refusals);
    }
}

TEST_F(SheetTest, RefusalsWriteNoFile) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"sheet", "unknown.gba", "1", "sheet.png"}, 1, "Unsupported ROM.\n"},
        {{"sheet", "missing.gba", "1", "sheet.png"}, 1, "Unsupported ROM.\n"},
        {{"sheet", "fr.gba", "2", "sheet.png"}, 1, "Fire Red and Leaf Green have uncompressed trainer backpics.\n"},
        {{"sheet", "ruby.gba", "1", "no/such/folder/sheet.png"}, 1,
         "The sheet file \"no/such/folder/sheet.png\" could not be written.\n"},
        {{"sheet", "ruby.gba", "1"}, 2, ""},
        {{"sheet", "ruby.gba", "1", "sheet.png", "16", "x"}, 2, ""},
        {{"sheet", "ruby.gba", "7", "sheet.png"}, 2, ""},
    };
    // 0 and 65 lie just outside the accepted range of 1 to 64, whose two ends the cell test uses.
    // The others are not plain whole numbers, or are too large for 32 bits.
    const std::vector<std::string> badColumns = {"0", "65", "-1", "1.5", "x", "", " 8", "99999999999"};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const std::string& columns : badColumns) all.push_back({{"sheet", "ruby.gba", "1", "sheet.png", columns}, 2, ""});

    for (const Case& c : all) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // Status 2 goes with wrong arguments, and its error text is left unchecked here.
        if (c.status == 1) {
            EXPECT_EQ(r.err, c.err);
        }
        // Holds only while no earlier run in this test has succeeded, so the successful run has to
        // stay after the loop.
        EXPECT_FALSE(FileExists("sheet.png"));
    }

    // A sheet written before stays as it was when the next one is refused.
    ASSERT_EQ(Cli({"sheet", "ruby.gba", "2", "sheet.png"}).status, 0);
    const std::string before = ReadFileBytes("sheet.png");
    EXPECT_EQ(Cli({"sheet", "fr.gba", "2", "sheet.png"}).status, 1);
    EXPECT_EQ(ReadFileBytes("sheet.png"), before);
}

}  // namespace
}  // namespace pelloran
