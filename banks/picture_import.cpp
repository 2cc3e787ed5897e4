// "Import bitmap": an edited picture goes back into the ROM.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "banks/file_replace.h"
#include "banks/picture_operations.h"
#include "codec/image_file.h"
#include "codec/lz77.h"
#include "common/little_endian.h"
#include "common/numbers.h"
#include "common/text.h"

namespace pelloran {
namespace {

using Colours = std::array<std::uint16_t, 16>;

// Free data goes at least this many bytes of 0xFF after the last used byte.
constexpr std::int64_t kFreeSpaceGap = 32;

// 15-bit GBA colour of a 0x00RRGGBB value: the top five bits of each channel.
std::uint16_t ToGbaColour(std::uint32_t rgb) {
    return static_cast<std::uint16_t>(((rgb >> 19) & 0x1F) | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F) << 10);
}

// The 16 colours of 32 palette bytes, without the unused top bit.
Colours ColoursOf(std::span<const std::uint8_t> gba) {
    Colours colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) {
        colours[k] = static_cast<std::uint16_t>((gba[2 * k] | gba[2 * k + 1] << 8) & 0x7FFF);
    }
    return colours;
}

std::optional<std::size_t> LowestIndexOf(const Colours& colours, std::uint16_t colour) {
    const auto found = std::find(colours.begin(), colours.end(), colour);
    if (found == colours.end()) return std::nullopt;
    return static_cast<std::size_t>(found - colours.begin());
}

std::string HtmlColour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// The offset of the last byte that is not 0xFF, -1 when there is none. A
// word at a time: the free tail of an expanded ROM is megabytes long.
std::int64_t LastUsedByte(std::span<const std::uint8_t> bytes) {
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

// One run of bytes the import puts into the ROM.
struct Write {
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
    std::int64_t End() const { return offset + static_cast<std::int64_t>(bytes.size()); }
};

// Offsets written are inside the file, so they always have an address.
std::vector<std::uint8_t> AddressBytes(std::int32_t offset) { return Bytes32(*OffsetToRomAddress(offset)); }

// Where the pointer-table entries of the record point: entries 0 to count - 1
// of both tables of every bank the record does not refuse, one per position
// (two banks may share a table).
std::vector<std::pair<std::int64_t, std::int32_t>> EntryTargets(const RomRecord& record,
                                                                 std::span<const std::uint8_t> rom) {
    std::set<std::int64_t> positions;
    for (const char* bank : {"0", "1", "2", "3"}) {
        const BankSelection s = SelectBankTables(record, bank);
        if (s.refusal != 0) continue;
        for (const std::int32_t table : {s.tables.GfxTable, s.tables.PalTable}) {
            for (std::int32_t i = 0; i < s.tables.PicCount; ++i) {
                const std::int64_t at = std::int64_t{table} + 8 * std::int64_t{i};
                if (at < 0 || at + 4 > static_cast<std::int64_t>(rom.size())) continue;
                positions.insert(at);
            }
        }
    }
    std::vector<std::pair<std::int64_t, std::int32_t>> targets;
    targets.reserve(positions.size());
    for (const std::int64_t at : positions) {
        const std::optional<std::int32_t> offset = RomAddressToOffset(Get32(rom, static_cast<std::size_t>(at)));
        if (!offset) continue;
        targets.emplace_back(at, *offset);
    }
    return targets;
}

}  // namespace

bool PictureOperations::ImportBitmap(ImportResult* result) {
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return false;
    if (!UseBankTables(*rom.record, Uses::Height)) return false;
    const std::int32_t gfxTable = bankTables.GfxTable;
    const std::int32_t palTable = bankTables.PalTable;
    const std::int32_t count = bankTables.PicCount;
    const int height = bankTables.BmpHeight;

    // A table the database leaves out (0) would be written into the header,
    // and tables on top of each other would have one entry overwrite the other.
    if (gfxTable <= 0 || palTable <= 0 || std::abs(std::int64_t{gfxTable} - palTable) < 4) {
        Show(msg::BankNotImportable, MessageStyle::OkExclamation);
        return false;
    }

    const std::string imageText = port_.Text(Box::Image);
    const std::optional<double> n = PictureNumber(imageText, count);
    if (!n) return false;
    // The entries the export reads for this number; writing an address at a
    // position between two entries would break both of them.
    const std::optional<std::int64_t> gfxEntry = EntryPosition(gfxTable, *n);
    const std::optional<std::int64_t> palEntry = EntryPosition(palTable, *n);
    if (!gfxEntry || !palEntry || !WholeEntryIndex(gfxTable, palTable, *n)) {
        Show(msg::PictureNotImportable, MessageStyle::OkExclamation, {imageText});
        return false;
    }

    const std::optional<std::int32_t> entryPic = EntryOffset(file, gfxTable, *n, imageText);
    if (!entryPic) return false;
    const std::optional<std::int32_t> entryPal = EntryOffset(file, palTable, *n, imageText);
    if (!entryPal) return false;
    if (!OffsetsInsideFile(file, *entryPic, *entryPal)) return false;
    const std::int32_t picOffset = *entryPic;
    const std::int32_t palOffset = *entryPal;

    // One read of the whole ROM: everything below is decided from it, and
    // the new file is written from it.
    const std::string romName = port_.Text(Box::Rom);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    if (file.ReadAt(0, bytes) != bytes.size()) {
        Show(msg::RomNotOpened, MessageStyle::OkExclamation, {DisplayText(romName)});
        return false;
    }
    file.Close();
    const std::span<const std::uint8_t> romBytes(bytes);
    const auto romSize = static_cast<std::int64_t>(bytes.size());

    // What the ROM holds now, as the export shows it.
    std::vector<std::uint8_t> oldTiles(kTileBufferSize, 0);
    const std::int32_t oldTileSize =
        Lz77Uncompress(romBytes.subspan(static_cast<std::size_t>(picOffset)), oldTiles);
    std::vector<std::uint8_t> oldPalette(kPaletteBufferSize, 0);
    Lz77Uncompress(romBytes.subspan(static_cast<std::size_t>(palOffset)), oldPalette);
    const Colours current = ColoursOf(oldPalette);
    BmpPaletteEntries currentEntries{};
    ConvertPalette(oldPalette, currentEntries);

    // The image.
    const std::string imageName = port_.Text(Box::NewBmp);
    const std::optional<ImportImage> image = ReadImageFile(PathFromBoxText(imageName));
    const auto pixelCount = static_cast<std::size_t>(kBmpWidth) * static_cast<std::size_t>(std::max(height, 0));
    if (!image || image->width < 0 || image->height < 0 ||
        (image->indexed ? image->indices.size() : image->pixels.size()) !=
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height)) {
        Show(msg::ImageNotRead, MessageStyle::OkExclamation, {imageName});
        return false;
    }
    if (image->width != kBmpWidth || image->height != height) {
        Show(msg::ImageWrongSize, MessageStyle::OkExclamation,
             {imageName, std::to_string(image->width), std::to_string(image->height), std::to_string(height)});
        return false;
    }

    // Colour indices, top row first, and the palette the ROM is to hold.
    std::vector<std::uint8_t> indices(pixelCount, 0);
    std::array<std::uint8_t, 32> newPalette{};
    bool paletteKept = true;
    if (image->indexed) {
        for (std::size_t i = 0; i < pixelCount; ++i) {
            if (image->indices[i] > 15) {
                Show(msg::ImageIndexAbove15, MessageStyle::OkExclamation,
                     {imageName, std::to_string(image->indices[i]), std::to_string(i % kBmpWidth),
                      std::to_string(i / kBmpWidth)});
                return false;
            }
        }
        // Entries the image's own table lacks keep the current colours.
        BmpPaletteEntries entries = currentEntries;
        for (std::size_t k = 0; k < entries.size() && k < image->palette.size(); ++k) entries[k] = image->palette[k];
        newPalette = PaletteToGba(entries);
        const Colours wanted = ColoursOf(newPalette);
        indices = image->indices;
        if (wanted != current) {
            // Every colour the pixels use already in the palette: a reordered
            // table, or a shiny palette sharing the indices; keep the palette
            // and move the pixels onto it.
            std::array<std::optional<std::size_t>, 16> remap{};
            bool fits = true;
            for (std::size_t k = 0; k < 16; ++k) {
                remap[k] = current[k] == wanted[k] ? std::optional<std::size_t>(k) : LowestIndexOf(current, wanted[k]);
            }
            for (const std::uint8_t index : indices) fits = fits && remap[index].has_value();
            if (fits) {
                for (std::uint8_t& index : indices) index = static_cast<std::uint8_t>(*remap[index]);
            } else {
                paletteKept = false;
            }
        }
    } else {
        for (std::size_t i = 0; i < pixelCount; ++i) {
            const std::optional<std::size_t> index = LowestIndexOf(current, ToGbaColour(image->pixels[i]));
            if (!index) {
                Show(msg::ImageColourNotInPalette, MessageStyle::OkExclamation,
                     {imageName, HtmlColour(image->pixels[i]), std::to_string(i % kBmpWidth),
                      std::to_string(i / kBmpWidth)});
                return false;
            }
            indices[i] = static_cast<std::uint8_t>(*index);
        }
    }

    // Bottom-up rows of 32 bytes, left pixel in the high nibble, as the
    // export's pixel buffer holds them; then back into tiles.
    const std::size_t tileBytes = pixelCount / 2;
    std::vector<std::uint8_t> rows(tileBytes, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = indices.data() + static_cast<std::size_t>(y) * kBmpWidth;
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(height - 1 - y) * 32;
        for (int x = 0; x < 32; ++x) row[x] = static_cast<std::uint8_t>(source[2 * x] << 4 | source[2 * x + 1]);
    }
    std::vector<std::uint8_t> newTiles(tileBytes, 0);
    RowsToTiles(rows, static_cast<std::int32_t>(tileBytes), newTiles);

    const bool tilesKept = oldTileSize == static_cast<std::int32_t>(tileBytes) &&
                           std::equal(newTiles.begin(), newTiles.end(), oldTiles.begin());
    ImportResult done{picOffset, palOffset, true, 0};
    if (tilesKept && paletteKept) {
        if (result != nullptr) *result = done;
        return true;
    }

    // Where the new streams go.
    const std::vector<std::pair<std::int64_t, std::int32_t>> targets = EntryTargets(*rom.record, romBytes);
    const std::int64_t lastUsed = LastUsedByte(romBytes);
    std::vector<Write> writes;
    const auto overlapsWrites = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const Write& w) { return from < w.End() && w.offset < to; });
    };
    // The "choose" rule: in the stream's own place when the new one is no
    // longer and no other entry points into that place, else in the free
    // space at the end. Empty after the message when nothing fits.
    const auto choose = [&](std::span<const std::uint8_t> stream, std::int32_t oldOffset,
                            std::int64_t replacedEntry) -> std::optional<std::int64_t> {
        const std::optional<std::int32_t> oldLength =
            Lz77StreamLength(romBytes.subspan(static_cast<std::size_t>(oldOffset)));
        const auto size = static_cast<std::int64_t>(stream.size());
        if (oldLength && size <= *oldLength) {
            const std::int64_t end = std::int64_t{oldOffset} + *oldLength;
            const bool shared = std::any_of(targets.begin(), targets.end(), [&](const auto& t) {
                return t.first != replacedEntry && t.second >= oldOffset && t.second < end;
            });
            if (!shared && !overlapsWrites(oldOffset, oldOffset + size)) return oldOffset;
        }
        // Data written before counts as used, all of it: a stream may well
        // end in 0xFF bytes.
        std::int64_t last = lastUsed;
        for (const Write& w : writes) last = std::max(last, w.End() - 1);
        const std::int64_t start = (last + kFreeSpaceGap + 1 + 3) / 4 * 4;
        if (start + size > romSize || start > kLargestOffset) {
            Show(msg::NoFreeSpace, MessageStyle::OkExclamation, {std::to_string(size)});
            return std::nullopt;
        }
        return start;
    };

    // A stream as the decoder reads it, without the compressor's padding: its
    // bytes are all the ROM needs, and all that must be free where it goes.
    const auto compress = [](std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> stream = Lz77Compress(data);
        stream.resize(std::min(stream.size(), static_cast<std::size_t>(Lz77StreamLength(stream).value_or(0))));
        return stream;
    };
    if (!tilesKept) {
        std::vector<std::uint8_t> stream = compress(newTiles);
        const auto size = static_cast<std::int64_t>(stream.size());
        const std::string gfxText = port_.Text(Box::NewGfx);
        const OffsetBoxRead box = ReadOffsetBox(gfxText, OffsetBoxRule::WholeText);
        std::optional<std::int64_t> gfx;
        if (box.status == OffsetBoxRead::Status::Ok) gfx = box.offset;
        std::optional<std::int64_t> at;
        if (box.status == OffsetBoxRead::Status::Blank || (gfx && *gfx == picOffset)) {
            at = choose(stream, picOffset, *gfxEntry);
            if (!at) return false;
        } else {
            if (!gfx || *gfx < 0 || *gfx % 4 != 0 || *gfx + size > romSize) {
                Show(msg::GfxOffsetInvalid, MessageStyle::OkExclamation, {gfxText, std::to_string(size)});
                return false;
            }
            if (!std::all_of(bytes.begin() + *gfx, bytes.begin() + *gfx + size, [](std::uint8_t b) { return b == 0xFF; })) {
                Show(msg::GfxOffsetNotFree, MessageStyle::OkExclamation, {ToHex(static_cast<std::int32_t>(*gfx)), std::to_string(size)});
                return false;
            }
            at = gfx;
        }
        done.picOffset = static_cast<std::int32_t>(*at);
        writes.push_back({*at, std::move(stream)});
    }
    if (!paletteKept) {
        std::vector<std::uint8_t> stream = compress(newPalette);
        const std::optional<std::int64_t> at = choose(stream, palOffset, *palEntry);
        if (!at) return false;
        done.palOffset = static_cast<std::int32_t>(*at);
        writes.push_back({*at, std::move(stream)});
    }
    // The entries change only when their data moved.
    if (done.picOffset != picOffset) writes.push_back({*gfxEntry, AddressBytes(done.picOffset)});
    if (done.palOffset != palOffset) writes.push_back({*palEntry, AddressBytes(done.palOffset)});

    for (const Write& w : writes) {
        auto target = bytes.begin() + w.offset;
        for (const std::uint8_t b : w.bytes) {
            if (*target != b) ++done.changedBytes;
            *target++ = b;
        }
    }
    done.unchanged = done.changedBytes == 0;
    if (!done.unchanged && ReplaceFileContents(romName, bytes) != ReplaceStatus::Replaced) {
        Show(msg::RomNotReplaced, MessageStyle::OkExclamation, {DisplayText(romName)});
        return false;
    }
    if (result != nullptr) *result = done;
    return true;
}

}  // namespace pelloran
