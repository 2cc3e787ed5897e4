/*
 * Tests the way of a picture out of a ROM file and back in: export, edit, import, then a
 * comparison of the whole file. Helpers here work out tiles, palettes, free space and image files
 * on their own, so the importer is not checked against its own arithmetic. ImportTest gives each
 * test a temporary working directory, a padded ROM and a fake window whose boxes stand for the
 * user's input. A successful import is judged by ExpectHolds, a refused one by its message and an
 * unchanged file. BankImportTest adds a folder of dumped and edited pictures for importing a whole
 * bank.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "banks/picture_operations.h"
#include "codec/image_file.h"
#include "codec/lz77.h"
#include "common/numbers.h"
#include "tests/support/fake_window.h"
#include "tests/support/same_bytes.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::FakeWindow;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::SyntheticRom;
using testing::WriteFileBytes;
using L = testing::RubyUsLayout;
using Bytes = std::vector<std::uint8_t>;

// Bytes of 0xFF put behind the ROM's data for imports that do not fit in their old place. The
// tests of a full ROM start from ruby.rom, which lacks them.
constexpr std::size_t kFreeTail = 0x10000;

// A picture as a user edits it: 16 colours (0x00RRGGBB) and one index per
// pixel, top row first.
struct Picture {
    BmpPaletteEntries colours{};
    std::vector<std::uint8_t> indices;
    int height = 0;
    // Takes x from 0 to 63 and y from 0 to height - 1 and checks neither; these helpers take a
    // width of 64 for granted.
    std::uint8_t& At(int x, int y) { return indices[static_cast<std::size_t>(y * 64 + x)]; }
};

// Packs two pixels to a byte, the left one in the high four bits, and puts the bottom row first,
// as a BMP stores it. In a picture 64 rows high, pixels 10 and 11 of the top row land at 63 * 32 +
// 5 = 2021. Indices must stay below 16, or one pixel would spill into its neighbour.
Bytes RowsOf(const Picture& p) {
    Bytes rows(static_cast<std::size_t>(32 * p.height));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < 64; x += 2) {
            const auto at = static_cast<std::size_t>(y * 64 + x);
            rows[static_cast<std::size_t>((p.height - 1 - y) * 32 + x / 2)] =
                static_cast<std::uint8_t>(p.indices[at] << 4 | p.indices[at + 1]);
        }
    }
    return rows;
}
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::string BmpOf(const Picture& p) { return AsText(EncodeBmp(static_cast<std::int16_t>(p.height), p.colours, RowsOf(p))); }
std::string PngOf(const Picture& p) { return AsText(EncodePng(static_cast<std::int16_t>(p.height), p.colours, RowsOf(p))); }

// What the ROM should hold for p, worked out pixel by pixel.
Bytes TilesOf(const Picture& p) {
    // Has to start at zero because each byte is put together from two pixels with |=. The order
    // within a byte is the reverse of RowsOf: here the left pixel takes the low four bits. Pixel
    // (10, 9) goes to byte 256 + 32 + 4 + 1 = 293.
    Bytes tiles(static_cast<std::size_t>(32 * p.height), 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int v = p.indices[static_cast<std::size_t>(y * 64 + x)];
            tiles[static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2)] |=
                static_cast<std::uint8_t>(x % 2 == 0 ? v : v << 4);
        }
    }
    return tiles;
}
Bytes GbaOf(const BmpPaletteEntries& colours) {
    Bytes out;
    for (const std::uint32_t c : colours) {
        // Keeps the top five bits of each channel, red lowest and blue highest. 0xF80008 becomes
        // 31 | 0 << 5 | 1 << 10 = 0x041F, stored as 1F 04. The lower three bits are lost, so
        // colours meant to survive a round trip have channels that are multiples of 8.
        const unsigned v = ((c >> 16) & 0xFF) >> 3 | (((c >> 8) & 0xFF) >> 3) << 5 | ((c & 0xFF) >> 3) << 10;
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// A BMP the way other editors write one: 4 or 8 bits with a colour table of
// any length, or 24- or 32-bit true colour, bottom-up, any size.
std::string HandBmp(int width, int height, int bits, const std::vector<std::uint32_t>& table,
                    const std::function<std::uint32_t(int, int)>& pixel) {
    // BMP rows are padded to four bytes: 64 pixels of 24 bits take 192 bytes, 32 pixels of 4 bits
    // take 16.
    const int stride = ((width * bits + 31) / 32) * 4;
    // 54 is the 14-byte file header plus the 40-byte info header; each colour table entry adds
    // four bytes.
    const int offset = 54 + 4 * static_cast<int>(table.size());
    Bytes out;
    // Appends the low n bytes of v, lowest first. A colour 0x00RRGGBB so comes out as blue, green,
    // red, zero, which is the order of a BMP colour table.
    const auto le = [&](std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    out = {'B', 'M'};
    le(static_cast<std::uint32_t>(offset + stride * height), 4), le(0, 4), le(static_cast<std::uint32_t>(offset), 4);
    le(40, 4), le(static_cast<std::uint32_t>(width), 4), le(static_cast<std::uint32_t>(height), 4), le(1, 2);
    le(static_cast<std::uint32_t>(bits), 2), le(0, 4), le(static_cast<std::uint32_t>(stride * height), 4);
    le(0, 4), le(0, 4), le(static_cast<std::uint32_t>(table.size()), 4), le(0, 4);
    for (const std::uint32_t c : table) le(c, 4);
    // The height in the header is positive, which means bottom-up rows, so the last picture row is
    // written first.
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            // The callback gives a table index for 4 and 8 bits and a colour for 24 and 32 bits.
            const std::uint32_t v = pixel(x, y);
            if (bits == 24 || bits == 32) {
                const int n = bits / 8;  // 32 bits: 0xAARRGGBB, alpha in the fourth byte
                for (int k = 0; k < n; ++k) row[static_cast<std::size_t>(n * x + k)] = static_cast<std::uint8_t>(v >> (8 * k));
            } else if (bits == 8) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
            } else {
                // Two pixels share a byte, the left one in the high half, so the row must start at
                // zero and a value must stay below 16.
                row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return AsText(out);
}

// Walks a stream as the BIOS does: whether a match copies from one byte back,
// which the BIOS routine writing video memory 16 bits at a time gets wrong.
bool UsesDisplacementOne(std::span<const std::uint8_t> s) {
    const std::size_t total = s[1] | s[2] << 8 | s[3] << 16;
    std::size_t out = 0, at = 4;
    while (out < total) {
        const std::uint8_t flags = s[at++];
        for (int bit = 7; bit >= 0 && out < total; --bit) {
            if ((flags >> bit & 1) == 0) {
                ++at, ++out;
                continue;
            }
            // The low twelve bits hold the displacement minus 1: bytes F0 00 mean one byte back,
            // F0 01 two.
            if ((((s[at] & 0xF) << 8) | s[at + 1]) == 0) return true;
            out += static_cast<std::size_t>((s[at] >> 4) + 3);
            at += 2;
        }
    }
    return false;
}

// Edits a user might make. A simpler picture compresses shorter and fits its
// old place; a busier one does not.
void Simplify(Picture& p) {
    for (int y = p.height / 2; y < p.height; ++y) {
        for (int x = 0; x < 64; ++x) p.At(x, y) = 0;
    }
    p.At(3, 1) = p.At(4, 1) = p.At(60, 2) = 9;
    p.colours[1] = 0xF80008;
}
void Busy(Picture& p) {
    for (int y = 0; y < p.height / 2; ++y) {
        // Mixes x, y and their product so that neighbouring rows differ and matches are rare; this
        // makes the stream outgrow its old place.
        for (int x = 0; x < 64; ++x) p.At(x, y) = static_cast<std::uint8_t>((x * 7 + y * 13 + x * y / 3) % 16);
    }
    p.colours[2] = 0x08F8F0;
}

// Gives the picture table and the palette table of a bank. Bank 3 and anything unknown share the
// default, so a new bank needs a case of its own.
std::pair<std::int32_t, std::int32_t> TablesOf(int bank) {
    switch (bank) {
        case 0: return {L::kTrainerPics, L::kTrainerPals};
        case 1: return {L::kMonsterPics, L::kMonsterPals};
        case 2: return {L::kTrainerBackPics, L::kTrainerBackPals};
        default: return {L::kMonsterBackPics, L::kMonsterShinyPals};
    }
}

// Reads a little-endian pointer and turns the address into a file offset: 00 10 20 08 is
// 0x08201000, which gives 0x201000. The position is not checked against the file size.
std::int32_t OffsetAt(const std::string& rom, std::int64_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(rom[static_cast<std::size_t>(at + k)]);
    return static_cast<std::int32_t>(v - 0x08000000u);
}

// Where free space begins: the first multiple of 4 at least 33 bytes after
// the last byte that is not 0xFF.
std::int64_t FreeStart(const std::string& rom) {
    std::int64_t last = static_cast<std::int64_t>(rom.size()) - 1;
    while (last >= 0 && static_cast<std::uint8_t>(rom[static_cast<std::size_t>(last)]) == 0xFF) --last;
    // If the last used byte is at 4099, this gives 4135 / 4 * 4 = 4132; at 4100 it gives 4136. A
    // file of nothing but 0xFF leaves last at -1 and the result is 32.
    return (last + 33 + 3) / 4 * 4;
}

// Names in this folder alone, not in its subfolders. Comparing two such sets shows whether an
// import left a file behind, such as a history or temporary file.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Drives PictureOperations as the window would, with boxes filled in and messages collected. Names
// such as "ruby.gba" are relative and work because the test runs inside its own temporary
// directory. Each test has its own copy of the ROM in memory and may alter it, but must call
// WriteTo before the operations can see the change.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        rom.PadTo(rom.bytes().size() + kFreeTail);
        rom.WriteTo(dir / "ruby.gba");
        window.boxes[Box::Rom] = "ruby.gba";
    }

    // Builds the database and the operations on first use. A test that alters records therefore
    // has to do so before its first Ops() call, and Export and Import count as such calls.
    PictureOperations& Ops() {
        if (!ops) {
            database = RomDatabase(records);
            ops = std::make_unique<PictureOperations>(window, database, Language::English);
        }
        return *ops;
    }
    void Select(int bank, const std::string& image) {
        window.bank = bank;
        window.boxes[Box::Bank] = std::to_string(bank);
        window.boxes[Box::Image] = image;
    }
    std::string Messages() const { return ::testing::PrintToString(window.MessageTexts()); }

    // Exports picture n and reads the file back as indices and 16 colours. The checks do not end
    // the test, because the function returns a value; an unreadable file gives an empty Picture.
    // The default file is overwritten by the next export of the same name.
    Picture Export(int bank, int n, const std::string& file = "poke.bmp") {
        Select(bank, std::to_string(n));
        window.boxes[Box::Bmp] = file;
        EXPECT_TRUE(Ops().PictureExport()) << Messages();
        const std::optional<ImportImage> image = ReadImageFile(file);
        EXPECT_TRUE(image && image->indexed && image->palette.size() >= 16) << file;
        if (!image) return {};
        Picture p{{}, image->indices, image->height};
        std::copy_n(image->palette.begin(), 16, p.colours.begin());
        return p;
    }
    // Clears the messages and the result first, so that both describe this import alone. An empty
    // gfx leaves the choice of place to the importer.
    bool Import(int bank, const std::string& image, const std::string& file, const std::string& gfx = "") {
        Select(bank, image);
        window.boxes[Box::NewBmp] = file;
        window.boxes[Box::NewGfx] = gfx;
        window.messages.clear();
        result = ImportResult{};
        return Ops().ImportBitmap(&result);
    }

    // After p went into picture n of a bank: the ROM differs from before only
    // in the two streams and entries, the streams decode to p's tiles and
    // palette, the result counts the changed bytes, and a new export gives p
    // back byte for byte.
    void ExpectHolds(const std::string& before, int bank, int n, const Picture& p) {
        // Relies on result as the latest Import left it, so it has to follow that call directly.
        // before is the ROM as it was just ahead of the import.
        const std::string after = ReadFileBytes("ruby.gba");
        ASSERT_EQ(after.size(), before.size());
        const auto [gfxTable, palTable] = TablesOf(bank);
        const std::int64_t gfxEntry = gfxTable + 8 * n, palEntry = palTable + 8 * n;
        const std::int32_t picAt = OffsetAt(after, gfxEntry), palAt = OffsetAt(after, palEntry);
        EXPECT_EQ(result.picOffset, picAt);
        EXPECT_EQ(result.palOffset, palAt);
        const Bytes afterBytes(after.begin(), after.end());
        const std::span<const std::uint8_t> all(afterBytes);
        const std::optional<std::int32_t> picLength = Lz77StreamLength(all.subspan(static_cast<std::size_t>(picAt)));
        const std::optional<std::int32_t> palLength = Lz77StreamLength(all.subspan(static_cast<std::size_t>(palAt)));
        ASSERT_TRUE(picLength && palLength);

        // Both buffers are larger than what is expected. The returned size is checked first, and
        // only then are they cut to the part to compare.
        Bytes tiles(32768), palette(64);
        EXPECT_EQ(Lz77Uncompress(all.subspan(static_cast<std::size_t>(picAt)), tiles), 32 * p.height);
        EXPECT_EQ(Lz77Uncompress(all.subspan(static_cast<std::size_t>(palAt)), palette), 32);
        tiles.resize(static_cast<std::size_t>(32 * p.height));
        palette.resize(32);
        EXPECT_EQ(tiles, TilesOf(p));
        EXPECT_EQ(palette, GbaOf(p.colours));
        EXPECT_FALSE(UsesDisplacementOne(all.subspan(static_cast<std::size_t>(picAt))));
        EXPECT_FALSE(UsesDisplacementOne(all.subspan(static_cast<std::size_t>(palAt))));

        // Half-open ranges where a byte may differ. Of each eight-byte table entry only the four
        // pointer bytes are allowed to change. Zero padding behind a stream is outside its length,
        // so padding that altered the ROM would count as stray; so would clearing the old stream
        // after a move.
        const std::pair<std::int64_t, std::int64_t> allowed[] = {
            {picAt, picAt + *picLength},
            {palAt, palAt + *palLength},
            {gfxEntry, gfxEntry + 4},
            {palEntry, palEntry + 4}};
        std::int64_t changed = 0, stray = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            ++changed;
            const auto at = static_cast<std::int64_t>(i);
            if (std::none_of(std::begin(allowed), std::end(allowed),
                             [&](const auto& r) { return at >= r.first && at < r.second; })) {
                ++stray;
            }
        }
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(result.changedBytes, changed);
        EXPECT_FALSE(result.unchanged);

        // Goes through the exporter again and compares files, which also catches a table entry
        // that points to the wrong stream.
        Export(bank, n, "again.bmp");
        EXPECT_EQ(ReadFileBytes("again.bmp"), BmpOf(p));
    }

    // The directory is declared before cwd, so on destruction the old working directory comes back
    // before the folder goes away. In the same way ops is destroyed before the window and database
    // it was built with.
    testing::TempDir dir;
    testing::ScopedWorkingDirectory cwd{dir.path()};
    const testing::RubyUsRom& ruby = testing::BuiltRubyUsRom();
    SyntheticRom rom = ruby.rom;  // with a free tail of 0xFF
    std::vector<RomRecord> records{BuiltInRecord()};
    RomDatabase database;
    FakeWindow window;
    std::unique_ptr<PictureOperations> ops;
    ImportResult result;
};

// Each case starts from a freshly written ROM, because an earlier import moves where free space
// begins. Simplified pictures must stay at their old offset; busy ones must start exactly where
// FreeStart puts them in the ROM from before the import.
TEST_F(ImportTest, EditedPictureGoesBackInPlaceOrIntoFreeSpace) {
    struct Case {
        const char* name;
        int bank;
        int n;
        void (*edit)(Picture&);
        bool picInPlace;
    } cases[] = {
        {"simpler Pokemon picture", 1, 25, Simplify, true},
        {"busier Pokemon picture", 1, 26, Busy, false},
        {"busier trainer", 0, 5, Busy, false},
        {"trainer back of 256 rows", 2, 1, Simplify, true},
        {"Pokemon back, shiny palette", 3, 300, Simplify, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rom.WriteTo("ruby.gba");
        const std::string before = ReadFileBytes("ruby.gba");
        const auto [gfxTable, palTable] = TablesOf(c.bank);
        Picture p = Export(c.bank, c.n);
        c.edit(p);
        WriteFileBytes("edited.bmp", BmpOf(p));
        // Passes on whatever the GFX box holds after the export, where the default argument would
        // blank it.
        ASSERT_TRUE(Import(c.bank, std::to_string(c.n), "edited.bmp", window.boxes[Box::NewGfx])) << Messages();
        EXPECT_TRUE(window.messages.empty());
        ExpectHolds(before, c.bank, c.n, p);
        EXPECT_EQ(result.picOffset, c.picInPlace ? OffsetAt(before, gfxTable + 8 * c.n) : FreeStart(before));
        // The palette's new stream is as long as the old one, so it stays put.
        EXPECT_EQ(result.palOffset, OffsetAt(before, palTable + 8 * c.n));
    }
}

// Two table entries may point to one stream, and overwriting it would change the other picture as
// well. The test redirects entries of several banks to the data of picture 25, then imports a
// picture that would fit in place, so that sharing is the only reason to move.
TEST_F(ImportTest, DataAnotherEntrySharesGoesToFreeSpaceAndTheOtherKeepsItsPicture) {
    const testing::PictureData& own = ruby.monsters[25];
    struct Sharer {
        int bank;
        int n;
        bool palette;  // shares the palette, else the picture
    };
    struct Case {
        const char* name;
        std::vector<Sharer> sharers;
    } cases[] = {
        {"picture of the same bank", {{1, 30, false}}},
        {"picture entry of another bank", {{3, 100, false}}},
        {"palette of the trainer bank", {{0, 3, true}}},
        {"both", {{1, 30, false}, {1, 31, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticRom shared = rom;
        for (const Sharer& s : c.sharers) {
            const auto [gfxTable, palTable] = TablesOf(s.bank);
            // Entries hold addresses, so the file offset gets 0x08000000 added; OffsetAt takes it
            // off again.
            shared.SetEntry(s.palette ? palTable : gfxTable, s.n,
                            static_cast<std::uint32_t>(s.palette ? own.palOffset : own.picOffset) + 0x08000000u);
        }
        shared.WriteTo("ruby.gba");
        const std::string before = ReadFileBytes("ruby.gba");
        std::vector<std::string> others;
        for (const Sharer& s : c.sharers) {
            Export(s.bank, s.n, "other.bmp");
            others.push_back(ReadFileBytes("other.bmp"));
        }

        Picture p = Export(1, 25);
        Simplify(p);  // would fit in its old place
        WriteFileBytes("edited.bmp", BmpOf(p));
        ASSERT_TRUE(Import(1, "25", "edited.bmp")) << Messages();
        ExpectHolds(before, 1, 25, p);

        bool picShared = false, palShared = false;
        // The conditional picks one of the two flags as the target of the assignment, so a case
        // with both kinds of sharer sets both.
        for (const Sharer& s : c.sharers) (s.palette ? palShared : picShared) = true;
        const std::string after = ReadFileBytes("ruby.gba");
        const Bytes all(after.begin(), after.end());
        EXPECT_EQ(result.picOffset, picShared ? FreeStart(before) : own.picOffset);
        if (palShared) {
            // Judged with the tiles already in the free space.
            const std::int64_t tilesEnd =
                picShared ? result.picOffset + *Lz77StreamLength(std::span(all).subspan(static_cast<std::size_t>(result.picOffset)))
                          : 0;
            // Same rule as FreeStart with the last tile byte as the last used one. If the tile
            // stream ends before offset 1000, the palette goes to (999 + 36) / 4 * 4 = 1032.
            EXPECT_EQ(result.palOffset, picShared ? (tilesEnd - 1 + 33 + 3) / 4 * 4 : FreeStart(before));
        } else {
            EXPECT_EQ(result.palOffset, own.palOffset);
        }
        for (std::size_t k = 0; k < c.sharers.size(); ++k) {
            Export(c.sharers[k].bank, c.sharers[k].n, "other.bmp");
            EXPECT_EQ(ReadFileBytes("other.bmp"), others[k]);
        }
    }
}

TEST_F(ImportTest, GfxBoxNamesThePlaceOrMeansChoose) {
    const std::int32_t old = ruby.monsters[25].picOffset;
    const std::int64_t free = FreeStart(ReadFileBytes("ruby.gba"));
    // The lowest offset accepted is 32 below FreeStart: with the last used byte at 4099 the
    // automatic choice is 4132, but 4100 may be named. Naming the current offset is no refusal
    // when the picture has outgrown it; the import then goes to free space as if the box were
    // blank.
    struct Case {
        const char* name;
        std::string gfx;
        void (*edit)(Picture&);
        std::int64_t expected;
    } cases[] = {
        {"a free offset, lower case, blanks around", " \t" + ToHex(static_cast<std::int32_t>(free + 0x100)) + " ", Busy, free + 0x100},
        {"the lowest free offset", ToHex(static_cast<std::int32_t>(free - 32)), Busy, free - 32},
        {"blank", " \t ", Simplify, old},
        {"the current offset, fitting", ToHex(old), Simplify, old},
        {"the current offset, not fitting", "0" + ToHex(old), Busy, free},
        // ROM addresses, as debuggers show them, stand for their offsets.
        {"a free offset as its address", ToHex(static_cast<std::int32_t>(free + 0x100) + 0x08000000), Busy, free + 0x100},
        {"the current offset as its address", "0" + ToHex(old + 0x08000000), Simplify, old},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& ch : c.gfx) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        rom.WriteTo("ruby.gba");
        const std::string before = ReadFileBytes("ruby.gba");
        Picture p = Export(1, 25);
        c.edit(p);
        WriteFileBytes("edited.bmp", BmpOf(p));
        ASSERT_TRUE(Import(1, "25", "edited.bmp", c.gfx)) << Messages();
        ExpectHolds(before, 1, 25, p);
        EXPECT_EQ(result.picOffset, c.expected);
    }
}

TEST_F(ImportTest, ImageTheRomHoldsAlreadyChangesNothing) {
    // A palette with the unused top bit set in one colour shows as the same colours.
    SyntheticRom topBit = rom;
    Bytes palette = ruby.monsters[25].palette;
    // Byte 7 is the high byte of colour 3, and 0x80 there is bit 15, which none of the three
    // five-bit channels uses. Raw palette bytes then differ from those of the image while the
    // colours are equal.
    palette[7] |= 0x80;
    topBit.SetEntry(L::kMonsterPals, 25, static_cast<std::uint32_t>(topBit.Append(Lz77Compress(palette))) + 0x08000000u);
    topBit.PadTo(topBit.bytes().size() + 0x100);

    // Each image shows exactly the picture in the ROM, in another form. Unchanged input must
    // succeed before the write access or the GFX text matters, hence the cases with mode 0444 and
    // "xyz".
    struct Case {
        const char* name;
        const SyntheticRom& rom;
        const char* file;
        std::function<std::string(Picture)> image;
        std::string gfx;
        mode_t mode;
    } cases[] = {
        {"the export itself", rom, "same.bmp", BmpOf, "", 0644},
        {"read-only ROM", rom, "same.bmp", BmpOf, "", 0444},
        {"whatever GFX says", rom, "same.bmp", BmpOf, "xyz", 0644},
        {"PNG", rom, "same.png", PngOf, "", 0644},
        {"palette top bit", topBit, "same.bmp", BmpOf, "", 0644},
        {"palette reordered, pixels with it", rom, "same.bmp",
         [](Picture p) {
             std::reverse(p.colours.begin(), p.colours.end());
             // Table and pixels are turned round together, so index 3 becomes 12 but still shows
             // the same colour.
             for (auto& i : p.indices) i = static_cast<std::uint8_t>(15 - i);
             return BmpOf(p);
         },
         "", 0644},
        {"true colour", rom, "same.bmp",
         [](Picture p) {
             return HandBmp(64, p.height, 24, {}, [&](int x, int y) { return p.colours[p.At(x, y)]; });
         },
         "", 0644},
        {"true colour, background transparent as (0,0,0,0)", rom, "same.bmp",
         [](Picture p) {
             return HandBmp(64, p.height, 32, {}, [&](int x, int y) {
                 return p.At(x, y) == 0 ? 0u : 0xFF000000u | p.colours[p.At(x, y)];
             });
         },
         "", 0644},
        {"true colour, background transparent as (248,248,248,0)", rom, "same.bmp",
         [](Picture p) {
             return HandBmp(64, p.height, 32, {}, [&](int x, int y) {
                 return p.At(x, y) == 0 ? 0x00F8F8F8u : 0xFF000000u | p.colours[p.At(x, y)];
             });
         },
         "", 0644},
        {"256 colours, the picture's at indices 200 to 215", rom, "same.bmp",
         [](Picture p) {
             std::vector<std::uint32_t> table(256, 0x123456);
             std::copy(p.colours.begin(), p.colours.end(), table.begin() + 200);
             return HandBmp(64, p.height, 8, table, [&](int x, int y) { return 200u + p.At(x, y); });
         },
         "", 0644},
        {"a colour table of 12 entries", rom, "same.bmp",
         [](Picture p) {
             // Works as long as picture 25 uses no index above 11, since an index outside the
             // table is refused.
             return HandBmp(64, p.height, 8, std::vector<std::uint32_t>(p.colours.begin(), p.colours.begin() + 12),
                            [&](int x, int y) { return p.At(x, y); });
         },
         "", 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod("ruby.gba", 0644);
        // The mode was put back to 0644 just before, as a read-only file from the previous case
        // could not be rewritten by an ordinary user.
        c.rom.WriteTo("ruby.gba");
        const Picture p = Export(1, 25);
        WriteFileBytes(c.file, c.image(p));
        ::chmod("ruby.gba", c.mode);
        const std::string before = ReadFileBytes("ruby.gba");
        // Taken after the image is written, so the comparison below sees only what the import
        // itself adds to the folder.
        const std::set<std::string> files = FilesIn(".");
        ASSERT_TRUE(Import(1, "25", c.file, c.gfx)) << Messages();
        EXPECT_TRUE(result.unchanged);
        EXPECT_EQ(result.changedBytes, 0);
        EXPECT_EQ(result.picOffset, OffsetAt(before, L::kMonsterPics + 8 * 25));
        EXPECT_EQ(result.palOffset, OffsetAt(before, L::kMonsterPals + 8 * 25));
        EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), before));
        EXPECT_EQ(FilesIn("."), files);
    }
}

TEST_F(ImportTest, PixelsAreRemappedOntoTheCurrentPalette) {
    // Colour 11 repeats colour 4, as palettes of real pictures sometimes do.
    Bytes palette = ruby.monsters[25].palette;
    // A colour takes two bytes, so entry 11 is at bytes 22 and 23 and entry 4 at 8 and 9.
    palette[22] = palette[8], palette[23] = palette[9];
    rom.SetEntry(L::kMonsterPals, 25, static_cast<std::uint32_t>(rom.Append(Lz77Compress(palette))) + 0x08000000u);
    // Free space counts only from behind the last byte that is not 0xFF, so the appended palette
    // needs a new tail after it.
    rom.PadTo(rom.bytes().size() + 0x1000);
    rom.WriteTo("ruby.gba");
    const Picture original = Export(1, 25);
    const std::string before = ReadFileBytes("ruby.gba");

    // Each case: the image a user brings, and the picture the ROM should then hold.
    struct Case {
        const char* name;
        // Gets the original picture by reference, turns it into what the ROM should hold, and
        // returns the image file that should lead there.
        std::function<std::string(Picture&)> image;  // edits the expected picture too
    } cases[] = {
        {"reordered table, edited pixels",
         [](Picture& p) {
             for (int x = 0; x < 10; ++x) p.At(x, 0) = 7;
             Picture shown = p;
             std::swap(shown.colours[2], shown.colours[13]);
             // Swaps indices 2 and 13 to match the swapped table entries, so the file looks the
             // same and the expected picture stays in the ROM's own order.
             for (auto& i : shown.indices) i = i == 2 ? 13 : i == 13 ? 2 : i;
             return BmpOf(shown);
         }},
        {"true colour takes the lowest index of a colour",
         [](Picture& p) {
             p.At(0, 0) = 11;
             const Picture shown = p;
             // True colour carries no indices, and entries 4 and 11 look alike, so the importer
             // can only settle on one of them. The expected picture therefore has 4 wherever the
             // shown one had 11.
             for (auto& i : p.indices) i = i == 11 ? 4 : i;
             return HandBmp(64, 64, 24, {}, [shown](int x, int y) { return shown.colours[shown.indices[static_cast<std::size_t>(y * 64 + x)]]; });
         }},
        {"a repeated colour keeps its index where the palette holds it there",
         [](Picture& p) {
             p.At(1, 0) = 11;
             p.At(2, 0) = 4;
             Picture shown = p;
             // Swapping entries 0 and 1 makes the table differ from the ROM's and forces a remap,
             // while 4 and 11 still hold their own colours in both. Those pixels must keep their
             // indices and not collapse into 4.
             std::swap(shown.colours[0], shown.colours[1]);
             for (auto& i : shown.indices) i = i == 0 ? 1 : i == 1 ? 0 : i;
             return BmpOf(shown);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rom.WriteTo("ruby.gba");
        Picture expected = original;
        WriteFileBytes("edited.bmp", c.image(expected));
        ASSERT_TRUE(Import(1, "25", "edited.bmp")) << Messages();
        ExpectHolds(before, 1, 25, expected);
        EXPECT_EQ(result.palOffset, OffsetAt(before, L::kMonsterPals + 8 * 25));
    }
}

TEST_F(ImportTest, TrueColourRecoloursGetTheirOwnPalette) {
    // The picture uses every index, so that a new colour has to take the
    // index its old colour leaves, as the shiny palette expects.
    rom.WriteTo("ruby.gba");
    Picture original = Export(1, 25);
    // Columns 8 to 23 of the top row get indices 0 to 15. The top-left pixel is set to 0 because
    // an opaque true-colour image takes its background from there.
    for (int x = 0; x < 16; ++x) original.At(x + 8, 0) = static_cast<std::uint8_t>(x);
    original.At(0, 0) = 0;
    WriteFileBytes("all.bmp", BmpOf(original));
    ASSERT_TRUE(Import(1, "25", "all.bmp")) << Messages();
    // Read after the picture with all indices is in place; this state, not the fixture's ROM, is
    // the starting point of each case.
    const std::string before = ReadFileBytes("ruby.gba");
    const std::uint32_t fresh = 0x10E0A8;  // in no palette the ROM holds

    struct Case {
        const char* name;
        int bits;
        // pixel makes the user's image out of the original picture, and expect makes the same
        // change to the palette the ROM should end up with.
        std::uint32_t (*pixel)(const Picture&, int x, int y, std::uint32_t fresh);
        void (*expect)(Picture&, std::uint32_t fresh);
    } cases[] = {
        {"one colour recoloured keeps its index", 24,
         [](const Picture& p, int x, int y, std::uint32_t f) {
             const std::uint8_t i = p.indices[static_cast<std::size_t>(y * 64 + x)];
             return i == 5 ? f : p.colours[i];
         },
         [](Picture& p, std::uint32_t f) { p.colours[5] = f; }},
        {"a new background colour, taken from the top-left pixel", 24,
         [](const Picture& p, int x, int y, std::uint32_t f) {
             const std::uint8_t i = p.indices[static_cast<std::size_t>(y * 64 + x)];
             return i == 0 ? f : p.colours[i];
         },
         [](Picture& p, std::uint32_t f) { p.colours[0] = f; }},
        {"transparent pixels of any colour are the background", 32,
         [](const Picture& p, int x, int y, std::uint32_t f) {
             const std::uint8_t i = p.indices[static_cast<std::size_t>(y * 64 + x)];
             // Half of the transparent pixels have the same red, green and blue as the new colour
             // 9. Only the alpha byte tells them apart, and the background colour in the ROM must
             // not change.
             return i == 0 ? (x % 2 == 0 ? f : 0x00123456u) : 0xFF000000u | (i == 9 ? f : p.colours[i]);
         },
         [](Picture& p, std::uint32_t f) { p.colours[9] = f; }},
        {"colours rounded to five bits", 24,
         [](const Picture& p, int x, int y, std::uint32_t f) {
             const std::uint8_t i = p.indices[static_cast<std::size_t>(y * 64 + x)];
             // Sets the three low bits of each channel, which five-bit colours drop: 0xF8 | 7 is
             // 0xFF, and both give 31.
             return (i == 3 ? f : p.colours[i]) | 0x070707u;
         },
         [](Picture& p, std::uint32_t f) { p.colours[3] = f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes("ruby.gba", before);
        const Picture shown = original;
        Picture expected = original;
        c.expect(expected, fresh);
        WriteFileBytes("recoloured.bmp",
                       HandBmp(64, 64, c.bits, {}, [&](int x, int y) { return c.pixel(shown, x, y, fresh); }));
        ASSERT_TRUE(Import(1, "25", "recoloured.bmp")) << Messages();
        ExpectHolds(before, 1, 25, expected);
        EXPECT_EQ(result.picOffset, OffsetAt(before, L::kMonsterPics + 8 * 25));  // the tiles stayed as they were
    }
}

TEST_F(ImportTest, PngExportAndImportRoundTrip) {
    const std::string before = ReadFileBytes("ruby.gba");
    Picture p = Export(1, 40, "pic.PNG");
    const std::string png = ReadFileBytes("pic.PNG");
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the fixed positions read
    // below exist.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png[24], 4);  // bit depth
    EXPECT_EQ(png[25], 3);  // indexed
    EXPECT_EQ(png[28], 0);  // not interlaced
    const std::size_t plte = png.find("PLTE");
    ASSERT_NE(plte, std::string::npos);
    // The four bytes before a chunk's name are its length, high byte first: 0x30 is 48, or 16
    // entries of three bytes. The explicit length 4 is needed because the literal begins with zero
    // bytes.
    EXPECT_EQ(png.substr(plte - 4, 4), std::string("\0\0\0\x30", 4));  // 16 entries
    EXPECT_EQ(window.previews.back(), "pic.PNG");

    Busy(p);
    WriteFileBytes("edited.png", PngOf(p));
    ASSERT_TRUE(Import(1, "40", "edited.png", window.boxes[Box::NewGfx])) << Messages();
    ExpectHolds(before, 1, 40, p);
}

TEST_F(ImportTest, DumpIntoPngFiles) {
    // Set before the first Ops() call, which builds the database from these records.
    records[0].monsterpiccount = 3;
    Ops();
    Select(1, "0");
    const auto dumped = Ops().DumpBank(DumpFormat::Png);
    EXPECT_TRUE(dumped.completed);
    EXPECT_EQ(dumped.exported, 3);
    for (const char* name : {"pics/pkmn-000.png", "pics/pkmn-001.png", "pics/pkmn-002.png"}) {
        EXPECT_EQ(ReadFileBytes(name).substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(testing::FileExists("pics/pkmn-000.bmp"));
    // Picture numbers in file names are hexadecimal with three digits, so 10 becomes 00A.
    EXPECT_EQ(DumpFileName("pics\\pkmn-", 10, ".png"), "pics\\pkmn-00A.png");
}

TEST_F(ImportTest, RefusalsLeaveTheRomAsItWas) {
    RomRecord noPalettes = BuiltInRecord();
    noPalettes.code = "NOPL";
    noPalettes.monsterpals = 0;
    // Has to happen before the first Export, when the database is built.
    records.push_back(noPalettes);
    Picture p = Export(1, 25);
    Picture simple = p, busy = p;
    Simplify(simple);
    Busy(busy);
    WriteFileBytes("simple.bmp", BmpOf(simple));
    WriteFileBytes("busy.bmp", BmpOf(busy));
    const std::string busySize = std::to_string(*Lz77StreamLength(Lz77Compress(TilesOf(busy))));
    WriteFileBytes("junk.bmp", "not a picture");
    WriteFileBytes("tall.bmp", HandBmp(64, 128, 4, {0, 0xFFFFFF}, [](int, int) { return 1u; }));
    WriteFileBytes("narrow.bmp", HandBmp(32, 64, 4, {0, 0xFFFFFF}, [](int, int) { return 1u; }));
    // The table has 17 entries, so 16 is the last valid index and fills the rest of the image; the
    // single 20 at (5, 3) is what the message has to name.
    WriteFileBytes("index20.bmp", HandBmp(64, 64, 8, std::vector<std::uint32_t>(17, 0),
                                          [](int x, int y) { return x == 5 && y == 3 ? 20u : 16u; }));
    // 22 colours of its own beside the background.
    WriteFileBytes("many.bmp", HandBmp(64, 64, 24, {}, [&p](int x, int y) {
                       // Red rises in steps of 8, so the 22 colours stay distinct after rounding
                       // to five bits. With the background they make the 23 of the message.
                       return y == 2 && x < 22 ? static_cast<std::uint32_t>((x + 1) * 8) << 16 | 0x0404F8u : p.colours[0];
                   }));
    SyntheticRom other = rom;
    other.SetGameCode("NOPL");
    other.WriteTo("nopl.gba");
    SyntheticRom full = ruby.rom;
    full.WriteTo("full.gba");
    SyntheticRom short_tail = ruby.rom;
    // The gap kept behind the last used byte takes up nearly all of these 40 bytes, so there is
    // free space but too little of it.
    short_tail.PadTo(short_tail.bytes().size() + 40);
    short_tail.WriteTo("short.gba");
    const std::int64_t free = FreeStart(ReadFileBytes("ruby.gba"));
    SyntheticRom spotted = rom;
    // A single zero byte 16 bytes into the range named in the GFX box; the whole length has to be
    // checked, not just its start.
    spotted.bytes()[static_cast<std::size_t>(free + 0x210)] = 0;
    spotted.WriteTo("spotted.gba");
    WriteFileBytes("locked.gba", ReadFileBytes("ruby.gba"));
    ::chmod("locked.gba", 0444);

    // Rounded down to a multiple of 4, which leaves 16 to 19 bytes. The offset is well formed and
    // inside the file but too close to its end for the picture.
    const auto nearEnd = static_cast<std::int32_t>((rom.bytes().size() - 16) & ~std::size_t{3});
    const std::string room = "is no place for the picture: give 1 to 8 hexadecimal digits, a multiple of 4, with room for the " +
                             busySize + " bytes of the compressed picture before the end of the ROM file.";
    // One wrong thing per case, with the exact message. Valid picture numbers are 0 to 439, so 440
    // is the first one too high. F8000000 and FFFFFFFC are multiples of 4 whose top bit is set,
    // negative if read as signed 32-bit numbers, and must be refused like any other offset past
    // the end.
    struct Case {
        const char* rom;
        const char* image;
        const char* file;
        std::string gfx;
        std::string message;
    } cases[] = {
        {"ruby.gba", "25", "missing.bmp", "", "The image file \"missing.bmp\" could not be read as a BMP or PNG picture."},
        {"ruby.gba", "25", "junk.bmp", "", "The image file \"junk.bmp\" could not be read as a BMP or PNG picture."},
        {"ruby.gba", "25", "tall.bmp", "", "The image \"tall.bmp\" is 64 \xc3\x97 128 pixels; the pictures of this bank are 64 \xc3\x97 64."},
        {"ruby.gba", "25", "narrow.bmp", "", "The image \"narrow.bmp\" is 32 \xc3\x97 64 pixels; the pictures of this bank are 64 \xc3\x97 64."},
        {"ruby.gba", "25", "index20.bmp", "",
         "The image \"index20.bmp\" uses colour index 20 at x 5, y 3, but its colour table has only 17 colours."},
        {"ruby.gba", "25", "many.bmp", "",
         "The image \"many.bmp\" has 23 colours; a picture holds 16, index 0 being its background."},
        {"ruby.gba", "abc", "busy.bmp", "", "The picture number \"abc\" is not a number."},
        {"ruby.gba", "440", "busy.bmp", "", "Picture number 440 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "-1", "busy.bmp", "", "Picture number -1 is not in this bank, which holds 440 pictures."},
        {"ruby.gba", "0.0625", "busy.bmp", "",
         "Picture number 0.0625 names no whole entry of the bank's pointer tables, so nothing can be imported there."},
        {"nopl.gba", "25", "busy.bmp", "",
         "Pictures cannot be imported into this bank: the database does not give it a picture table and a palette "
         "table in two separate places."},
        {"ruby.gba", "25", "busy.bmp", "12G4", "The offset \"12G4\" " + room},
        {"ruby.gba", "25", "busy.bmp", ToHex(static_cast<std::int32_t>(free + 2)), "The offset \"" + ToHex(static_cast<std::int32_t>(free + 2)) + "\" " + room},
        {"ruby.gba", "25", "busy.bmp", "0" + ToHex(static_cast<std::int32_t>(free)) + "0", "The offset \"0" + ToHex(static_cast<std::int32_t>(free)) + "0\" " + room},
        {"ruby.gba", "25", "busy.bmp", "1 0", "The offset \"1 0\" " + room},
        {"ruby.gba", "25", "busy.bmp", "F8000000", "The offset \"F8000000\" " + room},
        {"ruby.gba", "25", "busy.bmp", "FFFFFFFC", "The offset \"FFFFFFFC\" " + room},
        {"ruby.gba", "25", "busy.bmp", ToHex(nearEnd), "The offset \"" + ToHex(nearEnd) + "\" " + room},
        {"ruby.gba", "25", "busy.bmp", ToHex(ruby.monsters[3].picOffset),
         "The " + busySize + " bytes from offset " + ToHex(ruby.monsters[3].picOffset) +
             " are not all free (FF), so the compressed picture cannot go there."},
        {"spotted.gba", "25", "busy.bmp", ToHex(static_cast<std::int32_t>(free + 0x200)),
         "The " + busySize + " bytes from offset " + ToHex(static_cast<std::int32_t>(free + 0x200)) +
             " are not all free (FF), so the compressed picture cannot go there."},
        {"full.gba", "25", "busy.bmp", "",
         "The ROM file has no free space large enough for " + busySize +
             " bytes of new data at its end (after the last byte that is not FF). Nothing was changed."},
        {"short.gba", "25", "busy.bmp", "",
         "The ROM file has no free space large enough for " + busySize +
             " bytes of new data at its end (after the last byte that is not FF). Nothing was changed."},
        {"locked.gba", "25", "simple.bmp", "",
         "The ROM file \"locked.gba\" cannot be written, so the picture was not imported. Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rom) + " " + c.image + " " + c.file + " [" + c.gfx + "]");
        window.boxes[Box::Rom] = c.rom;
        const std::string before = ReadFileBytes(c.rom);
        const std::set<std::string> files = FilesIn(".");
        EXPECT_FALSE(Import(1, c.image, c.file, c.gfx));
        // Exactly one message: a refusal must neither stay silent nor go on to a second complaint.
        ASSERT_EQ(window.messages.size(), 1u) << Messages();
        EXPECT_EQ(window.messages[0].text, c.message);
        EXPECT_EQ(window.messages[0].style, MessageStyle::OkExclamation);
        EXPECT_EQ(window.messages[0].title, "Pelloran");
        EXPECT_TRUE(SameBytes(ReadFileBytes(c.rom), before));
        EXPECT_EQ(FilesIn("."), files);
    }
}

// A dumped bank with some pictures edited as an artist would: simpler ones
// (in place), busier ones (free space), a recolour, one saved as true colour,
// one left as it was, and the extension in upper case for one.
class BankImportTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // Comes before the first Ops() call, so the database knows a bank of 24 pictures, numbers
        // 0 to 23.
        records[0].monsterpiccount = 24;
        Select(1, "0");
        ASSERT_TRUE(Ops().DumpBank(DumpFormat::Png).completed);
        // Replaces one dumped file by an edited one. The dumped PNG has to be removed first,
        // because two files for one picture make the whole bank import fail.
        const auto edit = [&](int n, const std::function<std::string(Picture&)>& how, const std::string& name) {
            Picture p = Export(1, n, "edit.bmp");
            std::filesystem::remove(DumpFileName("pics/pkmn-", n, ".png"));
            WriteFileBytes(name, how(p));
        };
        edit(2, [](Picture& p) { Simplify(p); return PngOf(p); }, "pics/pkmn-002.png");
        edit(3, [&](Picture& p) {
            Busy(p);
            busySize = std::to_string(*Lz77StreamLength(Lz77Compress(TilesOf(p))));
            return BmpOf(p);
        }, "pics/pkmn-003.BMP");
        edit(10, [](Picture& p) { Busy(p); return PngOf(p); }, "pics/pkmn-00A.png");
        edit(11, [](Picture& p) { p.colours[4] = 0x10E0A8; return PngOf(p); }, "pics/pkmn-00B.png");
        edit(17, [](Picture& p) {
            p.colours[6] = 0x2040F8;
            // Puts colour 6 on at least one pixel. A true-colour file has no table, so a
            // recoloured entry that no pixel uses would not reach the importer.
            p.At(30, 30) = 6;
            return HandBmp(64, 64, 32, {}, [&](int x, int y) { return p.At(x, y) == 0 ? 0u : 0xFF000000u | p.colours[p.At(x, y)]; });
        }, "pics/pkmn-011.bmp");
        // Names a dump never writes, which stay out of it.
        WriteFileBytes("pics/pkmn-0003.png", "junk");
        // Lower case does not count as a dump's name: the digits have to be upper case, as in 00A.
        WriteFileBytes("pics/pkmn-01a.png", "junk");
        WriteFileBytes("pics/pkmn-018.png", "junk");  // past the bank's 24 pictures
        WriteFileBytes("pics/trainer-000.png", "junk");
        window.messages.clear();
        window.events.clear();
        // Taken after dumping and editing, as the state to which the tests return before they
        // import the bank.
        original = ReadFileBytes("ruby.gba");
    }
    std::string original;
    std::string busySize;  // of picture 3's compressed tiles
};

// Builds the reference result with single imports in rising number order, then restores the ROM
// and imports the folder at once. Order matters, because each picture that moves to free space
// decides where the next one can start.
TEST_F(BankImportTest, SameRomAsImportingEachFileInTurn) {
    // One by one, as import would do them.
    std::vector<BankImportResult::Picture> changed;
    std::int32_t files = 0;
    for (std::int32_t n = 0; n < 24; ++n) {
        std::string file;
        for (const char* ext : {".png", ".bmp", ".BMP"}) {
            if (testing::FileExists(DumpFileName("pics/pkmn-", n, ext))) file = DumpFileName("pics/pkmn-", n, ext);
        }
        if (file.empty()) continue;
        ++files;
        ASSERT_TRUE(Import(1, std::to_string(n), file)) << file << Messages();
        if (!result.unchanged) changed.push_back({n, result.picOffset, result.palOffset});
    }
    const std::string oneByOne = ReadFileBytes("ruby.gba");
    // Pictures 2, 3, 10, 11 and 17 were edited, so changed[1] is picture 3, one of the busy ones.
    ASSERT_EQ(changed.size(), 5u);
    EXPECT_NE(changed[1].picOffset, ruby.monsters[3].picOffset);  // into free space

    WriteFileBytes("ruby.gba", original);
    window.messages.clear();
    BankImportResult bank;
    ASSERT_TRUE(Ops().ImportBank("pics", &bank)) << Messages();
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), oneByOne));
    EXPECT_EQ(bank.filesRead, files);
    ASSERT_EQ(bank.changed.size(), changed.size());
    for (std::size_t k = 0; k < changed.size(); ++k) {
        EXPECT_EQ(bank.changed[k].number, changed[k].number);
        EXPECT_EQ(bank.changed[k].picOffset, changed[k].picOffset);
        EXPECT_EQ(bank.changed[k].palOffset, changed[k].palOffset);
    }
    std::int64_t differ = 0;
    // Adds 1 for each differing byte. The bank import has to count the net difference from the
    // original file.
    for (std::size_t i = 0; i < original.size(); ++i) differ += original[i] != oneByOne[i];
    EXPECT_EQ(bank.changedBytes, differ);
    EXPECT_FALSE(bank.unchanged);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].style, MessageStyle::YesNo);
    EXPECT_EQ(window.messages[0].text,
              "Every picture file of this bank in the folder \"pics\" will be put into the ROM. Are you sure you want to do this?");
    EXPECT_EQ(window.messages[0].title, "Vellik says...");

    // Again: everything is there already, even for a read-only ROM.
    ::chmod("ruby.gba", 0444);
    // Uses the filled result object again on purpose: the call has to reset changed and set
    // unchanged itself.
    ASSERT_TRUE(Ops().ImportBank("pics", &bank)) << Messages();
    EXPECT_TRUE(bank.unchanged);
    EXPECT_TRUE(bank.changed.empty());
    EXPECT_EQ(bank.filesRead, files);
    EXPECT_TRUE(SameBytes(ReadFileBytes("ruby.gba"), oneByOne));
}

TEST_F(BankImportTest, AnyRefusalLeavesTheRomAsItWas) {
    SyntheticRom full = ruby.rom;  // no free space for the busier pictures
    full.WriteTo("full.gba");
    // arrange sets up the trouble just before the import. In the full.gba case picture 2 would
    // still fit in its old place when picture 3 fails, so the check for an unchanged ROM shows
    // that nothing is written until all files are accepted.
    struct Case {
        const char* name;
        const char* rom;
        std::function<void()> arrange;
        std::string folder;
        bool answer;
        std::vector<std::string> messages;
    } cases[] = {
        {"a file that is no picture", "ruby.gba", [] { WriteFileBytes("pics/pkmn-014.png", "junk"); }, "pics", true,
         {"The file \"pics/pkmn-014.png\" could not be imported, so nothing was imported and the ROM was left as it "
          "was:\r\nThe image file \"pics/pkmn-014.png\" could not be read as a BMP or PNG picture."}},
        {"no room for a busier picture", "full.gba", [] {}, "pics", true,
         {"The file \"pics/pkmn-003.BMP\" could not be imported, so nothing was imported and the ROM was left as it "
          "was:\r\nThe ROM file has no free space large enough for " + busySize + " bytes of new data at its end (after the last byte that is not FF). Nothing was changed."}},
        {"two files for one picture", "ruby.gba", [] { WriteFileBytes("pics/pkmn-00A.bmp", "x"); }, "pics", true,
         {"Picture 10 has two files, \"pics/pkmn-00A.bmp\" and \"pics/pkmn-00A.png\"; keep only one of them. Nothing "
          "was imported."}},
        {"no such folder", "ruby.gba", [] {}, "nowhere", true,
         {"The folder \"nowhere\" could not be read. Nothing was imported."}},
        {"answered No", "ruby.gba", [] {}, "pics", false, {}},
        {"read-only ROM", "locked.gba", [] {}, "pics", true,
         {"The ROM file \"locked.gba\" cannot be written, so the picture was not imported. Nothing was changed."}},
    };
    WriteFileBytes("locked.gba", original);
    ::chmod("locked.gba", 0444);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        window.boxes[Box::Rom] = c.rom;
        window.answerYes = c.answer;
        window.messages.clear();
        const std::string before = ReadFileBytes(c.rom);
        const std::set<std::string> files = FilesIn(".");
        EXPECT_FALSE(Ops().ImportBank(c.folder));
        std::vector<std::string> shown = window.MessageTexts();
        ASSERT_FALSE(shown.empty());
        // The question comes first even when the folder does not exist. After the answer No
        // nothing else may be shown.
        shown.erase(shown.begin());  // the question
        EXPECT_EQ(shown, c.messages);
        EXPECT_TRUE(SameBytes(ReadFileBytes(c.rom), before));
        EXPECT_EQ(FilesIn("."), files);
        // Removes the files a case may have added, so that they do not disturb the next one.
        // Removing a file that is not there is no error.
        std::filesystem::remove("pics/pkmn-014.png");
        std::filesystem::remove("pics/pkmn-00A.bmp");
    }
}

TEST_F(ImportTest, SymbolicLinkTargetIsReplacedWithItsModeAndOwner) {
    ::mkdir("real", 0755);
    rom.WriteTo("real/ruby.gba");
    ::chmod("real/ruby.gba", 0640);
    // Only root may give a file to another user, so the ownership part is left out for other
    // users.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("real/ruby.gba", 1234, 5678), 0);
    }
    // A relative target is resolved from the folder of the link, which here is the working
    // directory.
    ASSERT_EQ(::symlink("real/ruby.gba", "link.gba"), 0);
    window.boxes[Box::Rom] = "link.gba";
    Picture p = Export(1, 25);
    Busy(p);
    WriteFileBytes("edited.bmp", BmpOf(p));
    const std::set<std::string> here = FilesIn("."), there = FilesIn("real");

    ASSERT_TRUE(Import(1, "25", "edited.bmp")) << Messages();
    EXPECT_GT(result.changedBytes, 0);
    struct stat link {}, target {};
    // lstat looks at the link itself, where stat would follow it. A link replaced by a regular
    // file would fail the next check.
    ASSERT_EQ(::lstat("link.gba", &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(::stat("real/ruby.gba", &target), 0);
    // The mask drops the file type and keeps the permission bits together with set-user, set-group
    // and sticky.
    EXPECT_EQ(target.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(target.st_uid, 1234u);
        EXPECT_EQ(target.st_gid, 5678u);
    }
    EXPECT_NE(ReadFileBytes("real/ruby.gba"), AsText(rom.bytes()));
    // The history goes beside the ROM itself, not beside the link.
    std::set<std::string> thereWithHistory = there;
    thereWithHistory.insert(".ruby.gba.history");
    EXPECT_EQ(FilesIn("."), here);
    EXPECT_EQ(FilesIn("real"), thereWithHistory);
    // Reads through the link once more, which shows that it still leads to the file with the new
    // picture.
    Export(1, 25, "again.bmp");
    EXPECT_EQ(ReadFileBytes("again.bmp"), BmpOf(p));
}

}  // namespace
}  // namespace pelloran
