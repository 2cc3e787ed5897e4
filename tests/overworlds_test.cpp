// Bank 6, the overworld sprites: the demo ROM's sprites in every layout
// through the console, each picture read back against the frames its list
// names (decoded here, without the program's code), the frame count's rule,
// and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "banks/tables/table_finder.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"
#include "common/numbers.h"
#include "romdb/rom_database.h"
#include "tests/support/cli_run.h"
#include "tests/support/fake_window.h"
#include "tests/support/quiet_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"
#include "tools/demo_rom/overworlds.h"

namespace pelloran {
namespace {

using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedWorkingDirectory;
using testing::TempDir;

constexpr std::uint32_t kRomBase = 0x08000000;

using Indices = std::vector<std::uint8_t>;

std::uint32_t Word(const std::string& rom, std::size_t at) {
    return static_cast<std::uint8_t>(rom[at]) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(rom[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(rom[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(rom[at + 3])) << 24;
}
std::uint16_t Half(const std::string& rom, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(rom[at]) | static_cast<std::uint8_t>(rom[at + 1]) << 8);
}
void SetWord(std::string& rom, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) rom[at + k] = static_cast<char>(value >> (8 * k));
}

// What the ROM says of sprite n: its info, its list, and its frames as
// colour indices (frames side by side), decoded from the tiles here with
// the count given.
struct SpriteOfRom {
    std::size_t info = 0, list = 0;
    int width = 0, height = 0;
    std::uint16_t tag = 0;
    Indices strip;
};

SpriteOfRom Decode(const std::string& rom, std::int32_t table, int n, int frames) {
    SpriteOfRom s;
    s.info = Word(rom, static_cast<std::size_t>(table) + 4 * static_cast<std::size_t>(n)) - kRomBase;
    s.tag = Half(rom, s.info + 2);
    s.width = Half(rom, s.info + 8);
    s.height = Half(rom, s.info + 10);
    s.list = Word(rom, s.info + 28) - kRomBase;
    const int stripWidth = s.width * frames;
    s.strip.assign(static_cast<std::size_t>(stripWidth * s.height), 0);
    for (int k = 0; k < frames; ++k) {
        const std::size_t entry = s.list + 8 * static_cast<std::size_t>(k);
        const std::size_t tiles = Word(rom, entry) - kRomBase;
        const std::size_t bytes =
            std::min<std::size_t>(Half(rom, entry + 4), static_cast<std::size_t>(s.width * s.height / 2));
        for (std::size_t b = 0; b < bytes; ++b) {
            const std::size_t tile = b / 32, inTile = b % 32;
            const int tx = static_cast<int>(tile) % (s.width / 8), ty = static_cast<int>(tile) / (s.width / 8);
            const int y = ty * 8 + static_cast<int>(inTile / 4), x = tx * 8 + static_cast<int>(inTile % 4) * 2;
            const auto byte = static_cast<std::uint8_t>(rom[tiles + b]);
            const std::size_t at = static_cast<std::size_t>(y * stripWidth + k * s.width + x);
            s.strip[at] = byte & 0x0F;
            s.strip[at + 1] = static_cast<std::uint8_t>(byte >> 4);
        }
    }
    return s;
}

// Frame k of a strip of frames of width w.
Indices FrameOf(const Indices& strip, int stripWidth, int w, int h, int k) {
    Indices frame;
    for (int y = 0; y < h; ++y) {
        const auto row = strip.begin() + y * stripWidth + k * w;
        frame.insert(frame.end(), row, row + w);
    }
    return frame;
}

// The layouts the demo ROM maker lays out: as Ruby keeps its tables, moved
// and lengthened by a tool by extra sprites (found through the game's words),
// and like Fire Red and Emerald.
struct DemoLayout {
    const char* name;
    demo::DemoHack hack;
    int extra;
};

// The demo ROM of a layout, built once for every test.
const std::vector<std::uint8_t>& BuiltDemo(const DemoLayout& layout) {
    static std::map<std::string, std::vector<std::uint8_t>> built;
    auto found = built.find(layout.name);
    if (found == built.end()) found = built.emplace(layout.name, demo::BuildDemoRom(layout.hack)).first;
    return found->second;
}

std::vector<DemoLayout> DemoLayouts() {
    testing::QuietSink quiet;
    const RomDatabase shipped = LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, quiet);
    return {
        {"ruby", {}, 0},
        {"moved", {true, 0, 5, std::nullopt}, 5},
        {"firered", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPRE", 0))}, 0},
        {"emerald", {false, 0, 0, shipped.Record(shipped.FindRomIndex("BPEE", 0))}, 0},
    };
}

class OverworldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SetEnvironment("LC_ALL", "C");
        testing::WriteFileBytes(dir / "pokeroms.ini", ReadFileBytes(PELLORAN_SHIPPED_DATABASE));
        const std::vector<std::uint8_t>& bytes = BuiltDemo({"ruby", {}, 0});
        original.assign(bytes.begin(), bytes.end());
        testing::WriteFileBytes(dir / "ruby.gba", original);
    }
    void TearDown() override { testing::UnsetEnvironment("LC_ALL"); }

    std::string Rom() const { return ReadFileBytes(dir / "ruby.gba"); }
    ImportImage Read(const std::string& name) const {
        const std::optional<ImportImage> image = ReadImageFile(dir / name);
        EXPECT_TRUE(image.has_value()) << name;
        return image.value_or(ImportImage{});
    }
    ImportImage Export(int n, const std::string& file = "ow.png") {
        const CliRun r = RunCli({"export", "ruby.gba", "6", std::to_string(n), file});
        EXPECT_EQ(r.status, 0) << n << ": " << r.err;
        return Read(file);
    }

    // Sprite n's export, with edit applied to its indices, written as an
    // indexed PNG; then imported with the further arguments.
    template <class Edit>
    CliRun EditAndImport(int n, Edit edit, const std::vector<std::string>& more = {}) {
        ImportImage image = Export(n, "edit-source.png");
        edit(image);
        const std::vector<std::uint8_t> png =
            EncodeIndexedPng(image.width, image.height, 4, image.palette, image.indices);
        testing::WriteFileBytes(dir / "edited.png", std::string(png.begin(), png.end()));
        std::vector<std::string> args = {"import", "ruby.gba", "6", std::to_string(n), "edited.png"};
        args.insert(args.end(), more.begin(), more.end());
        return RunCli(args);
    }
    // Every sprite as the ROM now shows it, through one dump.
    std::vector<Indices> Exports() {
        EXPECT_EQ(RunCli({"dump", "ruby.gba", "6"}).status, 0);
        std::vector<Indices> all;
        for (int n = 0; n < record.overworldcount; ++n) all.push_back(Read(DumpFileName("pics/ow-", n)).indices);
        std::filesystem::remove_all(dir / "pics");
        return all;
    }

    const RomRecord record = BuiltInRecord();
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    std::string original;
};

// Each picture is its list's frames side by side, as the ROM holds them:
// shared lists and frames show alike, a short frame fills its top rows and
// a long one shows its first bytes; the colours are the tag's palette's.
TEST_F(OverworldsTest, EachPictureIsItsFramesSideBySide) {
    const struct {
        int n;
        int frames;
        int width, height;
    } cases[] = {
        {demo::kDemoPlayer, 18, 16, 32},
        {demo::kDemoRival, 18, 16, 32},
        {demo::kDemoTree, 5, 16, 32},
        {demo::kDemoSign, 1, 16, 16},
        {demo::kDemoPairA, 3, 64, 64},
        {demo::kDemoPairB, 3, 64, 64},
        {demo::kDemoFirstPerson, 9, 16, 32},
        {13, 9, 16, 16},
        {14, 9, 32, 32},
        {15, 9, 16, 32},
        {record.overworldcount - 1, 9, 16, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const SpriteOfRom s = Decode(original, record.overworlds, c.n, c.frames);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        const CliRun r = RunCli({"export", "ruby.gba", "6", std::to_string(c.n), "ow.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        const ImportImage image = Read("ow.bmp");
        EXPECT_EQ(image.width, c.frames * c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(image.indices == s.strip);
        // GFX is the frame list, PAL the palette of the sprite's tag.
        const std::size_t entry = static_cast<std::size_t>(s.tag - demo::kDemoOverworldTagBase);
        const std::size_t colours =
            Word(original, static_cast<std::size_t>(record.overworldpals) + 8 * entry) - kRomBase;
        EXPECT_EQ(r.out, "GFX " + ToHex(static_cast<std::int32_t>(s.list)) + "\nPAL " +
                             ToHex(static_cast<std::int32_t>(colours)) + "\n");
        ASSERT_EQ(image.palette.size(), 16u);
        for (std::size_t k = 0; k < 16; ++k) {
            const std::uint16_t gba = Half(original, colours + 2 * k);
            const std::uint32_t rgb = static_cast<std::uint32_t>((gba & 0x1F) << 3) << 16 |
                                      static_cast<std::uint32_t>((gba >> 5 & 0x1F) << 3) << 8 |
                                      static_cast<std::uint32_t>((gba >> 10 & 0x1F) << 3);
            EXPECT_EQ(image.palette[k], rgb) << k;
        }
    }
    // The demo's sharing, as the pictures show it.
    const Indices player = Export(demo::kDemoPlayer).indices;
    EXPECT_TRUE(Export(demo::kDemoLinkPlayer).indices == player);
    EXPECT_TRUE(Export(demo::kDemoPairB).indices == Export(demo::kDemoPairA).indices);
    const ImportImage person = Export(demo::kDemoFirstPerson);
    for (const int slot : {3, 4})
        EXPECT_TRUE(FrameOf(person.indices, 144, 16, 32, slot) == FrameOf(person.indices, 144, 16, 32, 0));
    const ImportImage tree = Export(demo::kDemoTree);
    const Indices young = FrameOf(tree.indices, 80, 16, 32, 0);
    EXPECT_TRUE(std::all_of(young.begin() + 16 * 16, young.end(), [](std::uint8_t i) { return i == 0; }));
    EXPECT_FALSE(std::all_of(young.begin(), young.begin() + 16 * 16, [](std::uint8_t i) { return i == 0; }));
}

// Any block of the ROM shaped like a graphics info ends the list its frame
// word points into, in the table or not; a block not so shaped does not.
TEST_F(OverworldsTest, EveryBlockShapedLikeAGraphicsInfoEndsTheListsItPointsInto) {
    const SpriteOfRom player = Decode(original, record.overworlds, demo::kDemoPlayer, 18);
    const std::size_t block = original.size() - 0x100;
    const std::size_t info =
        Word(original, static_cast<std::size_t>(record.overworlds) + 4 * demo::kDemoFirstPerson) - kRomBase;
    const struct {
        const char* what;
        std::size_t at;
        std::uint16_t width;
        int frames;
    } cases[] = {
        {"a block shaped so", block, 16, 5},
        {"a width that is no multiple of 8", block, 12, 18},
        {"a block not on a multiple of 4", block + 2, 16, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rom = original;
        rom.replace(c.at, 36, original.substr(info, 36));
        rom[c.at + 8] = static_cast<char>(c.width);
        SetWord(rom, c.at + 28, static_cast<std::uint32_t>(kRomBase + player.list + 8 * 5));
        testing::WriteFileBytes(dir / "ruby.gba", rom);
        EXPECT_EQ(Export(demo::kDemoPlayer).width, c.frames * 16);
    }
}

// The demo ROM in every layout: info, the arrows and the clamp, export,
// dump, sheet; repoint refused.
TEST_F(OverworldsTest, EveryLayoutWorksThroughEveryCommand) {
    for (const DemoLayout& layout : DemoLayouts()) {
        SCOPED_TRACE(layout.name);
        const std::string rom = std::string(layout.name) + ".gba";
        const std::vector<std::uint8_t>& bytes = BuiltDemo(layout);
        testing::WriteFileBytes(dir / rom, std::string(bytes.begin(), bytes.end()));
        const RomRecord r = layout.hack.like.value_or(BuiltInRecord());
        const int count = r.overworldcount + layout.extra;
        const bool moved = layout.hack.moveTables;
        CliRun run = RunCli({"info", rom});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::size_t line = run.out.find("bank 6 ");
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string six = run.out.substr(line, run.out.find('\n', line) - line);
        if (!moved) {
            EXPECT_EQ(six, "bank 6 gfx " + ToHex(r.overworlds) + " pal " + ToHex(r.overworldpals) + " count " +
                               std::to_string(count) + " height 64 width 64 prefix pics\\ow- uncompressed");
        } else {
            const std::string ids = ToHex(static_cast<std::int32_t>(
                Word(ReadFileBytes(dir / rom), static_cast<std::size_t>(r.overworldsref)) - kRomBase));
            EXPECT_TRUE(six.starts_with("bank 6 gfx " + ids + " pal ")) << six;
            EXPECT_TRUE(six.ends_with(" count " + std::to_string(count) +
                                      " height 64 width 64 prefix pics\\ow- uncompressed moved"))
                << six;
        }
        const std::string last = std::to_string(count - 1);
        EXPECT_EQ(RunCli({"clamp", rom, "6", "9999"}).out, "IMAGE " + last + "\n");
        run = RunCli({"next", rom, "6", last, "next.png"});
        EXPECT_TRUE(run.out.starts_with("IMAGE " + last + "\nGFX ")) << run.out << run.err;
        run = RunCli({"prev", rom, "6", "1", "prev.png"});
        EXPECT_TRUE(run.out.starts_with("IMAGE 0\nGFX ")) << run.out << run.err;
        EXPECT_EQ(Read("prev.png").width, 18 * 16);  // the player
        run = RunCli({"dump", rom, "6", "--png"});
        EXPECT_EQ(run.out, "dumped " + std::to_string(count) + "\n") << run.err;
        EXPECT_TRUE(std::filesystem::exists(dir / ("pics/ow-" + DumpFileName("", count - 1, ".png"))));
        run = RunCli({"sheet", rom, "6", "sheet.png", "16"});
        EXPECT_EQ(run.out,
                  "sheet " + std::to_string(count) + " 1024x" + std::to_string(64 * ((count + 15) / 16)) + "\n")
            << run.err;

        const std::string before = ReadFileBytes(dir / rom);
        run = RunCli({"repoint", rom, "6", "0", "100", "200"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "Overworld sprites cannot be repointed here: a sprite's frames are listed by its graphics info, not "
                  "by an entry of a table. Nothing was written.\n");
        EXPECT_TRUE(ReadFileBytes(dir / rom) == before);
        std::filesystem::remove_all(dir / "pics");
    }
}

// detect finds both tables, their counts and words in every layout; a table
// that runs on into entries of another table (one a word of the game points
// at), or into entries it holds already, ends there.
TEST_F(OverworldsTest, DetectFindsBothTablesAndWhereTheIdsEnd) {
    for (const DemoLayout& layout : DemoLayouts()) {
        SCOPED_TRACE(layout.name);
        const std::vector<std::uint8_t>& bytes = BuiltDemo(layout);
        const std::string rom(bytes.begin(), bytes.end());
        const RomRecord r = layout.hack.like.value_or(BuiltInRecord());
        const TableSearch search = FindTables(bytes);
        ASSERT_TRUE(search.overworlds && search.overworldPals);
        const auto followed = [&](std::int32_t ref) {
            return static_cast<std::int32_t>(Word(rom, static_cast<std::size_t>(ref)) - kRomBase);
        };
        EXPECT_EQ(search.overworlds->offset, followed(r.overworldsref));
        EXPECT_EQ(search.overworlds->count, r.overworldcount + layout.extra);
        EXPECT_EQ(search.overworlds->ref, r.overworldsref);
        EXPECT_EQ(search.overworldPals->offset, followed(r.overworldpalsref));
        EXPECT_EQ(search.overworldPals->count, r.overworldpalcount);
        EXPECT_EQ(search.overworldPals->ref, r.overworldpalsref);
        const std::string section = SectionText(search);
        EXPECT_NE(section.find("overworlds = " + DatabaseOffset(followed(r.overworldsref)) +
                               "\noverworldcount = " + std::to_string(r.overworldcount + layout.extra) + "\n"),
                  std::string::npos)
            << section;
    }

    // Past Ruby's 218 ids: one more info's address, then one the table holds.
    std::string rom = original;
    const std::size_t end =
        static_cast<std::size_t>(record.overworlds) + 4 * static_cast<std::size_t>(record.overworldcount);
    const std::size_t copy = rom.size() - 0x100;
    rom.replace(copy, 36, rom.substr(Word(rom, static_cast<std::size_t>(record.overworlds)) - kRomBase, 36));
    SetWord(rom, end, static_cast<std::uint32_t>(kRomBase + copy));
    SetWord(rom, end + 4, Word(rom, static_cast<std::size_t>(record.overworlds)));
    const auto count = [](const std::string& bytes) {
        const TableSearch search =
            FindTables(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return search.overworlds ? search.overworlds->count : -1;
    };
    EXPECT_EQ(count(rom), record.overworldcount + 1);
    SetWord(rom, 0x300, static_cast<std::uint32_t>(kRomBase + end));  // a word of the game points at the 219th
    EXPECT_EQ(count(rom), record.overworldcount);
}

// A record without one of the four keys refuses the bank, naming the key; a
// sprite whose tag no palette has, or whose list holds no frame, is refused
// on its own.
TEST_F(OverworldsTest, RefusalsNameTheMissingKeyTagOrFrames) {
    for (const char* key : {"overworlds", "overworldcount", "overworldpals", "overworldpalcount"}) {
        std::string database = ReadFileBytes(PELLORAN_SHIPPED_DATABASE);
        // Ruby 1.0 is the third section; the key's line there goes.
        std::size_t at = database.find("name = Ruby (US)\n");
        at = database.find(std::string(key) + " = ", at);
        database.erase(at, database.find('\n', at) + 1 - at);
        testing::WriteFileBytes(dir / "pokeroms.ini", database);
        const CliRun r = RunCli({"export", "ruby.gba", "6", "0"});
        EXPECT_EQ(r.status, 1) << key;
        EXPECT_EQ(r.err, "Overworld sprites location is not specified in INI (the key " + std::string(key) +
                             " is missing).\n");
    }
    testing::WriteFileBytes(dir / "pokeroms.ini", ReadFileBytes(PELLORAN_SHIPPED_DATABASE));

    std::string rom = original;
    const std::size_t info =
        Word(rom, static_cast<std::size_t>(record.overworlds) + 4 * demo::kDemoFirstPerson) - kRomBase;
    rom[info + 2] = 0x77;
    rom[info + 3] = 0x77;
    const std::size_t tenth = Word(rom, static_cast<std::size_t>(record.overworlds) + 4 * 10) - kRomBase;
    const std::size_t frames = Word(rom, tenth + 28) - kRomBase;
    rom[frames + 6] = 1;  // the first entry's padding, no longer 0
    testing::WriteFileBytes(dir / "ruby.gba", rom);
    CliRun r = RunCli({"export", "ruby.gba", "6", std::to_string(demo::kDemoFirstPerson)});
    EXPECT_EQ(r.err, "Overworld sprite 9 has palette tag 7777, which no entry of the overworld palette table has.\n");
    r = RunCli({"export", "ruby.gba", "6", "10"});
    EXPECT_EQ(r.err, "Overworld sprite 10 has no frames: the first entry of its frame list at " +
                         ToHex(static_cast<std::int32_t>(frames)) + " is no frame.\n");
    // The dump stops at the first refused sprite, after the ones before.
    r = RunCli({"dump", "ruby.gba", "6"});
    EXPECT_EQ(r.out, "dumped 9\n");
}

// The browser and the sheet take each sprite's first frame; the preview is
// told to show it.
TEST_F(OverworldsTest, BrowserAndPreviewShowTheFirstFrame) {
    testing::FakeWindow window;
    RomDatabase database{std::vector<RomRecord>{record}};
    PictureOperations ops(window, database, Language::English);
    window.boxes[Box::Rom] = "ruby.gba";
    window.boxes[Box::Bank] = "6";
    window.bank = 6;
    const std::optional<BankPictures> bank = ops.ReadBankPictures();
    ASSERT_TRUE(bank.has_value());
    EXPECT_EQ(bank->width, 64);
    EXPECT_EQ(bank->height, 64);
    ASSERT_EQ(bank->pictures.size(), static_cast<std::size_t>(record.overworldcount));
    const ImportImage player = Export(demo::kDemoPlayer);
    const BankPicture& first = bank->pictures[demo::kDemoPlayer];
    EXPECT_TRUE(first.drawn && first.firstFrame);
    EXPECT_EQ(first.width, 16);
    EXPECT_EQ(first.height, 32);
    EXPECT_TRUE(first.indices == FrameOf(player.indices, player.width, 16, 32, 0));

    window.boxes[Box::Image] = "0";
    window.boxes[Box::Bmp] = "preview.png";
    EXPECT_TRUE(ops.PictureExport());
    EXPECT_EQ(window.previewFrame, (std::pair<int, int>{16, 32}));
    window.boxes[Box::Bank] = "1";
    window.bank = 1;
    EXPECT_TRUE(ops.PictureExport());
    EXPECT_EQ(window.previewFrame, (std::pair<int, int>{0, 0}));
}

// Sets pixel (x, y) of frame k of a strip of frames of width w to index.
void Paint(ImportImage& image, int w, int k, int x, int y, std::uint8_t index) {
    image.indices[static_cast<std::size_t>(y * image.width + k * w + x)] = index;
}

// An export put back is unchanged, whatever the sprite; a whole dump too.
TEST_F(OverworldsTest, AnExportPutBackIsUnchanged) {
    for (const int n : {demo::kDemoPlayer, demo::kDemoTree, demo::kDemoSign, demo::kDemoPairB, 15}) {
        for (const std::string file : {"back.png", "back.bmp"}) {
            Export(n, file);
            const CliRun r = RunCli({"import", "ruby.gba", "6", std::to_string(n), file});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out.ends_with("\nunchanged\n")) << n << " " << file << ": " << r.out;
        }
    }
    ASSERT_EQ(RunCli({"dump", "ruby.gba", "6", "--png"}).status, 0);
    CliRun r = RunCli({"import-bank", "ruby.gba", "6"});
    EXPECT_EQ(r.out, "imported 218\nunchanged\n") << r.err;
    EXPECT_TRUE(Rom() == original);
    // With --palette too: the dump's own colours are the palettes already.
    r = RunCli({"import-bank", "ruby.gba", "6", "--palette"});
    EXPECT_EQ(r.out, "imported 218\nunchanged\n") << r.err;
    EXPECT_EQ(RunCli({"import-bank", "ruby.gba", "1", "--palette"}).status, 2);
}

// Only the frames that changed are written: in place when no other entry
// uses them, else apart in free space with only this sprite's slots pointed
// there (a list another sprite shares copied first), so that every other
// sprite exports as before; undo gives the ROM back.
TEST_F(OverworldsTest, ChangedFramesAloneAreWrittenAndSharedOnesApart) {
    const std::vector<Indices> before = Exports();
    const auto list = [&](const std::string& rom, int n) {
        return Word(rom, Word(rom, static_cast<std::size_t>(record.overworlds) + 4 * static_cast<std::size_t>(n)) -
                             kRomBase + 28) -
               kRomBase;
    };
    const struct {
        const char* what;
        int sprite;
        std::vector<int> slots;  // the slots painted (frames of 16 x 32 unless said)
        int width;
        bool inPlace;  // the new bytes over the old frame's
        bool listCopied;
    } cases[] = {
        {"one slot of a drawing in three", demo::kDemoFirstPerson, {1}, 16, false, false},
        {"all three slots of a drawing alike", demo::kDemoFirstPerson, {1, 5, 6}, 16, true, false},
        {"a drawing another sprite's list shows", 15, {0, 3, 4}, 16, false, false},
        {"a list three sprites share", demo::kDemoPlayer, {10}, 16, false, true},
        {"a list two sprites share", demo::kDemoPairA, {2}, 64, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFileBytes(dir / "ruby.gba", original);
        const std::size_t oldList = list(original, c.sprite);
        const CliRun r = EditAndImport(c.sprite, [&](ImportImage& image) {
            for (const int k : c.slots) Paint(image, c.width, k, 5, 6, 15);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("GFX " + ToHex(static_cast<std::int32_t>(list(Rom(), c.sprite))) + "\n"))
            << r.out;
        const std::string after = Rom();
        EXPECT_EQ(list(after, c.sprite) != oldList, c.listCopied);
        // What the user painted shows, and nothing else changed anywhere.
        const std::vector<Indices> now = Exports();
        for (int n = 0; n < record.overworldcount; ++n) {
            if (n == c.sprite) continue;
            EXPECT_TRUE(now[static_cast<std::size_t>(n)] == before[static_cast<std::size_t>(n)]) << n;
        }
        Indices expected = before[static_cast<std::size_t>(c.sprite)];
        ImportImage shape;
        shape.width = Export(c.sprite).width;
        shape.indices = expected;
        for (const int k : c.slots) Paint(shape, c.width, k, 5, 6, 15);
        EXPECT_TRUE(now[static_cast<std::size_t>(c.sprite)] == shape.indices);
        const std::size_t frame = Word(original, oldList + 8 * static_cast<std::size_t>(c.slots[0])) - kRomBase;
        EXPECT_EQ(after.substr(frame, 256) != original.substr(frame, 256), c.inPlace);
        // Undone, the ROM is as it was.
        EXPECT_EQ(RunCli({"undo", "ruby.gba"}).status, 0);
        EXPECT_TRUE(Rom() == original);
    }
}

// A short frame takes only its own rows; a long one keeps its bytes past the
// picture.
TEST_F(OverworldsTest, FramesOfOtherSizesKeepWhatThePictureDoesNotShow) {
    const std::size_t tree =
        Word(original,
             Word(original, static_cast<std::size_t>(record.overworlds) + 4 * demo::kDemoTree) - kRomBase + 28) -
        kRomBase;
    CliRun r = EditAndImport(demo::kDemoTree, [](ImportImage& image) { Paint(image, 16, 0, 3, 20, 15); });
    EXPECT_TRUE(r.out.ends_with("unchanged\n")) << r.out << r.err;
    r = EditAndImport(demo::kDemoTree, [](ImportImage& image) { Paint(image, 16, 0, 3, 2, 15); });
    EXPECT_TRUE(r.out.ends_with("changed 1\n")) << r.out << r.err;
    const std::size_t young = Word(original, tree) - kRomBase;
    EXPECT_EQ(Rom().substr(young + 128, 128), original.substr(young + 128, 128));

    const std::size_t signList =
        Word(original,
             Word(original, static_cast<std::size_t>(record.overworlds) + 4 * demo::kDemoSign) - kRomBase + 28) -
        kRomBase;
    const std::size_t sign = Word(original, signList) - kRomBase;
    r = EditAndImport(demo::kDemoSign, [](ImportImage& image) { Paint(image, 16, 0, 0, 0, 15); });
    EXPECT_TRUE(r.out.ends_with("changed 1\n")) << r.out << r.err;
    const std::string after = Rom();
    EXPECT_NE(after.substr(sign, 128), original.substr(sign, 128));
    EXPECT_EQ(after.substr(sign + 128, 128), original.substr(sign + 128, 128));
}

// A true-colour image is mapped onto the palette, and refused with a colour
// outside it; with --palette its colours become the palette of the tag, which
// every sprite of the tag shows, or, where another tag's entry shares those
// colours, a palette of this tag's own in free space.
TEST_F(OverworldsTest, ThePaletteChangesOnlyWhenAskedTo) {
    const ImportImage person = Export(demo::kDemoFirstPerson);
    const auto tagOf = [&](int n) {
        return Half(original,
                    Word(original, static_cast<std::size_t>(record.overworlds) + 4 * static_cast<std::size_t>(n)) -
                        kRomBase + 2);
    };
    const std::uint16_t tag = tagOf(demo::kDemoFirstPerson);
    std::vector<std::uint8_t> rgba;
    for (const std::uint8_t i : person.indices) {
        const std::uint32_t c = person.palette[i];
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(i == 0 ? 0 : 0xFF)});
    }
    const auto write = [&](const std::string& name) {
        const std::vector<std::uint8_t> png = EncodeRgbaPng(person.width, person.height, rgba);
        testing::WriteFileBytes(dir / name, std::string(png.begin(), png.end()));
    };
    write("true.png");
    CliRun r = RunCli({"import", "ruby.gba", "6", "9", "true.png"});
    EXPECT_TRUE(r.out.ends_with("unchanged\n")) << r.out << r.err;
    // A colour the palette lacks, at x 5, y 6.
    const std::size_t pixel = 4 * (6 * static_cast<std::size_t>(person.width) + 5);
    rgba[pixel] = 0x12, rgba[pixel + 1] = 0x34, rgba[pixel + 2] = 0x56, rgba[pixel + 3] = 0xFF;
    write("new.png");
    r = RunCli({"import", "ruby.gba", "6", "9", "new.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The image \"new.png\" has a colour at x 5, y 6 that the palette of tag " + ToHex(tag) +
                         " does not hold. Import it with the palette option to make its colours the palette.\n");
    EXPECT_TRUE(Rom() == original);

    r = EditAndImport(demo::kDemoFirstPerson, [](ImportImage& image) { image.palette[15] = 0x123456; }, {"--palette"});
    ASSERT_EQ(r.status, 0) << r.err;
    int tagged = 0;
    for (int n = 0; n < record.overworldcount; ++n) tagged += tagOf(n) == tag;
    EXPECT_NE(r.out.find("\npalette " + ToHex(tag) + " shared by " + std::to_string(tagged) + "\nchanged 2\n"),
              std::string::npos)
        << r.out;
    ASSERT_EQ(tagOf(13), tag);
    EXPECT_EQ(Export(13).palette[15], 0x103050u);  // another sprite of the tag

    // The player's tag 0x1100 shares its colours with the table's last entry.
    testing::WriteFileBytes(dir / "ruby.gba", original);
    const std::size_t last =
        static_cast<std::size_t>(record.overworldpals) + 8 * static_cast<std::size_t>(record.overworldpalcount - 1);
    ASSERT_EQ(Word(original, last), Word(original, static_cast<std::size_t>(record.overworldpals)));
    r = EditAndImport(demo::kDemoPlayer, [](ImportImage& image) { image.palette[15] = 0x123456; }, {"--palette"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = Rom();
    EXPECT_NE(Word(after, static_cast<std::size_t>(record.overworldpals)),
              Word(original, static_cast<std::size_t>(record.overworldpals)));
    EXPECT_EQ(Word(after, last), Word(original, last));
    const std::size_t colours = Word(original, last) - kRomBase;
    EXPECT_EQ(after.substr(colours, 32), original.substr(colours, 32));
    EXPECT_EQ(Export(demo::kDemoPlayer).palette[15], 0x103050u);
}

// The window asks before it changes a palette, saying how many sprites share
// it; No maps the image onto the palette (refused here, as a colour is new).
TEST_F(OverworldsTest, TheWindowAsksBeforeChangingAPalette) {
    ImportImage image = Export(demo::kDemoPlayer, "player.png");
    image.palette[15] = 0x123456;
    const std::vector<std::uint8_t> png = EncodeIndexedPng(image.width, image.height, 4, image.palette, image.indices);
    testing::WriteFileBytes(dir / "player.png", std::string(png.begin(), png.end()));
    for (const bool yes : {false, true}) {
        testing::FakeWindow window;
        RomDatabase database{std::vector<RomRecord>{record}};
        PictureOperations ops(window, database, Language::English);
        ops.overworldPalette = OverworldPaletteChoice::Ask;
        window.answerYes = yes;
        window.boxes[Box::Rom] = "ruby.gba";
        window.boxes[Box::Bank] = "6";
        window.boxes[Box::Image] = "0";
        window.boxes[Box::NewBmp] = "player.png";
        ImportResult result;
        ASSERT_TRUE(ops.ImportBitmap(&result)) << ::testing::PrintToString(window.MessageTexts());
        ASSERT_FALSE(window.messages.empty());
        EXPECT_EQ(window.messages[0].text,
                  "The palette of tag 1100 is shared by 1 overworld sprites. Replace it with the colours of the "
                  "image? Every sprite of that tag changes with it. (No keeps the palette and takes the image's "
                  "colours from it.)");
        EXPECT_EQ(result.unchanged, !yes);
        EXPECT_EQ(result.paletteTag, yes ? 0x1100 : -1);
    }
}

TEST_F(OverworldsTest, RefusedImportsLeaveTheRomAsItWas) {
    const std::vector<std::uint8_t> small = EncodeRgbaPng(16, 32, std::vector<std::uint8_t>(16 * 32 * 4, 0));
    testing::WriteFileBytes(dir / "small.png", std::string(small.begin(), small.end()));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"import", "ruby.gba", "6", "9", "small.png"},
         1,
         "The image \"small.png\" is 16 × 32 pixels; overworld sprite 9 is 144 × 32 (9 frames of 16 × 32).\n"},
        {{"import", "ruby.gba", "6", "9", "small.png", "100"}, 1, ""},
        {{"import", "ruby.gba", "1", "9", "small.png", "--palette"}, 2, ""},
        {{"import", "ruby.gba", "6", "9", "small.png", "--colours"}, 2, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_TRUE(Rom() == original);
    }
}

}  // namespace
}  // namespace pelloran
