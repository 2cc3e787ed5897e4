// Pictures of too many colours put in with --fit (and the window's question):
// the three import commands, and the colours the ROM then holds.
#include <gtest/gtest.h>

#include <set>

#include "banks/picture_operations.h"
#include "codec/colour_fit.h"
#include "codec/image_file.h"
#include "common/file_system.h"
#include "tests/support/cli_run.h"
#include "tests/support/database_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/shaded_sprite.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::WriteFileBytes;

// A shaded sprite as a true-colour PNG.
void WriteSprite(const std::string& path, const ShadedSprite& sprite) {
    // Each colour is 0xRRGGBB: the shifts bring red, then green, then blue into the low byte, the
    // casts drop the bits above it, and alpha 255 makes every pixel opaque.
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t c : sprite.rgb) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 255});
    }
    const std::vector<std::uint8_t> png = EncodeRgbaPng(sprite.width, sprite.height, rgba);
    WriteFileBytes(path, std::string(png.begin(), png.end()));
}

// Each test works in a temporary folder of its own holding a ROM and a database, so the commands
// and the window alike can name files by bare relative paths.
class ColourFitImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SyntheticRom rom = testing::BuiltRubyUsRom().rom;
        rom.PadTo(rom.bytes().size() + 0x10000);  // free space for the new pictures
        rom.WriteTo(dir / "ruby.gba");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
        // Messages are compared word for word in English, so the locale is pinned and not taken
        // from the machine that runs the tests.
        testing::SetEnvironment("LC_ALL", "C");
    }
    // The variable belongs to the whole process and would otherwise outlive the test.
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    // Picture n of bank 1 as its export shows it.
    ImportImage Exported(int n) {
        // EXPECT, because ASSERT needs a function that returns void. Each call overwrites
        // shown.png, so only the returned image keeps an earlier state.
        EXPECT_EQ(RunCli({"export", "ruby.gba", "1", std::to_string(n), "shown.png"}).status, 0);
        return ReadImageFile("shown.png").value_or(ImportImage{});
    }

    // What the fit makes of a sprite put into a picture whose index 0 is
    // currentBackground, and the fitted line it gives.
    struct Expected {
        ColourFit fit;
        std::string line;
    };
    // Calls FitColours directly, with roles and reserved colours worked out here. The tests
    // therefore check what the commands feed to the fit and store from it, not how good the fit
    // is.
    Expected Expect(const std::string& file, const ShadedSprite& sprite, std::uint32_t currentBackground) {
        std::vector<PixelRole> roles;
        for (const std::uint32_t c : sprite.rgb) {
            // Compared at 15 bits: a colour that differs from the background only in the bits lost
            // there would look the same in the ROM, so it counts as background.
            roles.push_back(GbaColourOfRgb(c) == GbaColourOfRgb(sprite.background) ? PixelRole::Background
                                                                                   : PixelRole::Subject);
        }
        // Two colours are reserved: the background the sprite brings and the one the picture has
        // at index 0 now.
        const std::vector<std::uint16_t> reserved = {GbaColourOfRgb(sprite.background),
                                                     GbaColourOfRgb(currentBackground)};
        // The limit is 15 because index 0 of the 16 is left to the background.
        Expected e{FitColours(sprite.rgb, roles, 15, reserved), ""};
        // The + 1 counts the background: 20 subject colours would read "21 colours into 16".
        e.line = "fitted " + file + " " + std::to_string(e.fit.subjectColours + 1) +
                 " colours into 16, largest change " + std::to_string(e.fit.largestChange) + "\n";
        return e;
    }

    // The exported picture shows every pixel in the fitted colour, the
    // background at index 0.
    void ExpectShows(const ImportImage& shown, const ShadedSprite& sprite, const ColourFit& fit) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(shown.indexed);
        // The loop below indexes the picture by the sprite's pixels, so a picture of another size
        // has to stop here.
        ASSERT_EQ(shown.indices.size(), sprite.rgb.size());
        for (std::size_t i = 0; i < sprite.rgb.size(); ++i) {
            const bool background = GbaColourOfRgb(sprite.rgb[i]) == GbaColourOfRgb(sprite.background);
            if (background) {
                ASSERT_EQ(shown.indices[i], 0) << i;
            } else {
                ASSERT_NE(shown.indices[i], 0) << i;
                // The palette read from the PNG holds 24-bit colours and the fit 15-bit ones, so
                // the palette's side is reduced before comparing.
                ASSERT_EQ(GbaColourOfRgb(shown.palette[shown.indices[i]]), fit.colours[i]) << i;
            }
        }
    }

    // The order matters: cwd is built from dir.path(), and members are destroyed in reverse, so
    // cwd goes before the folder it points into.
    testing::TempDir dir;
    testing::ScopedWorkingDirectory cwd{dir.path()};
};

TEST_F(ColourFitImportTest, ImportFitsOnlyWhenAskedAndTheExportShowsTheFittedColours) {
    const struct {
        int steps;
        const char* file;
    } sprites[] = {{7, "seven.png"}, {12, "twelve.png"}, {0, "smooth.png"}};
    for (const auto& s : sprites) {
        SCOPED_TRACE(s.file);
        const ShadedSprite sprite = MakeShadedSprite(3, s.steps, 4);
        WriteSprite(s.file, sprite);
        // Kept to prove that a refusal writes nothing, and to start every import of the loop from
        // the same ROM.
        const std::string original = ReadFileBytes("ruby.gba");
        // Must run before the import, since the colour at index 0 that the fit reserves is the one
        // the picture has beforehand.
        const Expected expected = Expect(s.file, sprite, Exported(25).palette[0]);
        // At least 17 subject colours and the background make 18, so the plain import below has to
        // refuse.
        ASSERT_GT(expected.fit.subjectColours, 16u);

        CliRun r = RunCli({"import", "ruby.gba", "1", "25", s.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "The image \"" + std::string(s.file) + "\" has " +
                             std::to_string(expected.fit.subjectColours + 1) +
                             " colours; a picture holds 16, index 0 being its background.\n");
        // EXPECT_TRUE with == keeps a failure from printing two whole ROMs.
        EXPECT_TRUE(ReadFileBytes("ruby.gba") == original);

        r = RunCli({"import", "ruby.gba", "1", "25", s.file, "--fit"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The fitted line comes first in the output, ahead of the line that reports the change.
        EXPECT_EQ(r.out.substr(0, expected.line.size()), expected.line);
        EXPECT_NE(r.out.find("\nchanged "), std::string::npos) << r.out;
        ExpectShows(Exported(25), sprite, expected.fit);

        // The same file gives the same bytes.
        const std::string fitted = ReadFileBytes("ruby.gba");
        // The second run needs the untouched ROM: after an import, both the picture's index 0 and
        // the space taken could differ, and with them the bytes.
        WriteFileBytes("ruby.gba", original);
        EXPECT_EQ(RunCli({"import", "ruby.gba", "1", "25", s.file, "--fit"}).out, r.out);
        EXPECT_TRUE(ReadFileBytes("ruby.gba") == fitted);
        WriteFileBytes("ruby.gba", original);
    }
    // A picture that fits already gets no fitted line.
    ASSERT_EQ(RunCli({"export", "ruby.gba", "1", "30", "thirty.png"}).status, 0);
    // Picture 30's own export is already within 16 colours, so --fit has nothing to reduce.
    EXPECT_EQ(RunCli({"import", "ruby.gba", "1", "30", "thirty.png", "--fit"}).out.find("fitted"), std::string::npos);
    // The option belongs to imports only.
    EXPECT_EQ(RunCli({"export", "ruby.gba", "1", "25", "x.png", "--fit"}).status, 2);
}

TEST_F(ColourFitImportTest, BankAndFolderImportsTellOfEachFittedFile) {
    ASSERT_TRUE(MakeFolder("pics"));
    const ShadedSprite first = MakeShadedSprite(5, 9, 4), second = MakeShadedSprite(6, 10, 4);
    // The file names carry the picture number in hexadecimal: 019 is picture 25 and 01A is picture
    // 26.
    WriteSprite("pics/pkmn-019.png", first);
    WriteSprite("pics/pkmn-01A.png", second);
    const Expected one = Expect("pics/pkmn-019.png", first, Exported(25).palette[0]);
    const Expected two = Expect("pics/pkmn-01A.png", second, Exported(26).palette[0]);
    EXPECT_EQ(RunCli({"import-bank", "ruby.gba", "1"}).status, 1);
    CliRun r = RunCli({"import-bank", "ruby.gba", "1", "pics", "--fit"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 8 is the length of "PICTURE ": both fitted lines, in file order, come before the listing
    // starts.
    EXPECT_EQ(r.out.substr(0, one.line.size() + two.line.size() + 8), one.line + two.line + "PICTURE ");
    ExpectShows(Exported(25), first, one.fit);
    ExpectShows(Exported(26), second, two.fit);

    // A folder's true-colour front with colours its normal.pal lacks: each
    // takes the nearest of the palette's colours.
    ASSERT_EQ(RunCli({"species", "ruby.gba", "27", "sp"}).status, 0);
    // Read before the import, as the reference for the palette that must survive it.
    const ImportImage before = Exported(27);
    WriteSprite("sp/front.png", MakeShadedSprite(8, 8, 3));
    r = RunCli({"import-species", "ruby.gba", "27", "sp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sp/front.png"), std::string::npos) << r.err;
    r = RunCli({"import-species", "ruby.gba", "27", "sp", "--fit"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Twenty characters cover "fitted sp/front.png " exactly; the counts after it are not worked
    // out here.
    EXPECT_EQ(r.out.substr(0, 20), "fitted sp/front.png ");
    EXPECT_NE(r.out.find("\nread sp/front.png\n"), std::string::npos) << r.out;
    // Here the pixels give way to the palette, the reverse of the single import, where the picture
    // gets fitted colours.
    EXPECT_EQ(Exported(27).palette, before.palette);
}

// The window asks; Yes puts the fitted picture in, No refuses as without a fit.
TEST_F(ColourFitImportTest, TheWindowAsksBeforeFitting) {
    const ShadedSprite sprite = MakeShadedSprite(3, 7, 4);
    WriteSprite("many.png", sprite);
    const Expected expected = Expect("many.png", sprite, Exported(25).palette[0]);
    testing::QuietSink sink;
    const RomDatabase database = LoadRomDatabase("pokeroms.ini", sink);
    // No goes first because it leaves the ROM alone, so the Yes pass still meets the index 0
    // colour that expected was computed from.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        const std::string original = ReadFileBytes("ruby.gba");
        // A new window for each answer, so the message counts below start from zero.
        testing::FakeWindow window;
        window.boxes[Box::Rom] = "ruby.gba";
        window.boxes[Box::Image] = "25";
        window.boxes[Box::NewBmp] = "many.png";
        window.answerYes = yes;
        PictureOperations ops(window, database, Language::English);
        ops.colourFitting = ColourFitting::Ask;
        EXPECT_EQ(ops.ImportBitmap(), yes);
        // ASSERT, because messages[0] is read next.
        ASSERT_GE(window.messages.size(), 1u);
        const std::string colours = std::to_string(expected.fit.subjectColours + 1);
        EXPECT_EQ(window.messages[0].text, "The image \"many.png\" has " + colours +
                                               " colours; a picture holds 16. Reduce it to 16 colours? The largest "
                                               "change of a pixel is " +
                                               std::to_string(expected.fit.largestChange) + " of 255.");
        EXPECT_EQ(window.messages[0].style, MessageStyle::YesNo);
        if (yes) {
            // After Yes the question stays the only message.
            EXPECT_EQ(window.messages.size(), 1u);
            ExpectShows(Exported(25), sprite, expected.fit);
        } else {
            // After No the refusal follows the question, worded as on the command line but without
            // the line break.
            ASSERT_EQ(window.messages.size(), 2u);
            EXPECT_EQ(window.messages[1].text, "The image \"many.png\" has " + colours +
                                                   " colours; a picture holds 16, index 0 being its background.");
            EXPECT_TRUE(ReadFileBytes("ruby.gba") == original);
        }
    }
}

}  // namespace
}  // namespace pelloran
