#include "banks/picture_operations.h"

#include <algorithm>
#include <cstring>

#include "banks/rom/rom_history.h"
#include "banks/tables/overworld_tables.h"
#include "codec/image_file.h"
#include "codec/jasc_palette.h"
#include "codec/lz77.h"
#include "common/file_system.h"
#include "common/folder_lock.h"
#include "common/numbers.h"
#include "common/text.h"

namespace pelloran {
namespace {

constexpr std::string_view kClampUnsupportedText = "Unsupported rom.";

std::string Utf8(std::string_view bytes) { return DisplayText(bytes); }

}  // namespace

std::string PathFromBoxText(std::string_view text) {
    std::string path(text);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsPaletteFileName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string end(name.substr(name.size() - 4));
    for (char& c : end) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return end == ".pal";
}

std::uint16_t GbaColourOf(std::uint32_t rgb) {
    return static_cast<std::uint16_t>(((rgb >> 19) & 0x1F) | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F) << 10);
}

std::string DumpFileName(std::string_view prefix, std::int32_t i, std::string_view extension) {
    std::string digits = ToHex(i);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return std::string(prefix) + digits + std::string(extension);
}

PictureOperations::PictureOperations(WindowPort& port, const RomDatabase& database, Language language)
    : TileBuffer(kTileBufferSize, 0),
      PixelBuffer(kPixelBufferSize, 0),
      port_(port),
      database_(database),
      language_(language),
      store_(language) {}

void PictureOperations::Show(int id, MessageStyle style, std::initializer_list<std::string_view> args) {
    ShowText(Text(id, language_, args), style);
}

void PictureOperations::ShowText(std::string text, MessageStyle style) {
    // A message kept for a list of refusals stands under its folder's name.
    if (keptMessage_ != nullptr) {
        *keptMessage_ = std::move(text);
        return;
    }
    // In a bank import, which of the files was refused matters as much as why.
    if (!refusedFile_.empty()) text = Text(msg::BankImportFileRefused, language_, {refusedFile_, text});
    port_.ShowMessage(text, style, std::string(kAppTitle));
}

PictureOperations::Identified PictureOperations::Identify(RomFile* keep) {
    const std::string rom = port_.Text(Box::Rom);
    RomFile file;
    const OpenStatus status = file.Open(rom);
    if (status == OpenStatus::CannotOpen) {
        Show(msg::RomNotOpened, MessageStyle::OkExclamation, {Utf8(rom)});
        return {};
    }
    const std::int16_t index = status == OpenStatus::Opened ? FindRomRecord(database_, ReadGameCode(file)) : -1;
    if (index < 1) {
        Show(msg::UnsupportedRom, MessageStyle::Ok);
        return {};
    }
    NameToNumber(database_.Record(index), RomBytes(file));
    if (keep != nullptr) *keep = std::move(file);
    return {true, &database_.Record(index)};
}

std::optional<double> PictureOperations::PictureNumber(const std::string& imageText,
                                                      std::optional<std::int32_t> count) {
    const std::optional<double> n = ToNumber(imageText);
    if (!n) {
        Show(msg::PictureNumberNotNumber, MessageStyle::OkExclamation, {imageText});
        return std::nullopt;
    }
    if (count && (*n < 0 || *n > static_cast<double>(*count) - 1)) {
        Show(msg::PictureNumberOutsideBank, MessageStyle::OkExclamation, {imageText, std::to_string(*count)});
        return std::nullopt;
    }
    return n;
}

std::optional<double> PictureOperations::EntryNumber(const std::string& imageText) {
    const std::optional<double> n = PictureNumber(imageText, bankTables.PicCount);
    if (!n) return std::nullopt;
    // Past the bank, or between two entries, the bytes read or written would
    // belong to another table or to another field of the entry.
    if (!WholeEntryIndex(bankTables, *n)) {
        Show(msg::PictureNumberOutsideBank, MessageStyle::OkExclamation,
             {imageText, std::to_string(bankTables.PicCount)});
        return std::nullopt;
    }
    return n;
}

std::optional<std::int32_t> PictureOperations::PictureOffset(const RomBytes& rom, double n,
                                                             const std::string& imageText) {
    EntryRead entry;
    if (Refusal refusal = store_.PictureEntry(bankTables, rom, n, imageText, entry)) {
        ShowText(std::move(*refusal), MessageStyle::OkExclamation);
        return std::nullopt;
    }
    return entry.offset;
}

bool PictureOperations::OffsetsInsideFile(const RomBytes& rom, std::int32_t picOffset, std::int32_t palOffset) {
    if (Refusal refusal = store_.OffsetRefusal(rom.Size(), picOffset, palOffset, bankTables.Colours)) {
        ShowText(std::move(*refusal), MessageStyle::OkExclamation);
        return false;
    }
    return true;
}

bool PictureOperations::UseBankTables(const RomRecord& record, const RomFile& file, Uses uses) {
    const BankSelection selection = SelectFollowedBankTables(record, RomBytes(file), port_.Text(Box::Bank)).selection;
    bankTables.GfxTable = selection.tables.GfxTable;
    bankTables.PalTable = selection.tables.PalTable;
    bankTables.PicCount = selection.tables.PicCount;
    bankTables.Storage = selection.tables.Storage;
    bankTables.Width = selection.tables.Width;
    bankTables.BitsPerPixel = selection.tables.BitsPerPixel;
    bankTables.EntrySize = selection.tables.EntrySize;
    bankTables.FixedSize = selection.tables.FixedSize;
    bankTables.Colours = selection.tables.Colours;
    bankTables.PalIndexTable = selection.tables.PalIndexTable;
    bankTables.PalCount = selection.tables.PalCount;
    bankTables.FrameListStarts = selection.tables.FrameListStarts;
    if (uses != Uses::TablesOnly) bankTables.BmpHeight = selection.tables.BmpHeight;
    if (uses == Uses::HeightAndPrefix) bankTables.DumpPrefix = selection.tables.DumpPrefix;
    if (selection.refusal != 0) {
        ShowText(RefusalText(selection, language_), MessageStyle::OkInformation);
        return false;
    }
    return true;
}

bool PictureOperations::PictureExport() {
    // One open of the ROM serves the game code, the two entries and the two
    // blocks: the export reads nothing else of it.
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return false;
    if (!UseBankTables(*rom.record, file, Uses::Height)) return false;
    // The blocks through the block reader, from the same open file.
    lunar_.LunarOpenFile(std::move(file));
    const bool shown = ExportFrom(RomBytes(lunar_.OpenFile()), [this](std::int32_t offset, std::span<std::uint8_t> to) {
        lunar_.LunarReadFile(to, static_cast<std::uint32_t>(to.size()), static_cast<std::uint32_t>(offset), 1);
    });
    lunar_.LunarCloseFile();
    return shown;
}

bool PictureOperations::ExportFrom(const RomBytes& rom, const BlockReader& readBlock) {
    const std::string imageText = port_.Text(Box::Image);
    const std::optional<double> n = EntryNumber(imageText);
    if (!n) return false;

    // The two entries, read with our own file access.
    const std::optional<std::int32_t> picOffset = PictureOffset(rom, *n, imageText);
    if (!picOffset) return false;
    port_.SetText(Box::Gfx, ToHex(*picOffset));
    port_.SetText(Box::NewGfx, ToHex(*picOffset));
    const PaletteEntry colours = store_.ReadPaletteEntry(bankTables, rom, *n, imageText);
    if (colours.refusal) {
        ShowText(*colours.refusal, MessageStyle::OkExclamation);
        return false;
    }
    const std::int32_t palOffset = colours.entry.offset;
    port_.SetText(Box::Pal, ToHex(palOffset));
    if (!OffsetsInsideFile(rom, *picOffset, palOffset)) return false;

    // The tiles and the palette.
    const PictureTiles picture =
        store_.ReadPicture(bankTables, rom, readBlock, *n, imageText, *picOffset, palOffset, TileBuffer, BmpPalette);
    if (picture.refusal) {
        ShowText(*picture.refusal, MessageStyle::OkExclamation);
        return false;
    }

    const std::string bmpText = port_.Text(Box::Bmp);
    const std::string bmpPath = PathFromBoxText(bmpText);
    // A ".png" name asks for the same picture as an indexed PNG, a ".pal"
    // name for its palette alone. The preview is given the picture's bytes,
    // so the file is not read back.
    const bool paletteAlone = IsPaletteFileName(bmpPath);
    const std::vector<std::uint8_t> bytes =
        EncodePicture(bankTables, TileBuffer, picture, BmpPalette, !paletteAlone && IsPngName(bmpPath), PixelBuffer);
    bool written = !bytes.empty();
    if (written && paletteAlone) {
        std::array<std::uint16_t, 16> gba{};
        for (std::size_t k = 0; k < gba.size(); ++k) gba[k] = GbaColourOf(BmpPalette[k]);
        written = WriteJascPaletteFile(bmpPath, gba);
    } else if (written) {
        written = WriteFileSafely(bmpPath, bytes);
    }
    if (!written) {
        Show(msg::BmpNotWritten, MessageStyle::OkExclamation, {bmpText});
        return false;
    }
    // A strip of frames shows its first frame; other pictures their top square.
    port_.SetPreviewFrame(picture.frameWidth, picture.frames > 0 ? picture.height : 0);
    if (!port_.LoadPreview(bmpPath, bytes)) {
        Show(msg::BmpNotLoaded, MessageStyle::OkExclamation, {bmpText});
        return false;
    }
    return true;
}

void PictureOperations::BankSelected() {
    port_.SetText(Box::Bank, std::to_string(port_.SelectedBank()));
    ClampPictureNumber();
}

PictureOperations::ClampResult PictureOperations::ClampPictureNumber() {
    // Any failure ends the clamp silently; only an unknown game ends it with a
    // message, and that message has its own fixed text.
    const std::string rom = port_.Text(Box::Rom);
    RomFile file;
    const OpenStatus status = file.Open(rom);
    if (status == OpenStatus::CannotOpen || rom.empty()) return ClampResult::Failed;
    GameCodeRead read;
    read.status = status;
    if (status == OpenStatus::Opened) read = ReadGameCode(file);
    const std::int16_t index = read.status == OpenStatus::Opened ? FindRomRecord(database_, read) : -1;
    if (index < 1) {
        port_.ShowMessage(std::string(kClampUnsupportedText), MessageStyle::Ok, std::string(kAppTitle));
        return ClampResult::Unsupported;
    }
    NameToNumber(database_.Record(index), RomBytes(file));
    bankTables.PicCount =
        SelectFollowedBankTables(database_.Record(index), RomBytes(file), port_.Text(Box::Bank), false)
            .selection.tables.PicCount;
    file.Close();

    const std::optional<double> n = ParseNumber(port_.Text(Box::Image));
    if (!n) return ClampResult::Failed;
    // A bank without pictures has no number to clamp to.
    if (bankTables.PicCount <= 0) return ClampResult::Done;
    if (*n > static_cast<double>(bankTables.PicCount) - 1) {
        port_.SetText(Box::Image, std::to_string(bankTables.PicCount - 1));
    }
    return ClampResult::Done;
}

bool PictureOperations::ExportNext() {
    ResolvePictureName();
    const std::optional<double> n = ToNumber(port_.Text(Box::Image));
    if (!n) return true;
    port_.SetText(Box::Image, NumberToText(*n + 1));
    ClampPictureNumber();
    return PictureExport();
}

bool PictureOperations::ExportPrevious() {
    ResolvePictureName();
    const std::optional<double> n = ToNumber(port_.Text(Box::Image));
    if (!n) return true;
    if (*n > 0) port_.SetText(Box::Image, NumberToText(*n - 1));
    ClampPictureNumber();
    return PictureExport();
}

void PictureOperations::UnownShortcut() {
    const std::string text = port_.Text(Box::Unown);
    if (text.empty()) return;  // no character to map
    const std::string upper = Utf8Upper(text);
    port_.SetText(Box::Unown, upper);

    // Unown's picture numbers: its first form, A, is the species' own entry;
    // B to Z, then ! and ?, follow the last real species.
    constexpr int kUnownA = 201;
    constexpr int kUnownBeforeB = 412;  // B is 413, so a letter c is kUnownBeforeB + (c - 'A')
    constexpr int kUnownExclamation = 438;
    constexpr int kUnownQuestion = 439;
    int number;
    if (upper == "A") {
        number = kUnownA;
    } else if (upper == "!") {
        number = kUnownExclamation;
    } else if (upper == "?") {
        number = kUnownQuestion;
    } else {
        number = kUnownBeforeB + (static_cast<int>(FirstCharAnsiCode(upper).value_or('?')) - 'A');
    }
    port_.SetText(Box::Image, std::to_string(number));

    const int bank = port_.SelectedBank();
    if (bank == 0 || bank == 2) {
        port_.SelectBank(bank + 1);
        BankSelected();
    }
}

PictureOperations::DumpResult PictureOperations::DumpBank(DumpFormat format) {
    DumpResult result;
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return result;

    if (port_.ShowMessage(Text(msg::DumpQuestion, language_), MessageStyle::YesNo,
                          Text(msg::DumpQuestionTitle, language_)) != MessageAnswer::Yes) {
        return result;
    }
    MakeFolder("pics");  // an existing folder is fine, and any other failure shows at the first file

    if (!UseBankTables(*rom.record, file, Uses::HeightAndPrefix)) return result;
    // Each picture reads only its entries and its two blocks from the file
    // kept open, as an export does: a ROM is megabytes, of which a dump
    // needs a small part. The two tables are read once, whole.
    const std::int64_t count64 = bankTables.PicCount;
    file.Hold(bankTables.GfxTable, count64 * bankTables.EntrySize);
    if (bankTables.Colours == ColourSource::OwnPalette) file.Hold(bankTables.PalTable, count64 * 8);
    if (bankTables.Colours == ColourSource::TaggedPalette)
        file.Hold(bankTables.PalTable, std::int64_t{bankTables.PalCount} * 8);
    if (bankTables.Storage == PictureStorage::Frames) HoldGraphicsInfos(file, bankTables.GfxTable, bankTables.PicCount);
    if (bankTables.Colours == ColourSource::SharedPalette) {
        file.Hold(bankTables.PalIndexTable, count64);
        file.Hold(bankTables.PalTable, std::int64_t{bankTables.PalCount} * 8);
    }
    const RomBytes entries(file);
    const BlockReader blocks = FileBlocks(file);

    const std::string savedBmp = port_.Text(Box::Bmp);
    port_.SetBusyPointer(true);
    port_.SetControlsEnabled(false);

    const std::int32_t count = bankTables.PicCount;
    const std::string prefix = bankTables.DumpPrefix;
    result.completed = true;
    for (std::int32_t i = 0; i < count; ++i) {
        port_.SetText(Box::Image, std::to_string(i));
        port_.SetText(Box::Bmp, DumpFileName(prefix, i, format == DumpFormat::Png ? ".png" : ".bmp"));
        port_.ProcessEvents();
        // A window closed meanwhile ends the dump after the picture before.
        if (port_.Closing()) {
            result.completed = false;
            break;
        }
        // The export has shown why it failed; one message is enough.
        if (!ExportFrom(entries, blocks)) {
            result.completed = false;
            break;
        }
        ++result.exported;
    }

    port_.SetText(Box::Bmp, savedBmp);
    port_.SetControlsEnabled(true);
    port_.SetBusyPointer(false);
    return result;
}

bool PictureOperations::Repoint() {
    // The game code, the entries as they are and the file's size come from
    // one open for reading; the file is replaced only once both boxes are
    // known to be good, so a typo writes nothing at all. The lock keeps
    // another program's change from slipping in between.
    const FolderLock lock(port_.Text(Box::Rom));
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return false;

    if (!UseBankTables(*rom.record, file, Uses::TablesOnly)) return false;
    // A sprite's frames are named by its graphics info and its list, which
    // one pair of boxes cannot say.
    if (bankTables.Storage == PictureStorage::Frames) {
        Show(msg::OverworldRepointRefused, MessageStyle::OkExclamation);
        return false;
    }

    const std::string imageText = port_.Text(Box::Image);
    const std::optional<double> n = EntryNumber(imageText);
    if (!n) return false;
    // Where the boxes go: the picture's entry, and its palette's entry, or
    // for shared palettes its byte naming one of them.
    const ColourSource colours = bankTables.Colours;
    const std::optional<std::int64_t> gfxEntry = EntryPosition(bankTables.GfxTable, *n, bankTables.EntrySize);
    std::optional<std::int64_t> palEntry;
    if (colours == ColourSource::OwnPalette) palEntry = EntryPosition(bankTables.PalTable, *n);
    if (colours == ColourSource::SharedPalette) palEntry = std::int64_t{bankTables.PalIndexTable} + *WholeEntryIndex(bankTables, *n);
    const auto outside = [&](const std::optional<std::int64_t>& at, std::int64_t bytes) {
        return !at || *at < 0 || *at > file.Size() - bytes;
    };
    if (outside(gfxEntry, 4) || (colours == ColourSource::OwnPalette && outside(palEntry, 4)) ||
        (colours == ColourSource::SharedPalette && outside(palEntry, 1))) {
        Show(msg::EntryOutsideRom, MessageStyle::OkExclamation, {imageText});
        return false;
    }

    struct BoxToWrite {
        Box box;
        std::int32_t table;
        int noHexMessage;
        int outsideMessage;
        std::int32_t offset = 0;
    };
    std::vector<BoxToWrite> boxes = {
        {Box::Gfx, bankTables.GfxTable, msg::PictureOffsetNotHex, msg::PictureOffsetBoxOutsideRom}};
    if (colours == ColourSource::OwnPalette) {
        boxes.push_back({Box::Pal, bankTables.PalTable, msg::PaletteOffsetNotHex, msg::PaletteOffsetBoxOutsideRom});
    }
    for (BoxToWrite& b : boxes) {
        const std::string text = port_.Text(b.box);
        const OffsetBoxRead read = ReadOffsetBox(text, OffsetBoxRule::LeadingDigits);
        if (read.status == OffsetBoxRead::Status::TooManyDigits) {
            Show(msg::OffsetBoxInvalid, MessageStyle::OkExclamation, {Utf8(text)});
            return false;
        }
        if (read.status != OffsetBoxRead::Status::Ok) {
            Show(b.noHexMessage, MessageStyle::OkExclamation, {Utf8(text)});
            return false;
        }
        // What the entry holds now is always taken back, even an offset
        // outside the file (an entry of 0 shows F8000000): Apply right after
        // an export changes nothing.
        const std::int32_t entrySize = b.box == Box::Gfx ? bankTables.EntrySize : 8;
        const EntryRead current = ReadTableEntry(file, b.table, *n, entrySize);
        const bool same = current.status == EntryStatus::Ok && BoxNamesOffset(read, current.offset);
        if (!same && !OffsetInsideFile(file, read.offset)) {
            const auto last = static_cast<std::int32_t>(file.Size() - 1);
            Show(b.outsideMessage, MessageStyle::OkExclamation,
                 {Utf8(text), ToHex(last), ToHex(static_cast<std::int32_t>(*OffsetToRomAddress(last)))});
            return false;
        }
        b.offset = same ? current.offset : read.offset;
    }
    // A shared palette is chosen by its offset, and the picture's byte then
    // names it; a bank of two fixed colours has no palette to name.
    std::optional<std::uint8_t> paletteNumber;
    const std::string palText = port_.Text(Box::Pal);
    if (colours == ColourSource::SharedPalette) {
        const OffsetBoxRead read = ReadOffsetBox(palText, OffsetBoxRule::LeadingDigits);
        std::string offsets;
        const RomBytes romBytes(file);
        for (int p = 0; p < bankTables.PalCount; ++p) {
            const std::int32_t at = store_.SharedPaletteOffset(bankTables, romBytes, p);
            if (read.status == OffsetBoxRead::Status::Ok && at >= 0 && BoxNamesOffset(read, at)) {
                paletteNumber = static_cast<std::uint8_t>(p);
                break;
            }
            offsets += (offsets.empty() ? "" : ", ") + (at >= 0 ? ToHex(at) : std::string("?"));
        }
        if (!paletteNumber) {
            Show(msg::PalNotAnIconPalette, MessageStyle::OkExclamation, {Utf8(palText), offsets});
            return false;
        }
    } else if (colours == ColourSource::TwoColours) {
        const OffsetBoxRead read = ReadOffsetBox(palText, OffsetBoxRule::WholeText);
        if (read.status != OffsetBoxRead::Status::Blank && !(read.status == OffsetBoxRead::Status::Ok && read.offset == 0)) {
            Show(msg::FootprintPalNotEmpty, MessageStyle::OkExclamation, {Utf8(palText)});
            return false;
        }
    }

    // The two words go in as every change does: recorded in the ROM's
    // history, then the whole file replaced, so a kill never leaves half.
    const std::string romName = port_.Text(Box::Rom);
    std::vector<std::uint8_t> before(static_cast<std::size_t>(file.Size()));
    if (file.ReadAt(0, before) != before.size()) {
        Show(msg::RomNotOpened, MessageStyle::OkExclamation, {Utf8(romName)});
        return false;
    }
    file.Close();
    std::vector<std::uint8_t> after = before;
    for (const BoxToWrite& b : boxes) {
        if (WriteTableEntry(after, b.table, *n, b.offset, b.box == Box::Gfx ? bankTables.EntrySize : 8) !=
            EntryStatus::Ok) {
            Show(msg::RomNotWritable, MessageStyle::OkExclamation, {Utf8(romName)});
            return false;
        }
    }
    if (paletteNumber) after[static_cast<std::size_t>(*palEntry)] = *paletteNumber;
    const std::string description = "repoint bank " + port_.Text(Box::Bank) + " picture " + imageText;
    switch (RecordAndReplace(romName, before, after, description)) {
        case RecordStatus::Replaced:
        case RecordStatus::Unchanged: break;
        case RecordStatus::HistoryNotWritten:
            Show(msg::HistoryNotWritten, MessageStyle::OkExclamation, {Utf8(romName), Utf8(HistoryPath(romName))});
            return false;
        case RecordStatus::RomNotWritable:
        case RecordStatus::RomNotReplaced:
            Show(msg::RomNotWritable, MessageStyle::OkExclamation, {Utf8(romName)});
            return false;
    }
    return PictureExport();
}

}  // namespace pelloran
