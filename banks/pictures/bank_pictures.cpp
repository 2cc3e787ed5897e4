// A whole bank read in one go, and its contact sheet.

#include "banks/pictures/bank_pictures.h"

#include <algorithm>
#include <cstring>

#include "banks/picture_operations.h"
#include "codec/image_file.h"
#include "codec/tile_picture.h"
#include "common/numbers.h"

namespace pelloran {
namespace {

// Two 4-bit pixels share a byte, so a row takes half as many bytes as it has pixels. This holds
// only for the 4-bit rows of kBmpWidth pixels that the last part of ReadOnePicture unpacks.
constexpr std::size_t kRowBytes = kBmpWidth / 2;

}  // namespace

// Lays the pictures out in reading order in cells of the bank's size. An undrawn picture keeps its
// blank cell, so the position always tells the number: with 10 columns, picture 23 sits in row 2,
// column 3, counting from 0. A column count out of range or a bank without height gives a sheet
// with no pixels.
SheetImage ComposeSheet(const BankPictures& bank, int columns) {
    SheetImage sheet;
    if (columns < 1 || columns > kMaxSheetColumns || bank.height <= 0) return sheet;
    const std::size_t count = bank.pictures.size();
    const std::size_t cellHeight = static_cast<std::size_t>(bank.height);
    const std::size_t perRow = static_cast<std::size_t>(columns);
    // Rounds up, so a partly filled last row still gets its space: 21 pictures in 10 columns take
    // (21 + 9) / 10 = 3 rows. An empty bank still gets one blank row.
    const std::size_t rows = std::max<std::size_t>(1, (count + perRow - 1) / perRow);
    const std::size_t width = static_cast<std::size_t>(std::max<std::int16_t>(bank.width, 0));
    sheet.width = columns * static_cast<int>(width);
    sheet.height = static_cast<int>(rows * cellHeight);
    const std::size_t stride = static_cast<std::size_t>(sheet.width) * 4;
    // Zero alpha is transparent, so whatever no picture covers needs no further work.
    sheet.rgba.assign(stride * static_cast<std::size_t>(sheet.height), 0);

    for (std::size_t i = 0; i < count; ++i) {
        const BankPicture& picture = bank.pictures[i];
        // A picture taller than the cell is cut off at the bottom, so it can't run into the row
        // below. A negative height becomes 0 before the conversion to an unsigned type, which
        // would make it huge.
        const std::size_t shown =
            std::min<std::size_t>(cellHeight, static_cast<std::size_t>(std::max<std::int16_t>(picture.height, 0)));
        // A picture without a width of its own has the bank's.
        const std::size_t own =
            picture.width > 0 ? std::min<std::size_t>(width, static_cast<std::size_t>(picture.width)) : width;
        // The copy below reads own * shown indices, so a picture holding fewer is passed over and
        // not counted as drawn.
        if (!picture.drawn || picture.indices.size() < own * shown) continue;
        ++sheet.drawn;
        // The palette once as RGBA; index 0 stays all zero, transparent.
        std::uint8_t colours[16][4] = {};
        for (std::size_t k = 1; k < 16; ++k) {
            const std::uint32_t c = picture.palette[k];
            // The colour is 0x00RRGGBB and the sheet wants bytes in the order R, G, B, A:
            // 0x00F88010 becomes F8 80 10 FF.
            colours[k][0] = static_cast<std::uint8_t>(c >> 16);
            colours[k][1] = static_cast<std::uint8_t>(c >> 8);
            colours[k][2] = static_cast<std::uint8_t>(c);
            colours[k][3] = 0xFF;
        }
        // left counts bytes and top counts pixel rows, which is why only left has the factor 4
        // here; top is multiplied by the stride later.
        const std::size_t left = (i % perRow) * width * 4;
        const std::size_t top = (i / perRow) * cellHeight;
        for (std::size_t y = 0; y < shown; ++y) {
            const std::uint8_t* from = picture.indices.data() + y * own;
            std::uint8_t* to = sheet.rgba.data() + (top + y) * stride + left;
            for (std::size_t x = 0; x < own; ++x) std::memcpy(to + 4 * x, colours[from[x] & 0x0F], 4);
        }
    }
    return sheet;
}

// Works on the tables in bankTables, which the caller must have chosen. A refusal is returned in
// the picture, with drawn left false, and not shown. Both buffers must come in zeroed and are
// zeroed again on every return, since ReadBankPictures passes the same two for a whole bank.
BankPicture PictureOperations::ReadOnePicture(const RomFile& file, const BlockReader& readBlock, std::int32_t n,
                                              std::span<std::uint8_t> tiles, std::span<std::uint8_t> pixels) {
    BankPicture picture;
    const RomBytes romBytes(file);
    const std::string number = std::to_string(n);
    // The two entries, each read once, checked as the export checks them.
    EntryRead pic;
    Refusal refusal = store_.PictureEntry(bankTables, romBytes, n, number, pic);
    EntryRead pal;
    if (!refusal) {
        const PaletteEntry colours = store_.ReadPaletteEntry(bankTables, romBytes, n, number);
        pal = colours.entry;
        refusal = colours.refusal;
    }
    // The offsets are checked only once both entries were accepted, and before any block is read
    // through them. The first refusal is the one kept.
    if (!refusal) refusal = store_.OffsetRefusal(file.Size(), pic.offset, pal.offset, bankTables.Colours);
    if (refusal) {
        picture.refusal = std::move(*refusal);
        return picture;
    }
    const PictureTiles read =
        store_.ReadPicture(bankTables, romBytes, readBlock, n, number, pic.offset, pal.offset, tiles, picture.palette);
    // Bounded to 0 through kTileBufferSize, so the slices and the clearing below can't run past
    // the buffer whatever size was reported.
    const std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(std::max(read.size, 0)), kTileBufferSize);
    if (read.refusal) {
        picture.refusal = *read.refusal;
        std::fill(tiles.begin(), tiles.end(), 0);
        return picture;
    }
    const std::size_t height = static_cast<std::size_t>(std::max<std::int16_t>(read.height, 0));
    picture.height = read.height;
    picture.width = read.width;
    picture.drawn = true;
    if (read.frames > 0) {
        // The first frame alone: the columns of the strip's left frame.
        const std::vector<std::uint8_t> strip = TilesToIndices(tiles.first(used), read.width, read.height, 4);
        const auto frameWidth = static_cast<std::size_t>(read.frameWidth);
        picture.width = read.frameWidth;
        picture.firstFrame = true;
        picture.indices.resize(frameWidth * height);
        // Rows are cut out of the wider strip: with a strip 64 wide and frames 16 wide, row 2 is
        // copied from index 128 to index 32. An empty strip leaves the indices at 0.
        for (std::size_t y = 0; y < height && !strip.empty(); ++y) {
            std::copy_n(strip.begin() + static_cast<std::ptrdiff_t>(y * static_cast<std::size_t>(read.width)),
                        frameWidth, picture.indices.begin() + static_cast<std::ptrdiff_t>(y * frameWidth));
        }
        std::memset(tiles.data(), 0, used);
        return picture;
    }
    // Other widths and depths don't fit the packed rows used further down, so their tiles become
    // indices directly. pixels stays untouched here, and only tiles needs clearing.
    if (bankTables.Width != kBmpWidth || bankTables.BitsPerPixel != 4) {
        picture.indices =
            TilesToIndices(tiles.first(used), bankTables.Width, read.height, bankTables.BitsPerPixel);
        std::memset(tiles.data(), 0, used);
        return picture;
    }
    TilesToRows(tiles, read.size, pixels);
    // The rows the export writes: the first height rows of the buffer,
    // which runs bottom-up; turned into top-down indices.
    picture.indices.resize(kBmpWidth * height);
    // With a height of 64, the top row y = 0 comes from buffer row 63 and y = 63 from row 0.
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + (height - 1 - y) * kRowBytes;
        std::uint8_t* to = picture.indices.data() + y * kBmpWidth;
        for (std::size_t b = 0; b < kRowBytes; ++b) {
            // The high half of a byte is the left pixel: 0x3A gives index 3, then 10.
            to[2 * b] = static_cast<std::uint8_t>(row[b] >> 4);
            to[2 * b + 1] = static_cast<std::uint8_t>(row[b] & 0x0F);
        }
    }
    // Zeroed again: a picture that decompresses short shows zeros, never
    // what the one before left.
    std::memset(tiles.data(), 0, used);
    std::memset(pixels.data(), 0, used);
    return picture;
}

std::optional<BankPictures> PictureOperations::ReadBankPictures() {
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return std::nullopt;
    if (!UseBankTables(*rom.record, file, Uses::Height)) return std::nullopt;

    BankPictures bank;
    bank.height = bankTables.BmpHeight;
    bank.width = bankTables.Width;
    // A negative count is taken as an empty bank; converted as it is, it would ask reserve for an
    // enormous size.
    const std::int32_t count = std::max<std::int32_t>(bankTables.PicCount, 0);
    bank.pictures.reserve(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> tiles(kTileBufferSize, 0);
    std::vector<std::uint8_t> pixels(kPixelBufferSize, 0);
    // Blocks as the block reader hands them out: past the end of the file, zeros.
    const BlockReader readBlock = FileBlocks(file);
    for (std::int32_t n = 0; n < count; ++n) bank.pictures.push_back(ReadOnePicture(file, readBlock, n, tiles, pixels));
    // Names are an extra: when they can't be read, the pictures are still returned, without names.
    if (BankHasNames(port_.Text(Box::Bank))) {
        if (std::optional<PictureNames> names = ReadPictureNames(*rom.record, RomBytes(file))) {
            bank.names = std::move(names->names);
        }
    }
    return bank;
}

// Looks the record up itself because Identify would show a message. ReadOnePicture takes its
// tables from bankTables, so these are swapped for the asked bank's and put back before returning.
std::optional<ShownPicture> PictureOperations::ReadShownPicture(std::string_view bank, std::int32_t n,
                                                                std::string& refusal, bool* past) {
    if (past != nullptr) *past = false;
    RomFile file;
    if (file.Open(port_.Text(Box::Rom)) != OpenStatus::Opened) return std::nullopt;
    const std::int16_t index = FindRomRecord(database_, ReadGameCode(file));
    if (index < 1) return std::nullopt;
    const BankTables saved = bankTables;
    const BankSelection selection = SelectFollowedBankTables(database_.Record(index), RomBytes(file), bank).selection;
    // bankTables hasn't been changed yet, so this return has nothing to restore.
    if (selection.refusal != 0) {
        refusal = RefusalText(selection, language_);
        return std::nullopt;
    }
    bankTables = selection.tables;
    std::optional<ShownPicture> shown;
    if (n < 0 || n >= bankTables.PicCount) {
        refusal = Text(msg::PictureNumberOutsideBank, language_, {std::to_string(n), std::to_string(bankTables.PicCount)});
        if (past != nullptr) *past = true;
    } else {
        std::vector<std::uint8_t> tiles(kTileBufferSize, 0);
        std::vector<std::uint8_t> pixels(kPixelBufferSize, 0);
        BankPicture picture = ReadOnePicture(file, FileBlocks(file), n, tiles, pixels);
        if (picture.drawn) {
            shown =
                ShownPicture{picture.width, picture.height, bankTables.BitsPerPixel, std::move(picture.indices), {}};
            for (std::size_t k = 0; k < 16; ++k) shown->colours[k] = GbaColourOf(picture.palette[k]);
        } else {
            refusal = picture.refusal;
        }
    }
    // Drawn, refused and out-of-range pictures all pass here, so the window's own bank stays
    // selected.
    bankTables = saved;
    return shown;
}

std::optional<SheetImage> PictureOperations::WriteBankSheet(const std::string& path, int columns) {
    const std::optional<BankPictures> bank = ReadBankPictures();
    if (!bank) return std::nullopt;
    for (const BankPicture& picture : bank->pictures) {
        if (!picture.drawn) port_.ShowMessage(picture.refusal, MessageStyle::OkExclamation, std::string(kAppTitle));
    }
    SheetImage sheet = ComposeSheet(*bank, columns);
    const std::vector<std::uint8_t> png = EncodeRgbaPng(sheet.width, sheet.height, sheet.rgba);
    // An encoding without bytes is reported like a failed write. The message names the path as it
    // was typed, not as converted.
    if (png.empty() || !WriteFileSafely(PathFromBoxText(path), png)) {
        Show(msg::SheetNotWritten, MessageStyle::OkExclamation, {path});
        return std::nullopt;
    }
    return sheet;
}

}  // namespace pelloran
