// Palettes edited in a window, written as one change of the ROM.
#include "banks/palette_operations.h"

#include <gtest/gtest.h>

#include "banks/rom/history_operations.h"
#include "banks/rom/rom_history.h"
#include "tests/support/database_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::ReadFileBytes;

class PaletteOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SyntheticRom rom = testing::BuiltRubyUsRom().rom;
        rom.PadTo(rom.bytes().size() + 0x1000);
        rom.WriteTo(dir / "ruby.gba");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
        database = LoadRomDatabase("pokeroms.ini", sink);
        window.boxes[Box::Rom] = "ruby.gba";
    }
    std::array<std::uint16_t, 16> Colours(const char* bank, int n) {
        std::string why;
        const std::optional<ShownPicture> shown = ops.ReadShownPicture(bank, n, why);
        EXPECT_TRUE(shown.has_value()) << why;
        return shown ? shown->colours : std::array<std::uint16_t, 16>{};
    }
    testing::TempDir dir;
    testing::ScopedWorkingDirectory cwd{dir.path()};
    testing::QuietSink sink;
    RomDatabase database;
    testing::FakeWindow window;
    PictureOperations ops{window, database, Language::English};
};

// The normal and the shiny palette of a Pokemon go in as one change, the
// tiles as they were; undo takes both back at once.
TEST_F(PaletteOperationsTest, BothPalettesAreOneChangeThatUndoTakesBack) {
    const std::string before = ReadFileBytes("ruby.gba");
    std::string why;
    const std::vector<std::uint8_t> frontTiles = ops.ReadShownPicture("1", 25, why).value().indices;
    std::array<std::uint16_t, 16> normal = Colours("1", 25), shiny = Colours("3", 25);
    normal[3] = 0x7C00;
    shiny = normal;  // a new shiny, started from the normal colours
    shiny[5] = 0x001F;
    const PaletteChange changes[] = {{"1", 25, normal}, {"3", 25, shiny}};
    ImportResult result;
    ASSERT_TRUE(WritePalettes(ops, changes, "colours 25 (normal, shiny)", &result))
        << ::testing::PrintToString(window.MessageTexts());
    EXPECT_FALSE(result.unchanged);
    EXPECT_EQ(Colours("1", 25), normal);
    EXPECT_EQ(Colours("3", 25), shiny);
    EXPECT_EQ(ops.ReadShownPicture("1", 25, why)->indices, frontTiles);

    RomHistory history;
    ASSERT_EQ(ReadRomHistory("ruby.gba", history), HistoryStatus::Read);
    ASSERT_EQ(history.changes.size(), 1u);
    EXPECT_EQ(history.changes[0].description, "colours 25 (normal, shiny)");
    HistoryOperations undo(window, Language::English);
    EXPECT_EQ(undo.Undo().status, HistoryStep::Status::Done);
    EXPECT_TRUE(ReadFileBytes("ruby.gba") == before);

    // The colours the ROM holds already: nothing written, nothing recorded.
    const PaletteChange same[] = {{"1", 25, Colours("1", 25)}};
    ASSERT_TRUE(WritePalettes(ops, same, "colours 25", &result));
    EXPECT_TRUE(result.unchanged);
    ASSERT_EQ(ReadRomHistory("ruby.gba", history), HistoryStatus::Read);
    EXPECT_EQ(history.changes.size(), 1u);
}

}  // namespace
}  // namespace pelloran
