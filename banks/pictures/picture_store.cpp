#include "banks/pictures/picture_store.h"

#include <algorithm>
#include <cstring>

#include "banks/rom/rom_address.h"
#include "banks/tables/overworld_tables.h"
#include "codec/image_file.h"
#include "codec/lz77.h"
#include "codec/tile_picture.h"
#include "common/little_endian.h"
#include "common/numbers.h"

namespace pelloran {
namespace {

// Free data goes at least this many bytes of 0xFF after the last used byte.
constexpr std::int64_t kFreeSpaceGap = 32;

using Write = RomWrite;

// Offsets written are inside the file, so they always have an address.
std::vector<std::uint8_t> AddressBytes(std::int32_t offset) { return Bytes32(*OffsetToRomAddress(offset)); }

// Where the entry at position points now: its offset, or -1.
std::int64_t EntryTarget(std::span<const std::uint8_t> rom, std::int64_t position) {
    const std::optional<std::int32_t> offset = RomAddressToOffset(Get32(rom, static_cast<std::size_t>(position)));
    return offset ? *offset : -1;
}

// The entries' targets, worked out once and then mended where writes touch
// an entry: every import of a bank asks them, and a ROM has thousands.
}  // namespace

void KnowEntryTargets(ImportRom& rom) {
    if (rom.entryTargets.size() == rom.entryPositions.size()) return;
    rom.entryTargets.clear();
    for (const std::int64_t at : rom.entryPositions) rom.entryTargets.push_back(EntryTarget(rom.bytes, at));
}

namespace {

void MendEntryTargets(ImportRom& rom, std::int64_t from, std::int64_t to) {
    const auto first = std::lower_bound(rom.entryPositions.begin(), rom.entryPositions.end(), from - 3);
    for (auto it = first; it != rom.entryPositions.end() && *it < to; ++it) {
        const auto k = static_cast<std::size_t>(it - rom.entryPositions.begin());
        rom.entryTargets[k] = EntryTarget(rom.bytes, *it);
    }
}

// A stream as the decoder reads it, without the compressor's padding: its
// bytes are all the ROM needs, and all that must be free where it goes.
std::vector<std::uint8_t> CompressedStream(std::span<const std::uint8_t> data, StreamCache* cache) {
    if (cache != nullptr) {
        if (const std::vector<std::uint8_t>* kept = cache->Find(data)) return *kept;
    }
    std::vector<std::uint8_t> stream = Lz77Compress(data);
    stream.resize(std::min(stream.size(), static_cast<std::size_t>(Lz77StreamLength(stream).value_or(0))));
    if (cache != nullptr) cache->Keep(data, stream);
    return stream;
}

// Which bytes of a stream an edit replaces: the tiles the export shows, at
// the stream's end, or a palette's first colours.
enum class Shown { Last, First };

// The data an edit leaves in a compressed stream: the edited bytes in place
// of the ones the export showed, and every other byte the stream held as it
// was. Some streams hold more than one picture or palette (a Pokemon's
// forms), and the game still reads them all.
std::vector<std::uint8_t> KeptAround(std::span<const std::uint8_t> rom, std::int32_t offset,
                                     std::span<const std::uint8_t> edited, std::size_t limit, Shown shown) {
    // The header says how much the stream holds; most hold just the picture.
    const std::span<const std::uint8_t> stream = rom.subspan(static_cast<std::size_t>(offset));
    const std::size_t announced =
        stream.size() >= 4 && stream[3] < 0x80 ? (stream[1] | stream[2] << 8 | std::size_t{stream[3]} << 16) : 0;
    if (announced <= edited.size() || announced > limit) return {edited.begin(), edited.end()};
    std::vector<std::uint8_t> whole(announced, 0);
    const std::int32_t size = Lz77Uncompress(stream, whole);
    std::optional<std::size_t> start;
    if (size > 0 && static_cast<std::size_t>(size) > edited.size() && static_cast<std::size_t>(size) <= limit) {
        start = shown == Shown::First ? std::optional<std::size_t>(0) : ShownTilesStart(size, edited.size());
    }
    if (!start) return {edited.begin(), edited.end()};
    whole.resize(static_cast<std::size_t>(size));
    std::copy(edited.begin(), edited.end(), whole.begin() + static_cast<std::ptrdiff_t>(*start));
    return whole;
}

// The size field of an entry of an uncompressed table: 0 when it lies outside the ROM.
std::uint32_t EntrySizeField(const RomBytes& rom, std::int32_t table, double n) {
    const std::optional<std::int64_t> position = EntryPosition(table, n);
    std::uint8_t field[2] = {};
    if (!position || !rom.Read(*position + 4, field)) return 0;
    return static_cast<std::uint32_t>(field[0] | field[1] << 8);
}

// The graphics info that entry n of a table of graphics ids points at.
std::optional<GraphicsInfo> InfoOfPicture(const BankTables& tables, const RomBytes& rom, double n) {
    const EntryRead entry = ReadTableEntry(rom, tables.GfxTable, n, tables.EntrySize);
    if (entry.status != EntryStatus::Ok) return std::nullopt;
    return GraphicsInfoAt(rom, entry.offset);
}

}  // namespace

BlockReader FileBlocks(const RomFile& file) {
    return [&file](std::int32_t offset, std::span<std::uint8_t> block) {
        const std::size_t got = file.ReadAt(offset, block);
        std::memset(block.data() + got, 0, block.size() - got);
    };
}

BlockReader MemoryBlocks(std::span<const std::uint8_t> rom) {
    return [rom](std::int32_t offset, std::span<std::uint8_t> block) {
        const auto size = static_cast<std::int64_t>(rom.size());
        const std::size_t got = offset < 0 || offset >= size
                                    ? 0
                                    : std::min<std::size_t>(block.size(), static_cast<std::size_t>(size - offset));
        if (got > 0) std::memcpy(block.data(), rom.data() + offset, got);
        std::memset(block.data() + got, 0, block.size() - got);
    };
}

EntryRead ReadTableEntry(const RomBytes& rom, std::int32_t table, double n, std::int32_t entrySize) {
    const std::optional<std::int64_t> position = EntryPosition(table, n, entrySize);
    std::uint8_t word[4];
    if (!position || !rom.Read(*position, word)) return {};
    EntryRead entry;
    entry.address = Get32(word, 0);
    const std::optional<std::int32_t> offset = RomAddressToOffset(entry.address);
    entry.status = offset ? EntryStatus::Ok : EntryStatus::NotRomAddress;
    entry.offset = offset.value_or(0);
    return entry;
}

std::optional<std::size_t> ShownTilesStart(std::int32_t size, std::size_t shown) {
    if (size <= 0 || static_cast<std::size_t>(size) <= shown || static_cast<std::size_t>(size) > kTileBufferSize) {
        return std::nullopt;
    }
    const std::size_t start = static_cast<std::size_t>(size) - shown;
    // Whole tile rows only: then the rows shown are exactly the last bytes.
    if (start % 256 != 0 || shown % 256 != 0) return std::nullopt;
    return start;
}

namespace {

// An FNV-style hash a word at a time: enough to tell pictures apart before
// their bytes are compared.
std::uint64_t HashOf(std::span<const std::uint8_t> data) {
    std::uint64_t hash = 0xCBF29CE484222325u ^ data.size();
    std::size_t at = 0;
    for (; at + 8 <= data.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + at, 8);
        hash = (hash ^ word) * 0x100000001B3u;
        hash ^= hash >> 29;
    }
    for (; at < data.size(); ++at) hash = (hash ^ data[at]) * 0x100000001B3u;
    return hash;
}

// Compared a byte at a time: the library's comparisons of byte vectors make
// one compiler warn falsely about their length when it optimises.
bool SameBytes(std::span<const std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::uint8_t>* StreamCache::Find(std::span<const std::uint8_t> data) const {
    const auto [first, last] = streams_.equal_range(HashOf(data));
    for (auto it = first; it != last; ++it) {
        if (SameBytes(data, it->second.data)) return &it->second.stream;
    }
    return nullptr;
}

void StreamCache::Keep(std::span<const std::uint8_t> data, std::vector<std::uint8_t> stream) {
    if (Find(data) != nullptr) return;
    streams_.emplace(HashOf(data), Kept{{data.begin(), data.end()}, std::move(stream)});
}

void StreamCache::Merge(StreamCache&& other) {
    for (auto& [hash, kept] : other.streams_) {
        if (Find(kept.data) == nullptr) streams_.emplace(hash, std::move(kept));
    }
    other.streams_.clear();
}

std::int64_t ChangedBytes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    // A word at a time: a ROM is megabytes, of which an import changes a few.
    const std::size_t size = std::min(before.size(), after.size());
    std::int64_t changed = 0;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, before.data() + at, 8);
        std::memcpy(&b, after.data() + at, 8);
        if (a == b) continue;
        for (std::size_t k = 0; k < 8; ++k) changed += before[at + k] != after[at + k];
    }
    for (; at < size; ++at) changed += before[at] != after[at];
    return changed;
}

std::int64_t LastUsedByte(std::span<const std::uint8_t> bytes) {
    // A word at a time: the free tail of an expanded ROM is megabytes long.
    std::size_t end = bytes.size();
    while (end >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + end - 8, 8);
        if (word != ~std::uint64_t{0}) break;
        end -= 8;
    }
    while (end > 0 && bytes[end - 1] == 0xFF) --end;
    return static_cast<std::int64_t>(end) - 1;
}

PictureStore::PictureStore(Language language)
    : language_(language), readBuffer_(kReadBufferSize, 0), paletteBuffer_(kPaletteBufferSize, 0) {}

Refusal PictureStore::EntryRefusal(const EntryRead& entry, const std::string& imageText) const {
    if (entry.status == EntryStatus::OutsideFile) return Text(msg::EntryOutsideRom, language_, {imageText});
    if (entry.status == EntryStatus::NotRomAddress) {
        return Text(msg::EntryNotRomAddress, language_, {imageText, ToHex(static_cast<std::int32_t>(entry.address))});
    }
    return std::nullopt;
}

Refusal PictureStore::OffsetRefusal(std::int64_t romSize, std::int32_t picOffset, std::int32_t palOffset,
                                    ColourSource colours) const {
    // Data outside the file would only decode into garbage.
    if (!OffsetInsideFile(romSize, picOffset)) return Text(msg::PictureOffsetOutsideRom, language_, {ToHex(picOffset)});
    if (colours != ColourSource::TwoColours && !OffsetInsideFile(romSize, palOffset)) {
        return Text(msg::PaletteOffsetOutsideRom, language_, {ToHex(palOffset)});
    }
    return std::nullopt;
}

PaletteEntry PictureStore::ReadPaletteEntry(const BankTables& tables, const RomBytes& rom, double n,
                                            const std::string& imageText) const {
    PaletteEntry found;
    switch (tables.Colours) {
        case ColourSource::OwnPalette: found.entry = ReadTableEntry(rom, tables.PalTable, n); break;
        case ColourSource::SharedPalette: {
            // The picture's byte names one of the shared palettes, whose
            // entries are laid out as any palette table's.
            const std::optional<std::int64_t> index = WholeEntryIndex(tables, n);
            std::uint8_t number = 0;
            if (!index || !rom.Read(std::int64_t{tables.PalIndexTable} + *index, {&number, 1})) {
                found.refusal = Text(msg::EntryOutsideRom, language_, {imageText});
                return found;
            }
            found.number = number;
            if (number >= tables.PalCount) {
                found.refusal = Text(msg::IconPaletteIndexPastCount, language_,
                                     {imageText, std::to_string(number), std::to_string(tables.PalCount)});
                return found;
            }
            found.entry = ReadTableEntry(rom, tables.PalTable, number);
            break;
        }
        case ColourSource::TwoColours:
            found.entry.status = EntryStatus::Ok;
            return found;
        case ColourSource::TaggedPalette: {
            // The first entry with the sprite's tag: the game looks no further.
            const std::optional<GraphicsInfo> info = InfoOfPicture(tables, rom, n);
            if (!info) {
                found.refusal = Text(msg::EntryOutsideRom, language_, {imageText});
                return found;
            }
            // The table's entries in one read where it lies whole in the
            // ROM, one at a time where it does not.
            std::vector<std::uint8_t> entries(static_cast<std::size_t>(std::max(tables.PalCount, 0)) * 8);
            const bool whole = EntryPosition(tables.PalTable, 0) && rom.Read(tables.PalTable, entries);
            for (std::int32_t k = 0; k < tables.PalCount; ++k) {
                std::uint8_t tag[2];
                const std::optional<std::int64_t> at = EntryPosition(tables.PalTable, k);
                if (whole) {
                    std::copy_n(entries.begin() + 8 * k + 4, 2, tag);
                } else if (!at || !rom.Read(*at + 4, tag)) {
                    continue;
                }
                if ((tag[0] | tag[1] << 8) != info->paletteTag) continue;
                found.number = static_cast<int>(k);
                found.entry = ReadTableEntry(rom, tables.PalTable, k);
                break;
            }
            if (found.number < 0) {
                found.refusal = Text(msg::OverworldPaletteTagMissing, language_, {imageText, ToHex(info->paletteTag)});
                return found;
            }
            break;
        }
    }
    found.refusal = EntryRefusal(found.entry, imageText);
    return found;
}

Refusal PictureStore::PictureEntry(const BankTables& tables, const RomBytes& rom, double n,
                                   const std::string& imageText, EntryRead& entry) const {
    entry = ReadTableEntry(rom, tables.GfxTable, n, tables.EntrySize);
    if (Refusal refusal = EntryRefusal(entry, imageText)) return refusal;
    if (tables.Storage != PictureStorage::Frames) return std::nullopt;
    const std::optional<GraphicsInfo> info = GraphicsInfoAt(rom, entry.offset);
    if (!info) {
        std::array<std::uint8_t, kGraphicsInfoBytes> block{};
        (void)rom.Read(entry.offset, block);
        const GraphicsInfo read = ReadGraphicsInfo(block);
        return Text(msg::OverworldInfoInvalid, language_,
                    {imageText, ToHex(entry.offset), std::to_string(read.width), std::to_string(read.height)});
    }
    entry.address = info->frameList;
    entry.offset = static_cast<std::int32_t>(info->frameList - kRomAddressBase);
    return std::nullopt;
}

std::int32_t PictureStore::SharedPaletteOffset(const BankTables& tables, const RomBytes& rom, int number) const {
    const EntryRead entry = ReadTableEntry(rom, tables.PalTable, number);
    return entry.status == EntryStatus::Ok && OffsetInsideFile(rom.Size(), entry.offset) ? entry.offset : -1;
}

PictureTiles PictureStore::ReadPicture(const BankTables& tables, const RomBytes& rom, const BlockReader& readBlock,
                                       double n, const std::string& imageText, std::int32_t picOffset,
                                       std::int32_t palOffset, std::span<std::uint8_t> tiles,
                                       BmpPaletteEntries& palette) {
    PictureTiles picture;
    picture.width = tables.Width;
    const std::span<std::uint8_t> block(readBuffer_.data(), kBlockSize);
    if (tables.Storage == PictureStorage::Frames) {
        if (Refusal refusal = ReadFrames(tables, rom, readBlock, n, imageText, picOffset, tiles, picture)) {
            picture.refusal = std::move(refusal);
            return picture;
        }
    } else if (tables.Storage != PictureStorage::Compressed) {
        // Plain tiles: of the bank's one size, or of the size the entry
        // says, and so as many rows.
        const bool fixed = tables.Storage == PictureStorage::Fixed;
        const std::uint32_t size = fixed ? tables.FixedSize : EntrySizeField(rom, tables.GfxTable, n);
        if (!fixed && !UncompressedSizeHoldable(size)) {
            picture.refusal = Text(msg::RawPictureSizeInvalid, language_,
                                   {imageText, std::to_string(size), ToHex(static_cast<std::int32_t>(size))});
            return picture;
        }
        if (std::int64_t{picOffset} + size > rom.Size()) {
            picture.refusal =
                Text(msg::RawPictureOutsideRom, language_, {imageText, std::to_string(size), ToHex(picOffset)});
            return picture;
        }
        readBlock(picOffset, tiles.first(size));
        picture.size = static_cast<std::int32_t>(size);
        picture.height = fixed ? tables.BmpHeight : UncompressedHeight(size);
    } else {
        readBlock(picOffset, block);
        picture.size = Lz77Uncompress(readBuffer_, tiles);
        picture.height = tables.BmpHeight;
        if (picture.size > static_cast<std::int32_t>(kTileBufferSize)) {
            picture.refusal = Text(msg::PictureTooLarge, language_, {std::to_string(picture.size)});
        }
    }
    picture.read = true;

    switch (tables.Colours) {
        case ColourSource::OwnPalette: {
            readBlock(palOffset, block);
            const std::int32_t paletteSize = Lz77Uncompress(readBuffer_, paletteBuffer_);
            ConvertPalette(paletteBuffer_, palette);
            // Leave the palette buffer zeroed for the next picture.
            std::memset(
                paletteBuffer_.data(), 0,
                std::min<std::size_t>(static_cast<std::size_t>(std::max(paletteSize, 0)), paletteBuffer_.size()));
            break;
        }
        case ColourSource::SharedPalette:
        case ColourSource::TaggedPalette: {
            std::array<std::uint8_t, 32> colours{};
            readBlock(palOffset, colours);
            ConvertPalette(colours, palette);
            break;
        }
        case ColourSource::TwoColours: palette = TwoColourPalette(); break;
    }
    return picture;
}

Refusal PictureStore::ReadFrames(const BankTables& tables, const RomBytes& rom, const BlockReader& readBlock, double n,
                                 const std::string& imageText, std::int32_t list, std::span<std::uint8_t> tiles,
                                 PictureTiles& picture) const {
    const std::optional<GraphicsInfo> info = InfoOfPicture(tables, rom, n);
    if (!info) return Text(msg::EntryOutsideRom, language_, {imageText});
    static const std::vector<std::int32_t> kNoStarts;
    const std::vector<FrameEntry> frames =
        ListFrames(rom, list, tables.FrameListStarts ? *tables.FrameListStarts : kNoStarts);
    if (frames.empty()) return Text(msg::OverworldNoFrames, language_, {imageText, ToHex(list)});
    const std::size_t frameBytes = static_cast<std::size_t>(info->width) * static_cast<std::size_t>(info->height) / 2;
    const std::size_t total = frameBytes * frames.size();
    if (total > tiles.size()) return Text(msg::PictureTooLarge, language_, {std::to_string(total)});
    // Each frame's own bytes: fewer than the info's size fill its top rows,
    // more are not shown.
    std::vector<std::uint8_t> all(total, 0);
    std::int64_t first = rom.Size(), end = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::size_t bytes = std::min<std::size_t>(frames[k].size, frameBytes);
        if (std::int64_t{frames[k].offset} + static_cast<std::int64_t>(bytes) > rom.Size()) {
            return Text(msg::OverworldFrameOutsideRom, language_,
                        {imageText, std::to_string(k), std::to_string(frames[k].size), ToHex(frames[k].offset)});
        }
        first = std::min<std::int64_t>(first, frames[k].offset);
        end = std::max<std::int64_t>(end, frames[k].offset + static_cast<std::int64_t>(bytes));
    }
    // A sprite's frames mostly lie together: read them in one piece when
    // they lie close, each on its own when they lie far apart.
    constexpr std::int64_t kNearFrames = 0x10000;
    std::vector<std::uint8_t> near;
    if (end - first <= kNearFrames) {
        near.resize(static_cast<std::size_t>(end - first));
        readBlock(static_cast<std::int32_t>(first), near);
    }
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::size_t bytes = std::min<std::size_t>(frames[k].size, frameBytes);
        const std::span<std::uint8_t> into = std::span(all).subspan(k * frameBytes, bytes);
        if (near.empty()) {
            readBlock(frames[k].offset, into);
        } else {
            std::copy_n(near.begin() + (frames[k].offset - first), bytes, into.begin());
        }
    }
    const std::vector<std::uint8_t> strip = FramesToStrip(all, frames.size(), info->width, info->height);
    std::copy(strip.begin(), strip.end(), tiles.begin());
    picture.size = static_cast<std::int32_t>(total);
    picture.height = info->height;
    picture.frames = static_cast<std::int32_t>(frames.size());
    picture.frameWidth = info->width;
    picture.width = static_cast<std::int16_t>(picture.frames * info->width);
    return std::nullopt;
}

BmpPaletteEntries TwoColourPalette() {
    BmpPaletteEntries palette{};
    palette[0] = 0xFFFFFF;  // the ground
    palette[1] = 0x000000;  // the print
    return palette;
}

std::vector<std::uint8_t> EncodePicture(const BankTables& tables, std::span<const std::uint8_t> tiles,
                                        const PictureTiles& picture, const BmpPaletteEntries& palette, bool png,
                                        std::span<std::uint8_t> pixelBuffer) {
    const std::int32_t size = picture.size;
    const std::int16_t height = picture.height;
    const std::int16_t width = picture.width > 0 ? picture.width : tables.Width;
    if (width == kBmpWidth && tables.BitsPerPixel == 4 && tables.Storage != PictureStorage::Frames) {
        // The 64-pixel banks keep the rows exactly as they always were,
        // whatever size the stream has.
        TilesToRows(tiles, size, pixelBuffer);
        return png ? EncodePng(height, palette, pixelBuffer) : EncodeBmp(height, palette, pixelBuffer);
    }
    const std::vector<std::uint8_t> indices =
        TilesToIndices(tiles.first(static_cast<std::size_t>(std::max(size, 0))), width, height, tables.BitsPerPixel);
    const std::span<const std::uint32_t> colours(palette.data(), std::size_t{1} << tables.BitsPerPixel);
    return png ? EncodeIndexedPng(width, height, tables.BitsPerPixel, colours, indices)
               : EncodeIndexedBmp(width, height, tables.BitsPerPixel, colours, indices);
}

Refusal PictureStore::ImageSizeRefusal(const BankTables& tables, const std::string& imageText,
                                       const std::string& imageName, int width, int height, int pictureHeight,
                                       const PictureTiles* picture) const {
    if (picture != nullptr && picture->frames > 0) {
        // The strip as the export writes it: so many frames, so wide.
        if (width == picture->width && height == picture->height) return std::nullopt;
        return Text(
            msg::OverworldImageWrongSize, language_,
            {imageName, std::to_string(width), std::to_string(height), imageText, std::to_string(picture->width),
             std::to_string(picture->height), std::to_string(picture->frames), std::to_string(picture->frameWidth)});
    }
    if (width == tables.Width && height == pictureHeight) return std::nullopt;
    if (tables.Storage == PictureStorage::Fixed) {
        return Text(msg::ImageWrongWidthAndHeight, language_,
                    {imageName, std::to_string(width), std::to_string(height), std::to_string(tables.Width),
                     std::to_string(pictureHeight)});
    }
    // Each uncompressed picture has its own number of frames, which the game counts on.
    const int id = tables.Storage == PictureStorage::Uncompressed ? msg::RawImageWrongSize : msg::ImageWrongSize;
    if (id == msg::RawImageWrongSize) {
        return Text(
            id, language_,
            {imageName, std::to_string(width), std::to_string(height), imageText, std::to_string(pictureHeight)});
    }
    return Text(id, language_,
                {imageName, std::to_string(width), std::to_string(height), std::to_string(pictureHeight)});
}

Refusal PictureStore::WritePicture(const BankTables& tables, ImportRom& rom, double n, const std::string& imageText,
                                   std::int32_t picOffset, std::int32_t palOffset, const PictureEdit& edit,
                                   const std::string& gfxText, ImportResult& done) const {
    std::vector<std::uint8_t>& bytes = rom.bytes;
    const std::span<const std::uint8_t> romBytes(bytes);
    const auto romSize = static_cast<std::int64_t>(bytes.size());
    const std::int64_t gfxEntry = *EntryPosition(tables.GfxTable, n, tables.EntrySize);
    const std::int64_t palEntry = tables.Colours == ColourSource::OwnPalette ? *EntryPosition(tables.PalTable, n) : -1;
    done = ImportResult{picOffset, palOffset, true, 0};
    // Plain tiles, of either kind, stay where the game reads them.
    const bool uncompressed = tables.Storage != PictureStorage::Compressed;
    if (uncompressed) {
        // Plain tiles stay where the game reads them, at the size it reads:
        // no other place can be asked for.
        const OffsetBoxRead box = ReadOffsetBox(gfxText, OffsetBoxRule::WholeText);
        if (box.status != OffsetBoxRead::Status::Blank && !BoxNamesOffset(box, picOffset)) {
            return Text(msg::RawGfxNotAllowed, language_, {imageText, ToHex(picOffset), gfxText});
        }
    }
    if (edit.tilesKept && edit.paletteKept && !edit.paletteNumber) return std::nullopt;

    KnowEntryTargets(rom);
    std::vector<Write> writes;
    const auto overlapsWrites = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const Write& w) { return from < w.End() && w.offset < to; });
    };
    Refusal refusal;
    // Where new bytes for the data at oldOffset (room bytes there) go: in
    // that place when they fit and no other entry of any table points into
    // it, else in the free space at the end, and only the replaced entry is
    // pointed there. An entry whose place another entry of it left earlier
    // in this change, with the same new bytes, joins that one; the last of
    // them to leave brings the bytes back into the place. Empty, with the
    // refusal, when nothing fits.
    struct Placement {
        std::int64_t at = 0;
        bool write = true;                      // false: the bytes are there already
        std::optional<std::size_t> bringBack;   // the rom.apart entry moved back into place
        std::optional<std::int64_t> apartFrom;  // the old place left for free space
    };
    const auto place = [&](std::span<const std::uint8_t> data, std::int32_t oldOffset, std::int64_t room,
                           std::int64_t replacedEntry) -> std::optional<Placement> {
        const auto size = static_cast<std::int64_t>(data.size());
        const std::int64_t end = std::int64_t{oldOffset} + room;
        bool shared = false;
        for (std::size_t k = 0; k < rom.entryPositions.size() && !shared; ++k) {
            const std::int64_t t = rom.entryTargets[k];
            shared = rom.entryPositions[k] != replacedEntry && t >= oldOffset && t < end;
        }
        const bool inPlace = size <= room && !overlapsWrites(oldOffset, oldOffset + size);
        for (std::size_t a = 0; a < rom.apart.size(); ++a) {
            const ImportRom::WrittenApart& left = rom.apart[a];
            if (left.from != oldOffset || !std::equal(left.bytes.begin(), left.bytes.end(), data.begin(), data.end())) {
                continue;
            }
            if (!shared && inPlace) return Placement{oldOffset, true, a, std::nullopt};
            return Placement{left.to, false, std::nullopt, std::nullopt};
        }
        if (!shared && inPlace) return Placement{oldOffset, true, std::nullopt, std::nullopt};
        const std::optional<std::int64_t> start = FreeSpace(rom, writes, size);
        if (!start) {
            refusal = Text(msg::NoFreeSpace, language_, {std::to_string(size)});
            return std::nullopt;
        }
        return Placement{*start, true, std::nullopt, std::int64_t{oldOffset}};
    };
    std::vector<Placement> placements;
    std::vector<std::vector<std::uint8_t>> placed;
    const auto put = [&](const Placement& p, std::vector<std::uint8_t> data) {
        if (p.bringBack) {
            // The entries that went apart with these bytes come back too,
            // and the copy they used is free space again.
            const ImportRom::WrittenApart& left = rom.apart[*p.bringBack];
            for (std::size_t k = 0; k < rom.entryPositions.size(); ++k) {
                if (rom.entryTargets[k] == left.to) {
                    writes.push_back({rom.entryPositions[k], AddressBytes(static_cast<std::int32_t>(left.from))});
                }
            }
            writes.push_back({left.to, std::vector<std::uint8_t>(left.bytes.size(), 0xFF)});
        }
        if (p.apartFrom) placed.push_back(data);
        if (p.write) writes.push_back({p.at, std::move(data)});
        placements.push_back(p);
    };
    // The "choose" rule of a compressed stream: its room is the old stream's length.
    const auto streamRoom = [&](std::int32_t oldOffset) -> std::int64_t {
        return Lz77StreamLength(romBytes.subspan(static_cast<std::size_t>(oldOffset))).value_or(0);
    };

    if (!edit.tilesKept && uncompressed) {
        const std::optional<Placement> at =
            place(edit.tiles, picOffset, static_cast<std::int64_t>(edit.tiles.size()), gfxEntry);
        if (!at) return refusal;
        done.picOffset = static_cast<std::int32_t>(at->at);
        put(*at, std::vector<std::uint8_t>(edit.tiles.begin(), edit.tiles.end()));
    } else if (!edit.tilesKept) {
        std::vector<std::uint8_t> stream =
            CompressedStream(KeptAround(romBytes, picOffset, edit.tiles, kTileBufferSize, Shown::Last), streams_);
        const auto size = static_cast<std::int64_t>(stream.size());
        const OffsetBoxRead box = ReadOffsetBox(gfxText, OffsetBoxRule::WholeText);
        std::optional<std::int64_t> gfx;
        if (box.status == OffsetBoxRead::Status::Ok) gfx = box.offset;
        if (box.status == OffsetBoxRead::Status::Blank || BoxNamesOffset(box, picOffset)) {
            const std::optional<Placement> at = place(stream, picOffset, streamRoom(picOffset), gfxEntry);
            if (!at) return refusal;
            done.picOffset = static_cast<std::int32_t>(at->at);
            put(*at, std::move(stream));
        } else {
            if (!gfx || *gfx < 0 || *gfx % 4 != 0 || *gfx + size > romSize) {
                return Text(msg::GfxOffsetInvalid, language_, {gfxText, std::to_string(size)});
            }
            if (!std::all_of(bytes.begin() + *gfx, bytes.begin() + *gfx + size,
                             [](std::uint8_t b) { return b == 0xFF; })) {
                return Text(msg::GfxOffsetNotFree, language_,
                            {ToHex(static_cast<std::int32_t>(*gfx)), std::to_string(size)});
            }
            done.picOffset = static_cast<std::int32_t>(*gfx);
            writes.push_back({*gfx, std::move(stream)});
        }
    }
    if (edit.paletteNumber) {
        // A shared palette is never changed: the picture's byte chooses another.
        const std::int64_t at = std::int64_t{tables.PalIndexTable} + *WholeEntryIndex(tables, n);
        writes.push_back({at, {*edit.paletteNumber}});
        const std::int32_t chosen = SharedPaletteOffset(tables, RomBytes(romBytes), *edit.paletteNumber);
        if (chosen >= 0) done.palOffset = chosen;
    } else if (!edit.paletteKept && tables.Colours == ColourSource::SharedPalette) {
        // A shared palette is 16 plain colours that every picture naming it
        // shows in: new colours go where they are, for all of them.
        if (std::int64_t{palOffset} + static_cast<std::int64_t>(edit.palette.size()) > romSize) {
            return Text(msg::NoFreeSpace, language_, {std::to_string(edit.palette.size())});
        }
        writes.push_back({palOffset, std::vector<std::uint8_t>(edit.palette.begin(), edit.palette.end())});
    } else if (!edit.paletteKept) {
        std::vector<std::uint8_t> stream =
            CompressedStream(KeptAround(romBytes, palOffset, edit.palette, kPaletteBufferSize, Shown::First), streams_);
        const std::optional<Placement> at = place(stream, palOffset, streamRoom(palOffset), palEntry);
        if (!at) return refusal;
        done.palOffset = static_cast<std::int32_t>(at->at);
        put(*at, std::move(stream));
    }
    if (stopBeforeWriting_) return std::nullopt;
    // The entries change only when their data moved.
    if (done.picOffset != picOffset) writes.push_back({gfxEntry, AddressBytes(done.picOffset)});
    if (done.palOffset != palOffset && palEntry >= 0) writes.push_back({palEntry, AddressBytes(done.palOffset)});

    done.changedBytes = ApplyWrites(rom, writes);
    // What went apart, and what came back, for the imports after this one.
    std::vector<std::size_t> broughtBack;
    for (const Placement& p : placements) {
        if (p.bringBack) broughtBack.push_back(*p.bringBack);
    }
    std::sort(broughtBack.rbegin(), broughtBack.rend());
    for (const std::size_t a : broughtBack) rom.apart.erase(rom.apart.begin() + static_cast<std::ptrdiff_t>(a));
    std::size_t next = 0;
    for (const Placement& p : placements) {
        if (p.apartFrom) rom.apart.push_back({*p.apartFrom, p.at, std::move(placed[next++])});
    }
    done.unchanged = done.changedBytes == 0;
    return std::nullopt;
}

std::optional<std::int64_t> FreeSpace(const ImportRom& rom, std::span<const RomWrite> placed, std::int64_t size) {
    // Data written before counts as used, all of it: a stream may well end
    // in 0xFF bytes.
    std::int64_t last = rom.lastUsed;
    for (const RomWrite& w : placed) last = std::max(last, w.End() - 1);
    const std::int64_t start = (last + kFreeSpaceGap + 1 + 3) / 4 * 4;
    if (start + size > static_cast<std::int64_t>(rom.bytes.size()) || start > kLargestOffset) return std::nullopt;
    return start;
}

std::int64_t ApplyWrites(ImportRom& rom, std::span<const RomWrite> writes) {
    // Now the bytes in memory change, and with them the last used byte the
    // next import judges free space by.
    KnowEntryTargets(rom);
    std::vector<std::uint8_t>& bytes = rom.bytes;
    std::int64_t changed = 0;
    const std::int64_t lastBefore = rom.lastUsed;
    std::int64_t lastWritten = -1;
    bool lastOverwritten = false;
    for (const RomWrite& w : writes) {
        auto target = bytes.begin() + w.offset;
        for (std::size_t k = 0; k < w.bytes.size(); ++k, ++target) {
            const std::uint8_t b = w.bytes[k];
            if (*target != b) ++changed;
            *target = b;
            const std::int64_t at = w.offset + static_cast<std::int64_t>(k);
            if (b != 0xFF) lastWritten = std::max(lastWritten, at);
            if (at == lastBefore && b == 0xFF) lastOverwritten = true;
        }
        MendEntryTargets(rom, w.offset, w.End());
    }
    std::int64_t lastKept = lastBefore;
    if (lastOverwritten) {
        lastKept = LastUsedByte(std::span<const std::uint8_t>(bytes).first(static_cast<std::size_t>(lastBefore + 1)));
    }
    rom.lastUsed = std::max(lastKept, lastWritten);
    return changed;
}

}  // namespace pelloran
