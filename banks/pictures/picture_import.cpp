// "Import bitmap" and "Import GFX Bank": edited pictures go back into the ROM.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "banks/picture_operations.h"
#include "banks/rom/rom_history.h"
#include "codec/colour_fit.h"
#include "codec/image_file.h"
#include "codec/jasc_palette.h"
#include "codec/lz77.h"
#include "codec/tile_picture.h"
#include "common/file_system.h"
#include "common/folder_lock.h"
#include "common/little_endian.h"
#include "common/numbers.h"
#include "common/text.h"

namespace pelloran {

namespace {

using Colours = std::array<std::uint16_t, 16>;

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

// Where the pointer-table entries of the record are: entries 0 to count - 1
// of both tables of every bank the record does not refuse, one per position
// (two banks may share a table).
std::vector<std::int64_t> EntryPositions(const RomRecord& record, std::span<const std::uint8_t> rom) {
    const auto romSize = static_cast<std::int64_t>(rom.size());
    std::set<std::int64_t> positions;
    const auto add = [&](std::int32_t table, std::int32_t count, std::int32_t entrySize) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int64_t at = std::int64_t{table} + std::int64_t{entrySize} * i;
            if (at < 0 || at + 4 > romSize) continue;
            positions.insert(at);
        }
    };
    for (const BankDescription& bank : BankDescriptions()) {
        const BankSelection s = SelectFollowedBankTables(record, RomBytes(rom), bank.number, false).selection;
        if (s.refusal != 0) continue;
        add(s.tables.GfxTable, s.tables.PicCount, s.tables.EntrySize);
        if (s.tables.Colours == ColourSource::OwnPalette) add(s.tables.PalTable, s.tables.PicCount, 8);
        if (s.tables.Colours == ColourSource::SharedPalette || s.tables.Colours == ColourSource::TaggedPalette) {
            add(s.tables.PalTable, s.tables.PalCount, 8);
        }
    }
    return {positions.begin(), positions.end()};
}

// The colour of index 0 for an image read by its colours: the current one
// when the image has transparent pixels or pixels of that colour, else its
// top-left pixel's.
std::uint16_t BackgroundColour(std::span<const std::uint16_t> colours, std::span<const std::uint8_t> alpha,
                               const Colours& current) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if ((!alpha.empty() && alpha[i] == 0) || colours[i] == current[0]) return current[0];
    }
    return colours.empty() ? current[0] : colours[0];
}

// Indices and palette for a true-colour image (or an indexed one read by the
// colours of its pixels): the background at index 0, the colours the
// current palette holds at their lowest index there, the artist's new colours
// in the indices left free. Empty, with the number of colours it has, when
// they do not fit in 16.
std::optional<MatchedImage> MatchColours(std::span<const std::uint16_t> colours, std::span<const std::uint8_t> alpha,
                                         const Colours& current, std::size_t& colourCount) {
    const std::size_t count = colours.size();
    const auto transparent = [&](std::size_t i) { return !alpha.empty() && alpha[i] == 0; };
    MatchedImage out;
    out.colours = current;
    const std::uint16_t backgroundColour = BackgroundColour(colours, alpha, current);
    out.colours[0] = backgroundColour;
    // Index per 15-bit colour: 0 background, 1-15 placed, 0xFF not met yet.
    std::vector<std::uint8_t> slot(0x8000, 0xFF);
    slot[backgroundColour] = 0;
    std::vector<std::uint16_t> fresh;  // colours the palette lacks, in order of first use
    std::array<bool, 16> taken{};
    std::vector<std::uint8_t> lowest(0x8000, 0);
    for (std::size_t k = 15; k >= 1; --k) lowest[current[k]] = static_cast<std::uint8_t>(k);
    std::size_t met = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t c = colours[i];
        if (transparent(i) || slot[c] != 0xFF) continue;
        ++met;
        if (lowest[c] != 0) {
            slot[c] = lowest[c];
            taken[lowest[c]] = true;
        } else {
            slot[c] = 0xFE;  // placed below, once every colour is known
            fresh.push_back(c);
        }
    }
    if (met > 16) {
        colourCount = met;
        return std::nullopt;
    }
    std::size_t next = 1;
    for (const std::uint16_t c : fresh) {
        while (taken[next]) ++next;
        taken[next] = true;
        slot[c] = static_cast<std::uint8_t>(next);
        out.colours[next] = c;
    }
    out.indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.indices[i] = transparent(i) ? 0 : slot[colours[i]];
    return out;
}

// The tiles of an image of colour indices, top row first: first into the
// export's bottom-up rows of 32 bytes (left pixel in the high nibble), then
// back into tiles.
std::vector<std::uint8_t> TilesOfIndices(std::span<const std::uint8_t> indices, int height) {
    const std::size_t tileBytes = static_cast<std::size_t>(kBmpWidth / 2) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rows(tileBytes, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = indices.data() + static_cast<std::size_t>(y) * kBmpWidth;
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(height - 1 - y) * 32;
        for (int x = 0; x < 32; ++x) row[x] = static_cast<std::uint8_t>(source[2 * x] << 4 | source[2 * x + 1]);
    }
    std::vector<std::uint8_t> tiles(tileBytes, 0);
    RowsToTiles(rows, static_cast<std::int32_t>(tileBytes), tiles);
    return tiles;
}

// The colour of each pixel of an image read by its colours (0x00RRGGBB) and
// whether it is transparent: alpha 0, or an index its PNG's tRNS makes so.
struct PixelColours {
    std::vector<std::uint32_t> rgb;
    std::vector<bool> transparent;
};

// Empty, with the refusal's text, for an index past the image's own table.
std::optional<PixelColours> ColoursOfPixels(const ImportImage& image, const std::string& imageName, Language language,
                                            std::string& refusal) {
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    PixelColours out;
    out.rgb.resize(count);
    out.transparent.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (image.indexed) {
            const std::uint8_t index = image.indices[i];
            if (index >= image.palette.size()) {
                const auto width = static_cast<std::size_t>(image.width);
                refusal = Text(msg::ImageIndexPastTable, language,
                               {imageName, std::to_string(index), std::to_string(i % width), std::to_string(i / width),
                                std::to_string(image.palette.size())});
                return std::nullopt;
            }
            out.rgb[i] = image.palette[index];
            out.transparent[i] = index < image.paletteAlpha.size() && image.paletteAlpha[index] == 0;
        } else {
            out.rgb[i] = image.pixels[i];
            out.transparent[i] = !image.alpha.empty() && image.alpha[i] == 0;
        }
    }
    return out;
}

// Whether an image whose colours no shared palette holds is taken to the
// nearest colours of one: given its colours, that palette and the largest
// change. Empty: never.
using SharedPaletteFit = std::function<bool(std::size_t colours, int palette, int largestChange)>;

// Indices for an image in one of a few shared palettes: its background (the
// colour of its first transparent pixel, else of its top-left pixel, and
// every transparent pixel) is index 0; every other colour must be in the
// palette chosen, the lowest-numbered that holds them all, and takes its
// lowest index there. The palettes themselves never change. Empty, with the
// refusal's text naming the palette that comes closest, when none holds them
// and no fit is taken.
std::optional<MatchedImage> MatchSharedPalette(const PixelColours& pixels, std::span<const Colours> palettes,
                                               const std::string& imageName, Language language, int& chosen,
                                               std::string& refusal, const SharedPaletteFit& fit) {
    const std::size_t count = pixels.rgb.size();
    std::size_t first = 0;
    while (first < count && !pixels.transparent[first]) ++first;
    const std::uint16_t background = count == 0 ? 0 : GbaColourOf(pixels.rgb[first < count ? first : 0]);
    const auto isBackground = [&](std::size_t i) {
        return pixels.transparent[i] || GbaColourOf(pixels.rgb[i]) == background;
    };
    std::vector<std::uint16_t> used;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t c = GbaColourOf(pixels.rgb[i]);
        if (!isBackground(i) && std::find(used.begin(), used.end(), c) == used.end()) used.push_back(c);
    }
    std::size_t closest = 0, fewestLacking = used.size() + 1;
    for (std::size_t p = 0; p < palettes.size(); ++p) {
        const auto lacking = static_cast<std::size_t>(std::count_if(
            used.begin(), used.end(), [&](std::uint16_t c) { return !LowestIndexOf(palettes[p], c).has_value(); }));
        if (lacking < fewestLacking) {
            fewestLacking = lacking;
            closest = p;
        }
    }
    if (!palettes.empty() && fewestLacking != 0 && fit) {
        // The palette that keeps the picture closest, each colour its nearest there.
        std::vector<PixelRole> roles(count, PixelRole::Subject);
        for (std::size_t i = 0; i < count; ++i) {
            if (pixels.transparent[i]) {
                roles[i] = PixelRole::Hidden;
            } else if (isBackground(i)) {
                roles[i] = PixelRole::Background;
            }
        }
        std::optional<PaletteFit> best;
        std::size_t bestPalette = 0;
        for (std::size_t p = 0; p < palettes.size(); ++p) {
            PaletteFit nearest = NearestInPalette(pixels.rgb, roles, palettes[p]);
            if (!best || nearest.error < best->error) {
                best = std::move(nearest);
                bestPalette = p;
            }
        }
        if (fit(used.size() + 1, static_cast<int>(bestPalette), best->largestChange)) {
            chosen = static_cast<int>(bestPalette);
            return MatchedImage{std::move(best->indices), palettes[bestPalette]};
        }
    }
    if (palettes.empty() || fewestLacking != 0) {
        refusal =
            Text(msg::IconColoursInNoPalette, language,
                 {imageName, std::to_string(closest), std::to_string(palettes.empty() ? used.size() : fewestLacking)});
        return std::nullopt;
    }
    chosen = static_cast<int>(closest);
    MatchedImage out;
    out.colours = palettes[closest];
    out.indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.indices[i] = isBackground(i)
                             ? 0
                             : static_cast<std::uint8_t>(*LowestIndexOf(palettes[closest], GbaColourOf(pixels.rgb[i])));
    }
    return out;
}

// Indices for an image of at most two colours: with two, the darker is the
// print (1); with one, it is the print when it is dark (luminance below
// 128), else there is none. A transparent pixel is the ground. Empty, with
// the refusal's text, for more colours.
std::optional<MatchedImage> MatchTwoColours(const PixelColours& pixels, const std::string& imageName, Language language,
                                            std::string& refusal) {
    const std::size_t count = pixels.rgb.size();
    const auto rgbOf = [&](std::size_t i) { return pixels.transparent[i] ? 0xFFFFFFu : pixels.rgb[i]; };
    std::vector<std::uint16_t> colours;
    std::vector<std::uint32_t> firstRgb;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t c = GbaColourOf(rgbOf(i));
        if (std::find(colours.begin(), colours.end(), c) != colours.end()) continue;
        colours.push_back(c);
        firstRgb.push_back(rgbOf(i));
    }
    if (colours.size() > 2) {
        refusal = Text(msg::FootprintTooManyColours, language, {imageName, std::to_string(colours.size())});
        return std::nullopt;
    }
    const auto luminance = [](std::uint32_t rgb) {
        return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
    };
    std::optional<std::uint16_t> print;
    if (colours.size() == 2) {
        print = luminance(firstRgb[1]) < luminance(firstRgb[0]) ? colours[1] : colours[0];
    } else if (colours.size() == 1 && luminance(firstRgb[0]) < 128) {
        print = colours[0];
    }
    MatchedImage out;
    out.indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.indices[i] = print && GbaColourOf(rgbOf(i)) == *print ? 1 : 0;
    return out;
}

}  // namespace

std::optional<ImportImage> PictureOperations::LoadImage(const std::string& imageText, const std::string& imageName,
                                                        int height, const PictureTiles* picture) {
    std::optional<ImportImage> image;
    const auto read = images_ != nullptr ? images_->find(imageName) : ImageCache::iterator{};
    if (images_ != nullptr && read != images_->end()) {
        image = read->second;
    } else {
        image = ReadImageFile(PathFromBoxText(imageName));
        if (images_ != nullptr) images_->emplace(imageName, image);
    }
    if (!image || image->width < 0 || image->height < 0 ||
        (image->indexed ? image->indices.size() : image->pixels.size()) !=
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height)) {
        Show(msg::ImageNotRead, MessageStyle::OkExclamation, {imageName});
        return std::nullopt;
    }
    if (Refusal refusal =
            store_.ImageSizeRefusal(bankTables, imageText, imageName, image->width, image->height, height, picture)) {
        ShowText(std::move(*refusal), MessageStyle::OkExclamation);
        return std::nullopt;
    }
    return image;
}

std::optional<MatchedImage> PictureOperations::MatchImage(const std::string& imageText, const std::string& imageName,
                                                          int height, const std::array<std::uint16_t, 16>& current) {
    const std::optional<ImportImage> image = LoadImage(imageText, imageName, height);
    if (!image) return std::nullopt;
    const auto pixelCount = static_cast<std::size_t>(kBmpWidth) * static_cast<std::size_t>(std::max(height, 0));

    const bool byIndex = image->indexed && std::all_of(image->indices.begin(), image->indices.end(),
                                                       [](std::uint8_t i) { return i <= 15; });
    if (byIndex) {
        // Entries the image's own table lacks keep the current colours.
        MatchedImage matched{image->indices, current};
        for (std::size_t k = 0; k < 16 && k < image->palette.size(); ++k) {
            matched.colours[k] = GbaColourOf(image->palette[k]);
        }
        return matched;
    }

    // By the colours of the pixels.
    std::vector<std::uint16_t> colours(pixelCount);
    std::vector<std::uint32_t> rgb(pixelCount);
    std::span<const std::uint8_t> alpha;
    if (image->indexed) {
        for (std::size_t i = 0; i < pixelCount; ++i) {
            const std::uint8_t index = image->indices[i];
            if (index >= image->palette.size()) {
                Show(msg::ImageIndexPastTable, MessageStyle::OkExclamation,
                     {imageName, std::to_string(index), std::to_string(i % kBmpWidth), std::to_string(i / kBmpWidth),
                      std::to_string(image->palette.size())});
                return std::nullopt;
            }
            rgb[i] = image->palette[index];
        }
    } else {
        rgb.assign(image->pixels.begin(), image->pixels.begin() + static_cast<std::ptrdiff_t>(pixelCount));
        alpha = image->alpha;
    }
    for (std::size_t i = 0; i < pixelCount; ++i) colours[i] = GbaColourOf(rgb[i]);
    std::size_t colourCount = 0;
    std::optional<MatchedImage> matched = MatchColours(colours, alpha, current, colourCount);
    if (!matched && colourFitting != ColourFitting::Refuse) {
        // Brought down to 15 colours besides the background, which keeps
        // its pixels; then placed as an image of so many colours would be.
        // Neither the background's colour nor the current index 0's may be
        // chosen: either would change which pixels are the background.
        const std::uint16_t background = BackgroundColour(colours, alpha, current);
        std::vector<PixelRole> roles(pixelCount, PixelRole::Subject);
        for (std::size_t i = 0; i < pixelCount; ++i) {
            if (!alpha.empty() && alpha[i] == 0) {
                roles[i] = PixelRole::Hidden;
            } else if (colours[i] == background) {
                roles[i] = PixelRole::Background;
            }
        }
        const std::array<std::uint16_t, 2> reserved{background, current[0]};
        const ColourFit fit = FitColours(rgb, roles, 15, reserved);
        if (AcceptFit(imageName, colourCount, fit.largestChange)) {
            std::size_t fitted = 0;
            matched = MatchColours(fit.colours, alpha, current, fitted);
            if (matched) return matched;
        }
    }
    if (!matched) {
        Show(msg::ImageTooManyColours, MessageStyle::OkExclamation, {imageName, std::to_string(colourCount)});
    }
    return matched;
}

bool PictureOperations::AcceptFit(const std::string& file, std::size_t colours, int largestChange,
                                  std::optional<int> palette) {
    if (colourFitting == ColourFitting::Refuse) return false;
    if (colourFitting == ColourFitting::Ask) {
        const std::string question =
            palette ? Text(msg::IconFitQuestion, language_,
                           {DisplayText(file), std::to_string(colours), std::to_string(*palette),
                            std::to_string(largestChange)})
                    : Text(msg::FitQuestion, language_,
                           {DisplayText(file), std::to_string(colours), std::to_string(largestChange)});
        if (port_.ShowMessage(question, MessageStyle::YesNo, Text(msg::FitQuestionTitle, language_)) !=
            MessageAnswer::Yes) {
            return false;
        }
    }
    fittedImages.push_back({file, colours, largestChange});
    return true;
}

const RomRecord* PictureOperations::OpenBankForImport(RomFile& file) {
    fittedImages.clear();
    const Identified rom = Identify(&file);
    if (!rom.ok || !UseBankTables(*rom.record, file, Uses::Height) || !ImportableTables()) return nullptr;
    return rom.record;
}

bool PictureOperations::ImportableTables() {
    // A table the database leaves out (0) would be written into the header,
    // and tables on top of each other would have one entry overwrite the other.
    const std::int32_t gfxTable = bankTables.GfxTable;
    const std::int32_t palTable = bankTables.PalTable;
    const bool ownPalettes = bankTables.Colours == ColourSource::OwnPalette;
    if (gfxTable <= 0 || (ownPalettes && (palTable <= 0 || std::abs(std::int64_t{gfxTable} - palTable) < 4))) {
        Show(msg::BankNotImportable, MessageStyle::OkExclamation);
        return false;
    }
    return true;
}

bool PictureOperations::LoadImportRom(RomFile& file, const RomRecord& record, ImportRom& rom) {
    // One read of the whole ROM: everything is decided from it, and the new
    // file is written from it.
    rom.record = &record;
    rom.bytes.assign(static_cast<std::size_t>(file.Size()), 0);
    if (file.ReadAt(0, rom.bytes) != rom.bytes.size()) {
        Show(msg::RomNotOpened, MessageStyle::OkExclamation, {DisplayText(port_.Text(Box::Rom))});
        return false;
    }
    file.Close();
    rom.entryPositions = EntryPositions(record, rom.bytes);
    rom.lastUsed = LastUsedByte(rom.bytes);
    return true;
}

bool PictureOperations::ReplaceRom(const std::string& romName, std::span<const std::uint8_t> before,
                                   const ImportRom& rom, const std::string& description) {
    switch (RecordAndReplace(romName, before, rom.bytes, description)) {
        case RecordStatus::Replaced:
        case RecordStatus::Unchanged: return true;
        case RecordStatus::HistoryNotWritten:
            Show(msg::HistoryNotWritten, MessageStyle::OkExclamation,
                 {DisplayText(romName), DisplayText(HistoryPath(romName))});
            return false;
        case RecordStatus::RomNotWritable:
        case RecordStatus::RomNotReplaced: break;
    }
    Show(msg::RomNotReplaced, MessageStyle::OkExclamation, {DisplayText(romName)});
    return false;
}

bool PictureOperations::ImportBitmap(ImportResult* result) {
    // From the first read of the ROM to its replacement, so that another
    // program's change meanwhile is neither lost nor lost by us.
    const FolderLock lock(port_.Text(Box::Rom));
    RomFile file;
    const RomRecord* record = OpenBankForImport(file);
    if (record == nullptr) return false;

    const std::string imageText = port_.Text(Box::Image);
    const std::optional<double> n = PictureNumber(imageText, bankTables.PicCount);
    if (!n) return false;

    ImportRom memory;
    if (!LoadImportRom(file, *record, memory)) return false;
    const std::vector<std::uint8_t> before = memory.bytes;
    ImportResult done;
    const std::string imageName = port_.Text(Box::NewBmp);
    // A palette file alone goes into the picture's palette, the tiles kept.
    PictureChooser palette;
    if (IsPaletteFileName(imageName)) {
        if (bankTables.Colours != ColourSource::OwnPalette) {
            Show(msg::PaletteFileNotForBank, MessageStyle::OkExclamation);
            return false;
        }
        std::string error;
        const std::optional<JascPalette> pal = ReadJascPaletteFile(PathFromBoxText(imageName), &error);
        if (!pal) {
            Show(msg::NotAJascPalette, MessageStyle::OkExclamation, {DisplayText(imageName), error});
            return false;
        }
        palette = [colours = pal->colours](const Colours& current, int, std::string&) -> std::optional<MatchedImage> {
            MatchedImage matched{{}, current, true, true};
            for (std::size_t k = 0; k < colours.size() && k < 16; ++k) matched.colours[k] = colours[k];
            return matched;
        };
    }
    if (!ImportPicture(memory, *n, imageText, imageName, port_.Text(Box::NewGfx), done, palette ? &palette : nullptr)) {
        return false;
    }
    const std::string description = "import bank " + port_.Text(Box::Bank) + " picture " + imageText + " " + imageName;
    if (!done.unchanged && !ReplaceRom(port_.Text(Box::Rom), before, memory, description)) return false;
    if (result != nullptr) *result = done;
    return true;
}

bool PictureOperations::ImportPicture(ImportRom& rom, double n, const std::string& imageText,
                                      const std::string& imageName, const std::string& gfxText, ImportResult& done,
                                      const PictureChooser* chooser) {
    if (bankTables.Storage == PictureStorage::Frames)
        return ImportOverworld(rom, n, imageText, imageName, gfxText, done);
    const std::int32_t gfxTable = bankTables.GfxTable;
    const std::int32_t palTable = bankTables.PalTable;
    const std::span<const std::uint8_t> romBytes(rom.bytes);
    const auto romSize = static_cast<std::int64_t>(rom.bytes.size());

    // The entries the export reads for this number; writing an address at a
    // position between two entries would break both of them.
    if (!EntryPosition(gfxTable, n, bankTables.EntrySize) || !EntryPosition(palTable, n) ||
        !WholeEntryIndex(bankTables, n)) {
        Show(msg::PictureNotImportable, MessageStyle::OkExclamation, {imageText});
        return false;
    }
    // The two entries and where they point, as the export reads them.
    const EntryRead picRead = ReadTableEntry(romBytes, gfxTable, n, bankTables.EntrySize);
    Refusal refusal = store_.EntryRefusal(picRead, imageText);
    PaletteEntry palRead;
    if (!refusal) {
        palRead = store_.ReadPaletteEntry(bankTables, RomBytes(romBytes), n, imageText);
        refusal = palRead.refusal;
    }
    if (!refusal) refusal = store_.OffsetRefusal(romSize, picRead.offset, palRead.entry.offset, bankTables.Colours);
    if (refusal) {
        ShowText(std::move(*refusal), MessageStyle::OkExclamation);
        return false;
    }
    const std::int32_t picOffset = picRead.offset;
    const std::int32_t palOffset = palRead.entry.offset;

    // What the ROM holds now, as the export shows it. A picture too large to
    // show can still be replaced; one whose size or place cannot be read cannot.
    // Kept from one import to the next: only the bytes the ROM's stream
    // gives are compared, and those are written each time.
    std::vector<std::uint8_t>& oldTiles = importTiles_;
    oldTiles.resize(kTileBufferSize);
    BmpPaletteEntries oldPalette{};
    const PictureTiles old = store_.ReadPicture(bankTables, RomBytes(romBytes), MemoryBlocks(romBytes), n, imageText,
                                                picOffset, palOffset, oldTiles, oldPalette);
    if (!old.read) {
        ShowText(*old.refusal, MessageStyle::OkExclamation);
        return false;
    }
    const Colours current = ColoursOf(PaletteToGba(oldPalette));

    std::optional<MatchedImage> matched;
    std::optional<std::uint8_t> paletteNumber;
    if (chooser != nullptr) {
        std::string why;
        matched = (*chooser)(current, old.height, why);
        if (!matched) ShowText(std::move(why), MessageStyle::OkExclamation);
    } else if (bankTables.Colours == ColourSource::OwnPalette) {
        matched = MatchImage(imageText, imageName, old.height, current);
    } else if (const std::optional<ImportImage> image = LoadImage(imageText, imageName, old.height)) {
        // Read by the colours of its pixels whatever its kind: its own
        // indices mean nothing to the game's palettes.
        std::string why;
        if (const std::optional<PixelColours> pixels = ColoursOfPixels(*image, imageName, language_, why)) {
            if (bankTables.Colours == ColourSource::SharedPalette) {
                std::vector<Colours> palettes;
                for (int p = 0; p < bankTables.PalCount; ++p) {
                    const std::int32_t at = store_.SharedPaletteOffset(bankTables, RomBytes(romBytes), p);
                    std::array<std::uint8_t, 32> bytes{};
                    if (at >= 0 && at + 32 <= romSize) std::copy_n(romBytes.begin() + at, 32, bytes.begin());
                    palettes.push_back(ColoursOf(bytes));
                }
                int chosen = 0;
                const SharedPaletteFit fit = [&](std::size_t colours, int palette, int largestChange) {
                    return colourFitting != ColourFitting::Refuse &&
                           AcceptFit(imageName, colours, largestChange, palette);
                };
                matched = MatchSharedPalette(*pixels, palettes, imageName, language_, chosen, why, fit);
                if (matched && chosen != palRead.number) paletteNumber = static_cast<std::uint8_t>(chosen);
                if (matched) matched->colours = current;
            } else {
                matched = MatchTwoColours(*pixels, imageName, language_, why);
                if (matched) matched->colours = current;
            }
        }
        if (!matched) ShowText(std::move(why), MessageStyle::OkExclamation);
    }
    if (!matched) return false;
    std::vector<std::uint8_t>& indices = matched->indices;

    // Another palette than the ROM's, but every colour the pixels use already
    // in it: a reordered table, a shiny palette sharing the indices, or a
    // true-colour image of the palette's own colours. Keep the palette and
    // move the pixels onto it.
    bool paletteKept = true;
    if (matched->asGiven) {
        paletteKept = matched->colours == current;
    } else if (matched->colours != current) {
        std::array<std::optional<std::size_t>, 16> remap{};
        for (std::size_t k = 0; k < 16; ++k) {
            remap[k] = current[k] == matched->colours[k] ? std::optional<std::size_t>(k)
                                                         : LowestIndexOf(current, matched->colours[k]);
        }
        bool fits = true;
        for (const std::uint8_t index : indices) fits = fits && remap[index].has_value();
        if (fits) {
            for (std::uint8_t& index : indices) index = static_cast<std::uint8_t>(*remap[index]);
        } else {
            paletteKept = false;
        }
    }
    std::array<std::uint8_t, 32> newPalette{};
    for (std::size_t k = 0; k < 16; ++k) {
        newPalette[2 * k] = static_cast<std::uint8_t>(matched->colours[k]);
        newPalette[2 * k + 1] = static_cast<std::uint8_t>(matched->colours[k] >> 8);
    }

    if (matched->keepTiles) indices.assign(static_cast<std::size_t>(bankTables.Width) * old.height, 0);
    const std::vector<std::uint8_t> newTiles =
        bankTables.Width == kBmpWidth && bankTables.BitsPerPixel == 4
            ? TilesOfIndices(indices, old.height)
            : IndicesToTiles(indices, bankTables.Width, old.height, bankTables.BitsPerPixel);
    // A stream with more than the picture in it is judged by the part shown.
    const std::optional<std::size_t> shownStart = ShownTilesStart(old.size, newTiles.size());
    const bool tilesKept =
        matched->keepTiles || ((shownStart || old.size == static_cast<std::int32_t>(newTiles.size())) &&
                               std::equal(newTiles.begin(), newTiles.end(),
                                          oldTiles.begin() + static_cast<std::ptrdiff_t>(shownStart.value_or(0))));
    const PictureEdit edit{newTiles, tilesKept, newPalette, paletteKept, paletteNumber};
    if (Refusal written =
            store_.WritePicture(bankTables, rom, n, imageText, picOffset, palOffset, edit, gfxText, done)) {
        ShowText(std::move(*written), MessageStyle::OkExclamation);
        return false;
    }
    return true;
}

namespace {

// The picture number of a file name that a dump of the bank writes: the
// prefix's file part, at least three upper-case hex digits without extra
// leading zeros, ".bmp" or ".png" in any letter case. Empty for any other name.
std::optional<std::int32_t> DumpedPictureNumber(std::string_view name, std::string_view stem, std::int32_t count) {
    if (name.size() < stem.size() + 4 || name.substr(0, stem.size()) != stem) return std::nullopt;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (extension != ".bmp" && extension != ".png") return std::nullopt;
    const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - 4);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (value >= count) return std::nullopt;
    const auto number = static_cast<std::int32_t>(value);
    if (DumpFileName("", number, "") != digits) return std::nullopt;
    return number;
}

}  // namespace

namespace {

// A window that shows no one anything: the workers' imports only make
// streams, and the real import tells of any refusal.
class SilentPort : public WindowPort {
public:
    explicit SilentPort(const WindowPort& from) {
        for (const Box box : {Box::Rom, Box::Bank, Box::Image}) texts_[static_cast<std::size_t>(box)] = from.Text(box);
        bank_ = from.SelectedBank();
    }
    std::string Text(Box box) const override { return texts_[static_cast<std::size_t>(box)]; }
    void SetText(Box box, const std::string& text) override { texts_[static_cast<std::size_t>(box)] = text; }
    int SelectedBank() const override { return bank_; }
    void SelectBank(int index) override { bank_ = index; }
    bool LoadPreview(const std::string&, std::span<const std::uint8_t>) override { return true; }
    void SetBusyPointer(bool) override {}
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override {}
    bool Closing() const override { return false; }
    MessageAnswer ShowMessage(const std::string&, MessageStyle, const std::string&) override {
        return MessageAnswer::No;
    }

private:
    std::array<std::string, 16> texts_{};
    int bank_ = 0;
};

}  // namespace

StreamCache PictureOperations::CompressedStreamsOf(ImportRom& rom,
                                                   const std::map<std::int32_t, std::vector<std::string>>& files,
                                                   const std::string& folderPrefix, ImageCache& images) const {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>({cores, 16, files.size() / 8});
    // Sprites of frames have no streams to make.
    if (workers < 2 || bankTables.Storage == PictureStorage::Frames) return {};
    std::vector<std::pair<std::int32_t, std::string>> list;
    for (const auto& [n, names] : files) list.emplace_back(n, folderPrefix + names[0]);
    std::vector<StreamCache> caches(workers);
    std::vector<ImageCache> decoded(workers);
    // What the imports would work out on the way is worked out first, so
    // that the threads only read the ROM.
    ImportRom& shared = rom;
    KnowEntryTargets(shared);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // All on the one ROM, which none of them writes: they stop
            // where an import would start to write, once the streams are
            // made, and the streams depend on the files alone.
            SilentPort port(port_);
            PictureOperations worker(port, database_, language_);
            worker.bankTables = bankTables;
            // A question is the real import's to ask.
            worker.colourFitting = colourFitting == ColourFitting::Fit ? ColourFitting::Fit : ColourFitting::Refuse;
            worker.store_.UseStreams(&caches[w]);
            worker.store_.StopBeforeWriting(true);
            worker.images_ = &decoded[w];
            for (std::size_t k = w; k < list.size(); k += workers) {
                ImportResult ignored;
                worker.ImportPicture(shared, list[k].first, std::to_string(list[k].first), list[k].second, "", ignored);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    StreamCache all;
    for (StreamCache& cache : caches) all.Merge(std::move(cache));
    for (ImageCache& cache : decoded) images.merge(cache);
    return all;
}

bool PictureOperations::ImportBank(const std::string& folder, BankImportResult* result) {
    if (!Identify().ok) return false;
    if (port_.ShowMessage(Text(msg::BankImportQuestion, language_, {folder}), MessageStyle::YesNo,
                          Text(msg::DumpQuestionTitle, language_)) != MessageAnswer::Yes) {
        return false;
    }
    // The ROM is read under the lock from here on; the question must not
    // hold it, or a script would wait for the user's answer.
    const FolderLock lock(port_.Text(Box::Rom));
    RomFile file;
    const RomRecord* record = OpenBankForImport(file);
    if (record == nullptr) return false;
    // Only the file part of the dump prefix: the folder is the caller's.
    const std::string prefix = SelectBankTables(*record, port_.Text(Box::Bank)).tables.DumpPrefix;
    const std::string stem = prefix.substr(prefix.find_last_of("\\/") + 1);

    // The files of the folder, by picture number.
    std::map<std::int32_t, std::vector<std::string>> files;
    std::error_code error;
    std::filesystem::directory_iterator entry(PathFromUtf8(PathFromBoxText(folder)), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = Utf8FromPath(entry->path().filename());
        const std::optional<std::int32_t> n = DumpedPictureNumber(name, stem, bankTables.PicCount);
        if (n) files[*n].push_back(name);
    }
    if (error) {
        Show(msg::BankImportFolderNotRead, MessageStyle::OkExclamation, {DisplayText(folder)});
        return false;
    }
    const std::string folderPrefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (auto& [n, names] : files) {
        if (names.size() > 1) {
            std::sort(names.begin(), names.end());
            Show(msg::BankImportTwoFiles, MessageStyle::OkExclamation,
                 {std::to_string(n), DisplayText(folderPrefix + names[0]), DisplayText(folderPrefix + names[1])});
            return false;
        }
    }

    ImportRom memory;
    if (!LoadImportRom(file, *record, memory)) return false;
    const std::vector<std::uint8_t> before = memory.bytes;
    BankImportResult done;
    port_.SetBusyPointer(true);
    // The files are compressed on every core first; the imports below then
    // place the streams one after another, as they would have anyway.
    ImageCache images;
    StreamCache streams = CompressedStreamsOf(memory, files, folderPrefix, images);
    store_.UseStreams(&streams);
    images_ = &images;
    struct Forget {
        PictureOperations& operations;
        ~Forget() {
            operations.store_.UseStreams(nullptr);
            operations.images_ = nullptr;
        }
    } forget{*this};
    for (const auto& [n, names] : files) {
        const std::string path = folderPrefix + names[0];
        refusedFile_ = DisplayText(path);
        ImportResult picture;
        const bool imported = ImportPicture(memory, n, std::to_string(n), path, "", picture);
        refusedFile_.clear();
        if (!imported) {
            port_.SetBusyPointer(false);
            return false;
        }
        ++done.filesRead;
        if (!picture.unchanged) done.changed.push_back({n, picture.picOffset, picture.palOffset});
    }
    // A picture that went apart from a shared one may have come back into
    // its place with the last of the others: the entries as they end up.
    for (BankImportResult::Picture& p : done.changed) {
        const EntryRead tiles = ReadTableEntry(RomBytes(std::span<const std::uint8_t>(memory.bytes)),
                                               bankTables.GfxTable, p.number, bankTables.EntrySize);
        if (tiles.status == EntryStatus::Ok) p.picOffset = tiles.offset;
        if (bankTables.Colours != ColourSource::OwnPalette) continue;
        const EntryRead palette =
            ReadTableEntry(RomBytes(std::span<const std::uint8_t>(memory.bytes)), bankTables.PalTable, p.number);
        if (palette.status == EntryStatus::Ok) p.palOffset = palette.offset;
    }
    done.changedBytes = ChangedBytes(before, memory.bytes);
    done.unchanged = done.changedBytes == 0;
    const std::string description = "import-bank bank " + port_.Text(Box::Bank) + " " + folder + " (" +
                                    std::to_string(done.changed.size()) + " pictures)";
    const bool replaced = done.unchanged || ReplaceRom(port_.Text(Box::Rom), before, memory, description);
    port_.SetBusyPointer(false);
    if (!replaced) return false;
    if (result != nullptr) *result = std::move(done);
    return true;
}

bool PictureOperations::ImportChanges(std::span<const PictureChange> changes, const std::string& description,
                                      ImportResult* result, GroupedChange* grouped) {
    const FolderLock lock(port_.Text(Box::Rom));
    fittedImages.clear();
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return false;
    ImportRom memory;
    if (!LoadImportRom(file, *rom.record, memory)) return false;
    const std::vector<std::uint8_t> before = memory.bytes;
    const BankTables saved = bankTables;
    ImportResult done;
    bool imported = true;
    // A group starts from the ROM the groups before it left, and a refused
    // one gives that ROM back.
    ImportRom groupStart;
    std::optional<int> group;
    bool groupRefused = false;
    std::string kept;
    for (const PictureChange& change : changes) {
        if (grouped != nullptr && change.group != group) {
            if (group && !groupRefused) grouped->groupsIn.push_back(*group);
            group = change.group;
            groupStart = memory;
            groupRefused = false;
        }
        if (groupRefused) continue;
        const BankSelection selection =
            SelectFollowedBankTables(*rom.record, RomBytes(std::span<const std::uint8_t>(memory.bytes)), change.bank)
                .selection;
        refusedFile_ = DisplayText(change.file);
        keptMessage_ = grouped != nullptr ? &kept : nullptr;
        if (selection.refusal != 0) {
            ShowText(RefusalText(selection, language_), MessageStyle::OkExclamation);
            imported = false;
        } else {
            bankTables = selection.tables;
            const std::string number = std::to_string(change.number);
            imported = PictureNumber(number, bankTables.PicCount).has_value() && ImportableTables() &&
                       ImportPicture(memory, change.number, number, change.file, "", done,
                                     change.chooser ? &change.chooser : nullptr);
        }
        refusedFile_.clear();
        keptMessage_ = nullptr;
        if (!imported && grouped != nullptr) {
            grouped->refused.emplace_back(change.group, kept);
            memory = groupStart;
            groupRefused = true;
            imported = true;
        }
        if (!imported) break;
    }
    if (grouped != nullptr && group && !groupRefused) grouped->groupsIn.push_back(*group);
    bankTables = saved;
    if (!imported) return false;
    if (grouped != nullptr && !grouped->refused.empty() && (!grouped->skipRefused || grouped->groupsIn.empty())) {
        return false;
    }
    ImportResult total;
    total.changedBytes = ChangedBytes(before, memory.bytes);
    total.unchanged = total.changedBytes == 0;
    const std::string entry =
        grouped != nullptr && grouped->description ? grouped->description(grouped->groupsIn.size()) : description;
    if (!total.unchanged && !ReplaceRom(port_.Text(Box::Rom), before, memory, entry)) return false;
    if (result != nullptr) *result = total;
    return true;
}

}  // namespace pelloran
