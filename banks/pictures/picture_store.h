#pragma once
// Reading a bank's pictures out of a ROM and putting edited ones back: the
// one place that knows how a bank keeps them (LZ77-compressed, or as plain
// tiles; see PictureStorage). The export, the dump, the bank browser, the
// sheet and the import all go through ReadPicture and WritePicture, so none
// of them asks which bank or which game it works on.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/rom/rom_access.h"
#include "banks/tables/table_follow.h"
#include "codec/bitmap.h"
#include "common/strings.h"
#include "romdb/rom_database.h"

namespace pelloran {

inline constexpr std::size_t kTileBufferSize = 32768;
inline constexpr std::size_t kPixelBufferSize = 32768;
inline constexpr std::size_t kReadBufferSize = 65536;
inline constexpr std::size_t kPaletteBufferSize = 65536;
inline constexpr std::uint32_t kBlockSize = 0x4000;

// Why a picture cannot be shown or put back: the text of its message; empty
// when there is no reason.
using Refusal = std::optional<std::string>;

// Fills destination with the ROM's bytes from offset on; bytes past the end
// of the file read as zero, as the block reader hands them out.
using BlockReader = std::function<void(std::int32_t offset, std::span<std::uint8_t> destination)>;
// Such readers of an open ROM file and of a ROM held in memory.
BlockReader FileBlocks(const RomFile& file);
BlockReader MemoryBlocks(std::span<const std::uint8_t> rom);

// Entry n of a table, from a file or from memory alike.
EntryRead ReadTableEntry(const RomBytes& rom, std::int32_t table, double n, std::int32_t entrySize = 8);

// Where a picture's colours are: the entry that points at them (offset 0 for
// a bank of two fixed colours) and, for a shared palette, its number; the
// refusal when the entry points nowhere or names no palette there is.
struct PaletteEntry {
    EntryRead entry;
    int number = -1;
    std::optional<std::string> refusal;
};

// The colours of a bank without palettes: white ground, black print.
BmpPaletteEntries TwoColourPalette();

// The file an export writes of a picture read by ReadPicture (size bytes of
// tiles, height rows): a BMP, or with png an indexed PNG, of the bank's width
// and depth. pixelBuffer is the bottom-up rows of the 64-pixel banks, which
// the window keeps.
struct PictureTiles;
std::vector<std::uint8_t> EncodePicture(const BankTables& tables, std::span<const std::uint8_t> tiles,
                                        const PictureTiles& picture, const BmpPaletteEntries& palette, bool png,
                                        std::span<std::uint8_t> pixelBuffer);

// What an import did, for a caller that shows more than success or failure.
struct ImportResult {
    std::int32_t picOffset = 0;  // the two entries afterwards
    std::int32_t palOffset = 0;
    bool unchanged = false;         // the ROM held this picture and palette already
    std::int64_t changedBytes = 0;  // ROM bytes whose value changed
    // A palette by tag that the import replaced: its tag and how many
    // pictures of the bank have that tag (-1: none replaced).
    std::int32_t paletteTag = -1;
    std::int32_t paletteSharedBy = 0;
};

// The ROM in memory while imports work on it; its file is replaced once
// they are all done.
struct ImportRom {
    const RomRecord* record = nullptr;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> entryPositions;  // every entry an import must not leave dangling, in order
    std::int64_t lastUsed = -1;                // the last byte that is not 0xFF, -1 for none
    // Where each of those entries points now (-1: at no place in the ROM),
    // worked out at the first import and kept up to date by the writes.
    std::vector<std::int64_t> entryTargets;
    // Data this change put in free space because other entries still used
    // its old place: an entry of that place that gets the same bytes later
    // in the change points there too, and when the last of them does, the
    // bytes go back into the old place (as if all had been imported at once).
    struct WrittenApart {
        std::int64_t from;  // the old place
        std::int64_t to;    // where the new bytes went
        std::vector<std::uint8_t> bytes;
    };
    std::vector<WrittenApart> apart;
};

// The tiles of one picture as ReadPicture found them.
struct PictureTiles {
    bool read = false;        // the tiles are in the buffer (perhaps with a refusal: too large)
    std::int32_t size = 0;    // bytes of tiles: the decompressed length, or the entry's size
    std::int16_t height = 0;  // rows the picture is shown with
    std::int16_t width = 0;   // columns the picture is shown with
    // Frames side by side (pictures listed by a graphics info): their count
    // and width; the tiles are then those of the whole strip.
    std::int32_t frames = 0;
    std::int16_t frameWidth = 0;
    Refusal refusal;
};

// A picture to put back: its tiles and 32 palette bytes, and whether each
// equals what the ROM holds already; for a bank of shared palettes, the
// palette it is to use when that is another than its own.
struct PictureEdit {
    std::span<const std::uint8_t> tiles;
    bool tilesKept = true;
    std::span<const std::uint8_t> palette;
    bool paletteKept = true;
    std::optional<std::uint8_t> paletteNumber;
};

// Compressed streams by the data they hold: the compressor's output depends
// on the data alone, so a stream made once (on another thread) serves again.
class StreamCache {
public:
    // The stream of data, when one was kept; null otherwise.
    const std::vector<std::uint8_t>* Find(std::span<const std::uint8_t> data) const;
    void Keep(std::span<const std::uint8_t> data, std::vector<std::uint8_t> stream);
    // Takes every stream of other.
    void Merge(StreamCache&& other);

private:
    struct Kept {
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> stream;
    };
    std::unordered_multimap<std::uint64_t, Kept> streams_;
};

class PictureStore {
public:
    explicit PictureStore(Language language);

    // Streams are taken from and kept in cache while it is set (null: none).
    void UseStreams(StreamCache* cache) { streams_ = cache; }
    // While set, WritePicture makes its streams and returns before it
    // changes a byte: it then only reads the ROM, from any thread.
    void StopBeforeWriting(bool stop) { stopBeforeWriting_ = stop; }

    // The refusals of the export's first steps: an entry read for picture
    // imageText that points at no place; the first of the two offsets that
    // lies outside the file.
    Refusal EntryRefusal(const EntryRead& entry, const std::string& imageText) const;
    Refusal OffsetRefusal(std::int64_t romSize, std::int32_t picOffset, std::int32_t palOffset,
                          ColourSource colours = ColourSource::OwnPalette) const;

    // Where picture n's colours are (see PaletteEntry).
    PaletteEntry ReadPaletteEntry(const BankTables& tables, const RomBytes& rom, double n,
                                  const std::string& imageText) const;
    // Where picture n's pixels are, as the export reads the entry: the
    // picture table's entry, or for sprites listed by a graphics info the
    // info's frame list. The refusal when it points nowhere.
    Refusal PictureEntry(const BankTables& tables, const RomBytes& rom, double n, const std::string& imageText,
                         EntryRead& entry) const;
    // The offset of shared palette number's colours; -1 when its entry points nowhere.
    std::int32_t SharedPaletteOffset(const BankTables& tables, const RomBytes& rom, int number) const;

    // Picture n of the bank, whose entries point at picOffset and palOffset
    // (both inside the ROM): its tiles into tiles, its palette into palette.
    // readBlock brings the ROM's bytes; rom gives its size and entries. The
    // palette is read whenever the tiles are.
    PictureTiles ReadPicture(const BankTables& tables, const RomBytes& rom, const BlockReader& readBlock, double n,
                             const std::string& imageText, std::int32_t picOffset, std::int32_t palOffset,
                             std::span<std::uint8_t> tiles, BmpPaletteEntries& palette);

    // The refusal of an image of width x height for picture imageText, which
    // is pictureHeight rows tall; empty when the size is right.
    // A picture of frames side by side gives its own size in picture.
    Refusal ImageSizeRefusal(const BankTables& tables, const std::string& imageText, const std::string& imageName,
                             int width, int height, int pictureHeight, const PictureTiles* picture = nullptr) const;

    // Puts an edited picture n into rom, in memory only, where the bank keeps
    // it. A compressed stream that holds more than the picture keeps the rest
    // (see ShownTilesStart), and a palette stream of more than 16 colours
    // keeps the colours after them. Compressed tiles go in their place when
    // they fit there, else in free space or at gfxText; uncompressed tiles where they are (gfxText empty or
    // their offset). A palette that changed goes where it fits. The entries
    // change only when their data moved. done gets the entries afterwards
    // and the bytes changed. The refusal's text, with rom as it was, when
    // the picture cannot go in.
    Refusal WritePicture(const BankTables& tables, ImportRom& rom, double n, const std::string& imageText,
                         std::int32_t picOffset, std::int32_t palOffset, const PictureEdit& edit,
                         const std::string& gfxText, ImportResult& done) const;

private:
    // The frames of sprite n, whose list is at list, into tiles as one strip.
    Refusal ReadFrames(const BankTables& tables, const RomBytes& rom, const BlockReader& readBlock, double n,
                       const std::string& imageText, std::int32_t list, std::span<std::uint8_t> tiles,
                       PictureTiles& picture) const;

    Language language_;
    // Scratch buffers. The read buffer's bytes past the first block are never
    // written, and the palette buffer is zeroed again after each use, so both
    // are all zero when a picture is read, without clearing 128 KiB each time.
    std::vector<std::uint8_t> readBuffer_;
    std::vector<std::uint8_t> paletteBuffer_;
    StreamCache* streams_ = nullptr;
    bool stopBeforeWriting_ = false;
};

// Where the shown bytes of a picture begin among its size bytes of tiles when
// the stream holds more than the picture (Castform's four forms, Deoxys'
// two): the export shows the last rows, and an import replaces just those.
// Empty when the tiles are the picture alone, or cannot be split into it
// (not whole tile rows, or more than the tile buffer holds): an import then
// replaces them whole.
std::optional<std::size_t> ShownTilesStart(std::int32_t size, std::size_t shown);

// Works out where every entry of rom.entryPositions points, unless that is
// known already; imports keep it up to date from then on.
void KnowEntryTargets(ImportRom& rom);

// One run of bytes an import puts into the ROM.
struct RomWrite {
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
    std::int64_t End() const { return offset + static_cast<std::int64_t>(bytes.size()); }
};

// Where size new bytes go in the free space: the first multiple of 4 after
// the last used byte (and the bytes placed so far) with at least 32 bytes of
// 0xFF between; empty when they do not fit before the end of the file.
std::optional<std::int64_t> FreeSpace(const ImportRom& rom, std::span<const RomWrite> placed, std::int64_t size);

// Puts writes into rom's bytes, keeping its last used byte and where its
// entries point up to date; the number of bytes whose value changed.
std::int64_t ApplyWrites(ImportRom& rom, std::span<const RomWrite> writes);

// How many bytes differ between two ROMs of the same size.
std::int64_t ChangedBytes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// The offset of the last byte that is not 0xFF, -1 when there is none.
std::int64_t LastUsedByte(std::span<const std::uint8_t> bytes);

}  // namespace pelloran
