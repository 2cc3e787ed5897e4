#pragma once
// Synthetic ROM files for tests and benchmarks: a game code at 0xAC, pointer
// tables where a test wants them, and compressed pictures and palettes after
// them. No real game data is ever needed.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/bitmap.h"

namespace pelloran::testing {

// 4-bpp tile data of a sprite-like picture, 64 pixels wide and height tall
// (32 * height bytes): a filled shape with an outline on a background of
// colour 0, different for every seed.
std::vector<std::uint8_t> MakeSpriteTiles(int height, std::uint32_t seed);

// 16 GBA colours (32 bytes, little-endian, bit 15 clear), different for every seed.
std::vector<std::uint8_t> MakePalette(std::uint32_t seed);

// The BMP file the program should write for these tiles and palette,
// computed pixel by pixel without the program's own conversion code.
std::vector<std::uint8_t> ExpectedBmp(std::span<const std::uint8_t> tiles,
                                      std::span<const std::uint8_t> palette, int height);

// The colour indices, top row first, of a 64-pixel-wide picture of 4-bit
// tiles laid out as the games keep them, read tile by tile.
std::vector<std::uint8_t> TileIndices(std::span<const std::uint8_t> tiles, int height);
// The 16 colours of 32 palette bytes, without the unused top bit.
std::array<std::uint16_t, 16> PaletteColours(std::span<const std::uint8_t> bytes);

struct PictureData {
    std::vector<std::uint8_t> tiles;
    std::vector<std::uint8_t> palette;
    std::int32_t picOffset = 0;
    std::int32_t palOffset = 0;
};

class SyntheticRom {
public:
    explicit SyntheticRom(std::size_t size = 0x1000, std::string_view gameCode = "AXVE");

    void SetGameCode(std::string_view code);  // the bytes at 0xAC (up to 4)

    // Stores a raw 32-bit value as the first 4 bytes of entry n of a table.
    void SetEntry(std::int32_t table, std::int64_t n, std::uint32_t address);
    std::uint32_t Entry(std::int32_t table, std::int64_t n) const;
    // The other 4 bytes of entry n: two 16-bit values (a picture's size and
    // tag; a palette's tag and 0).
    void SetEntryFields(std::int32_t table, std::int64_t n, std::uint16_t first, std::uint16_t second);
    // A 32-bit little-endian word anywhere, as the game's code keeps a table's address.
    void SetWord(std::int64_t at, std::uint32_t value);
    // Copies count entries of a table to the end of the ROM, with room for
    // more entries (zero) after them; returns the new table.
    std::int32_t CopyTable(std::int32_t table, int count, int room = 0);

    // Appends bytes at the next 4-byte boundary and returns their file offset.
    std::int32_t Append(std::span<const std::uint8_t> data);

    // Grows the ROM to size bytes with fill, as an expanded ROM's free tail
    // of 0xFF; a ROM as long or longer stays as it is.
    void PadTo(std::size_t size, std::uint8_t fill = 0xFF);

    // Fills entries first..first+count-1 of two tables with freshly
    // compressed pictures (64 x height) and palettes, made from seeds
    // firstSeed, firstSeed + 1, ..., with the entries shaped as the games
    // keep them (palette tags from palTagBase on). Returns what each entry
    // points at.
    std::vector<PictureData> AddBank(std::int32_t gfxTable, std::int32_t palTable, int count, int height,
                                     std::uint32_t firstSeed, int palTagBase = 0, int first = 0);

    // The same for a bank that keeps its pictures as plain tiles, as Emerald,
    // Fire Red and Leaf Green keep their trainer backs: picture n is
    // heights[n] rows of uncompressed tiles, its entry {address, size, n}.
    std::vector<PictureData> AddUncompressedBank(std::int32_t gfxTable, std::int32_t palTable,
                                                 std::span<const int> heights, std::uint32_t firstSeed);

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void WriteTo(const std::string& path) const;

private:
    void Reserve(std::size_t end);
    std::vector<std::uint8_t> bytes_;
};

// The tables of the built-in Ruby (US) record.
struct RubyUsLayout {
    static constexpr std::int32_t kTrainerPics = 0x1EC53C;
    static constexpr std::int32_t kTrainerPals = 0x1EC7D4;
    static constexpr int kTrainerCount = 83;
    static constexpr std::int32_t kMonsterPics = 0x1E8354;
    static constexpr std::int32_t kMonsterPals = 0x1EA5B4;
    static constexpr std::int32_t kMonsterShinyPals = 0x1EB374;
    static constexpr std::int32_t kMonsterBackPics = 0x1E97F4;
    static constexpr int kMonsterCount = 440;
    static constexpr std::int32_t kTrainerBackPics = 0x1ECAE4;
    static constexpr std::int32_t kTrainerBackPals = 0x1ECAFC;
    static constexpr int kTrainerBackCount = 3;
    static constexpr std::int32_t kDataStart = 0x1ED000;
    // The words of the game's code that hold the tables' addresses.
    static constexpr std::int32_t kMonsterPicsRef = 0xD324;
    static constexpr std::int32_t kMonsterBackPicsRef = 0xD3D8;
    static constexpr std::int32_t kMonsterPalsRef = 0x40954;
    static constexpr std::int32_t kMonsterShinyPalsRef = 0x4098C;
    static constexpr std::int32_t kTrainerPicsRef = 0x31ADC;
    static constexpr std::int32_t kTrainerPalsRef = 0x31AF0;
    static constexpr std::int32_t kTrainerBackPicsRef = 0x31B60;
    static constexpr std::int32_t kTrainerBackPalsRef = 0x30E14;
};

// A ROM laid out like Ruby (US): game code "AXVE", all four banks filled,
// and the words that point at the tables (the front picture table from two
// more words, as the game loads it from more places than the back one).
// Banks get picture seeds from 0 (trainers), 1000 (Pokemon), 2000 (trainer
// backs) and 3000 (Pokemon backs). Built once and copied.
struct RubyUsRom {
    SyntheticRom rom;
    std::vector<PictureData> trainers, monsters, trainerBacks, monsterBacks;
};
const RubyUsRom& BuiltRubyUsRom();

}  // namespace pelloran::testing
