/*
 * Builds ROM images in memory and works out separately what should be read from them. Pictures and
 * palettes come from seeds and are appended at the end of the image; their table entries then get
 * the file offset plus 0x08000000, where the GBA maps the cartridge. Writes past the end grow the
 * image, so the space of a table has to exist before data is appended, or the data would land
 * where entries still have to go.
 */
#include "tests/support/synthetic_rom.h"

#include <fstream>
#include <stdexcept>

#include "codec/lz77.h"
#include "common/file_system.h"

namespace pelloran::testing {
namespace {

// A small deterministic generator, so fixtures are the same on every machine.
struct Random {
    std::uint32_t state;
    // The added constant keeps seed 0 from giving state 0, which the shifts and xors below could
    // never leave.
    explicit Random(std::uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1; n must be above 0.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

}  // namespace

// The height must be a multiple of 8: tiles are stored whole, so a partly used tile row would be
// written past the 32 * height bytes.
std::vector<std::uint8_t> MakeSpriteTiles(int height, std::uint32_t seed) {
    Random random(seed);
    // Pixel colours, top row first, then packed into tiles.
    std::vector<int> pixels(static_cast<std::size_t>(64 * height), 0);
    const int cx = 20 + random.Below(24);
    const int cy = height / 2 - 8 + random.Below(16);
    const int rx = 10 + random.Below(14);
    // For a height of 64 the centre row lies in 24 to 39 and this radius in 16 to 28. A shape may
    // reach past the left or right edge, where it is simply cut off.
    const int ry = height / 4 + random.Below(height / 5 + 1);
    // Gives 2 to 7, so the body's three shades stay within 2 to 9, clear of background 0 and
    // outline 1.
    const int fill = 2 + random.Below(6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = static_cast<double>(x - cx) / rx;
            const double dy = static_cast<double>(y - cy) / ry;
            const double d = dx * dx + dy * dy;
            int c = 0;
            if (d < 0.8) c = fill + ((x / 6 + y / 5) % 3);  // shaded body
            else if (d < 1.0) c = 1;                      // outline
            // Only pixels of the shape draw a number here, about one in 16 of them turning into a
            // colour from 8 to 15; the background stays 0.
            if (c != 0 && random.Below(16) == 0) c = 8 + random.Below(8);  // a few details
            pixels[static_cast<std::size_t>(y * 64 + x)] = c;
        }
    }
    std::vector<std::uint8_t> tiles(static_cast<std::size_t>(32 * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 64; x += 2) {
            // A row of eight tiles takes 256 bytes, a tile 32, a line within it 4, and a byte
            // holds two pixels. Pixel (10, 9) is thus in byte 256 + 32 + 4 + 1 = 293.
            const std::size_t index = static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            // The left pixel goes into the low four bits.
            tiles[index] = static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * 64 + x)] |
                                                     pixels[static_cast<std::size_t>(y * 64 + x + 1)] << 4);
        }
    }
    return tiles;
}

std::vector<std::uint8_t> MakePalette(std::uint32_t seed) {
    // The offset keeps a palette from drawing the same numbers as the picture made from the same
    // seed.
    Random random(seed + 0x5000);
    std::vector<std::uint8_t> palette;
    for (int k = 0; k < 16; ++k) {
        const std::uint32_t colour = random.Next() & 0x7FFF;
        palette.push_back(static_cast<std::uint8_t>(colour));
        palette.push_back(static_cast<std::uint8_t>(colour >> 8));
    }
    return palette;
}

std::vector<std::uint8_t> ExpectedBmp(std::span<const std::uint8_t> tiles, std::span<const std::uint8_t> palette,
                                      int height) {
    std::vector<std::uint8_t> out = {'B', 'M'};
    // The pixels start at 118: 14 bytes of file header, 40 of info header and 16 colours of 4
    // bytes. A row of 64 pixels takes 32 bytes and needs no padding, so a height of 64 gives 118 +
    // 2048 = 2166 bytes.
    PutLe32(out, static_cast<std::uint32_t>(118 + 32 * height));
    PutLe32(out, 0);
    PutLe32(out, 118);
    PutLe32(out, 40);
    PutLe32(out, 64);
    // A positive height means that the bottom row is stored first, hence the downward loop at the
    // end.
    PutLe32(out, static_cast<std::uint32_t>(height));
    out.push_back(1); out.push_back(0);
    out.push_back(4); out.push_back(0);
    PutLe32(out, 0);
    PutLe32(out, static_cast<std::uint32_t>(32 * height));
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 16);
    PutLe32(out, 16);
    for (int k = 0; k < 16; ++k) {
        // The GBA keeps red in the lowest five bits and a BMP wants blue first, so the top five go
        // out first. Times 8, the brightest value 31 becomes 248, not 255.
        const unsigned c = palette[static_cast<std::size_t>(2 * k)] | palette[static_cast<std::size_t>(2 * k + 1)] << 8;
        out.push_back(static_cast<std::uint8_t>(((c >> 10) & 31) * 8));
        out.push_back(static_cast<std::uint8_t>(((c >> 5) & 31) * 8));
        out.push_back(static_cast<std::uint8_t>((c & 31) * 8));
        out.push_back(0);
    }
    const auto pixel = [&](int x, int y) {
        const std::uint8_t b = tiles[static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2)];
        return x % 2 == 0 ? b & 0xF : b >> 4;
    };
    for (int y = height - 1; y >= 0; --y) {
        // A BMP has the left pixel in the high four bits, the reverse of a tile: tile byte 0x21 is
        // written as 0x12.
        for (int x = 0; x < 64; x += 2) out.push_back(static_cast<std::uint8_t>(pixel(x, y) << 4 | pixel(x + 1, y)));
    }
    return out;
}

SyntheticRom::SyntheticRom(std::size_t size, std::string_view gameCode) : bytes_(size, 0) {
    SetGameCode(gameCode);
}

// Only ever grows the image. Growing may move the bytes, so pointers and iterators into bytes()
// must not be kept across a write.
void SyntheticRom::Reserve(std::size_t end) {
    if (bytes_.size() < end) bytes_.resize(end, 0);
}

void SyntheticRom::SetGameCode(std::string_view code) {
    Reserve(0xB0);
    // A shorter code is filled up with zeros, and characters after the fourth are ignored.
    for (std::size_t k = 0; k < 4; ++k) bytes_[0xAC + k] = k < code.size() ? static_cast<std::uint8_t>(code[k]) : 0;
}

void SyntheticRom::SetEntry(std::int32_t table, std::int64_t n, std::uint32_t address) {
    const auto at = static_cast<std::size_t>(table + 8 * n);
    Reserve(at + 8);
    for (int k = 0; k < 4; ++k) bytes_[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(address >> (8 * k));
}

// Unlike the setters, this doesn't grow the image: an entry past the end makes at() throw
// std::out_of_range.
std::uint32_t SyntheticRom::Entry(std::int32_t table, std::int64_t n) const {
    const auto at = static_cast<std::size_t>(table + 8 * n);
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more
    // shifted by 24 doesn't fit an int.
    return static_cast<std::uint32_t>(bytes_.at(at) | bytes_.at(at + 1) << 8 | bytes_.at(at + 2) << 16) |
           static_cast<std::uint32_t>(bytes_.at(at + 3)) << 24;
}

void SyntheticRom::SetEntryFields(std::int32_t table, std::int64_t n, std::uint16_t first, std::uint16_t second) {
    const auto at = static_cast<std::size_t>(table + 8 * n);
    Reserve(at + 8);
    bytes_[at + 4] = static_cast<std::uint8_t>(first);
    bytes_[at + 5] = static_cast<std::uint8_t>(first >> 8);
    bytes_[at + 6] = static_cast<std::uint8_t>(second);
    bytes_[at + 7] = static_cast<std::uint8_t>(second >> 8);
}

void SyntheticRom::SetWord(std::int64_t at, std::uint32_t value) {
    const auto position = static_cast<std::size_t>(at);
    Reserve(position + 4);
    for (std::size_t k = 0; k < 4; ++k) bytes_[position + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// The entries are copied out first, because Append grows the very vector they come from. They must
// lie inside the image; the old table and the words pointing at it stay unchanged.
std::int32_t SyntheticRom::CopyTable(std::int32_t table, int count, int room) {
    const auto from = static_cast<std::size_t>(table);
    std::vector<std::uint8_t> entries(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                                      bytes_.begin() + static_cast<std::ptrdiff_t>(from + 8 * static_cast<std::size_t>(count)));
    entries.resize(entries.size() + 8 * static_cast<std::size_t>(room), 0);
    return Append(entries);
}

std::int32_t SyntheticRom::Append(std::span<const std::uint8_t> data) {
    // Rounds up to a multiple of 4: 0x1001 becomes 0x1004, while 0x1000 stays.
    const std::size_t at = (bytes_.size() + 3) & ~std::size_t{3};
    Reserve(at);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    // This is a file offset; a table entry needs 0x08000000 added to it.
    return static_cast<std::int32_t>(at);
}

void SyntheticRom::PadTo(std::size_t size, std::uint8_t fill) {
    // Append works from the end of the vector, so data added later lands behind this filling.
    if (bytes_.size() < size) bytes_.resize(size, fill);
}

std::vector<PictureData> SyntheticRom::AddBank(std::int32_t gfxTable, std::int32_t palTable, int count, int height,
                                               std::uint32_t firstSeed, int palTagBase, int first) {
    // Both tables get their full length before the first Append. With tables at 0x1000 and 0x1100
    // and four entries, data can start at 0x1120 at the earliest.
    Reserve(static_cast<std::size_t>(std::max(gfxTable, palTable)) + 8 * static_cast<std::size_t>(first + count));
    std::vector<PictureData> pictures;
    for (int i = first; i < first + count; ++i) {
        PictureData p;
        // Seeds count from the first entry filled, so the same firstSeed gives the same pictures
        // wherever in the table they go; the returned list starts at that entry too.
        p.tiles = MakeSpriteTiles(height, firstSeed + static_cast<std::uint32_t>(i - first));
        p.palette = MakePalette(firstSeed + static_cast<std::uint32_t>(i - first));
        p.picOffset = Append(Lz77Compress(p.tiles));
        p.palOffset = Append(Lz77Compress(p.palette));
        SetEntry(gfxTable, i, static_cast<std::uint32_t>(p.picOffset) + 0x08000000u);
        SetEntry(palTable, i, static_cast<std::uint32_t>(p.palOffset) + 0x08000000u);
        // The size is that of the unpacked tiles, 2048 for 64 rows, not of the compressed data.
        SetEntryFields(gfxTable, i, static_cast<std::uint16_t>(p.tiles.size()), static_cast<std::uint16_t>(i));
        SetEntryFields(palTable, i, static_cast<std::uint16_t>(i + palTagBase), 0);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

std::vector<PictureData> SyntheticRom::AddUncompressedBank(std::int32_t gfxTable, std::int32_t palTable,
                                                           std::span<const int> heights, std::uint32_t firstSeed) {
    const int count = static_cast<int>(heights.size());
    Reserve(static_cast<std::size_t>(std::max(gfxTable, palTable)) + 8 * static_cast<std::size_t>(count));
    std::vector<PictureData> pictures;
    for (int i = 0; i < count; ++i) {
        PictureData p;
        p.tiles = MakeSpriteTiles(heights[static_cast<std::size_t>(i)], firstSeed + static_cast<std::uint32_t>(i));
        p.palette = MakePalette(firstSeed + static_cast<std::uint32_t>(i));
        // Only the tiles go in raw; the palettes are still compressed.
        p.picOffset = Append(p.tiles);
        p.palOffset = Append(Lz77Compress(p.palette));
        SetEntry(gfxTable, i, static_cast<std::uint32_t>(p.picOffset) + 0x08000000u);
        SetEntry(palTable, i, static_cast<std::uint32_t>(p.palOffset) + 0x08000000u);
        SetEntryFields(gfxTable, i, static_cast<std::uint16_t>(p.tiles.size()), static_cast<std::uint16_t>(i));
        SetEntryFields(palTable, i, static_cast<std::uint16_t>(i), 0);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

void SyntheticRom::WriteTo(const std::string& path) const {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

const RubyUsRom& BuiltRubyUsRom() {
    // Built on the first call and shared by later ones, so a test that changes the ROM has to work
    // on a copy.
    static const RubyUsRom built = [] {
        // Starting at kDataStart puts the tables inside the image from the outset and the first
        // picture right behind them.
        RubyUsRom r{SyntheticRom(RubyUsLayout::kDataStart, "AXVE"), {}, {}, {}, {}};
        using L = RubyUsLayout;
        r.trainers = r.rom.AddBank(L::kTrainerPics, L::kTrainerPals, L::kTrainerCount, 64, 0);
        r.monsters = r.rom.AddBank(L::kMonsterPics, L::kMonsterPals, L::kMonsterCount, 64, 1000);
        r.trainerBacks = r.rom.AddBank(L::kTrainerBackPics, L::kTrainerBackPals, L::kTrainerBackCount, 256, 2000);
        // The back pictures are paired with the shiny palette table, so the palettes in
        // monsterBacks are the shiny ones, tagged from 500; the normal ones are in monsters.
        r.monsterBacks = r.rom.AddBank(L::kMonsterBackPics, L::kMonsterShinyPals, L::kMonsterCount, 64, 3000, 500);
        const std::pair<std::int32_t, std::int32_t> words[] = {
            {L::kMonsterPicsRef, L::kMonsterPics},   {L::kMonsterPicsRef + 0x40, L::kMonsterPics},
            {L::kMonsterPicsRef + 0x80, L::kMonsterPics}, {L::kMonsterBackPicsRef, L::kMonsterBackPics},
            {L::kMonsterPalsRef, L::kMonsterPals},   {L::kMonsterShinyPalsRef, L::kMonsterShinyPals},
            {L::kTrainerPicsRef, L::kTrainerPics},   {L::kTrainerPalsRef, L::kTrainerPals},
            {L::kTrainerBackPicsRef, L::kTrainerBackPics}, {L::kTrainerBackPalsRef, L::kTrainerBackPals},
        };
        // The word at 0xD324, for example, becomes 0x081E8354.
        for (const auto& [at, table] : words) r.rom.SetWord(at, static_cast<std::uint32_t>(table) + 0x08000000u);
        return r;
    }();
    return built;
}

// Gives one byte per pixel and needs 32 * height bytes of tiles, with the height a multiple of 8.
std::vector<std::uint8_t> TileIndices(std::span<const std::uint8_t> tiles, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(64 * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t b =
                tiles[static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2)];
            out[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(x % 2 ? b >> 4 : b & 0x0F);
        }
    }
    return out;
}

std::array<std::uint16_t, 16> PaletteColours(std::span<const std::uint8_t> bytes) {
    std::array<std::uint16_t, 16> c{};
    for (std::size_t k = 0; k < 16; ++k) {
        // The low byte comes first: 0x1F, 0x80 gives 0x801F, and the mask leaves 0x001F. The 32
        // bytes must be there, as the length isn't checked.
        c[k] = static_cast<std::uint16_t>((bytes[2 * k] | bytes[2 * k + 1] << 8) & 0x7FFF);
    }
    return c;
}

}  // namespace pelloran::testing
