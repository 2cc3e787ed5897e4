#pragma once
// The operations behind the main window's buttons, and the state the window
// keeps for them for the whole run.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banks/pictures/bank_pictures.h"
#include "banks/rom/lunar_compress.h"
#include "banks/pictures/picture_store.h"
#include "banks/rom/rom_access.h"
#include "banks/tables/monster_names.h"
#include "banks/tables/table_follow.h"
#include "banks/window_port.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"
#include "common/strings.h"
#include "romdb/rom_database.h"

namespace pelloran {

// The text of a file-name box as a path here: a backslash separates folders
// as it does where these names come from.
std::string PathFromBoxText(std::string_view text);

// Whether a file name asks for a palette alone: it ends in ".pal", any letter case.
bool IsPaletteFileName(std::string_view name);

// The 15-bit GBA colour of 0x00RRGGBB: the top five bits of each channel.
std::uint16_t GbaColourOf(std::uint32_t rgb);

// File name of picture i in a dump: prefix, at least three hex digits, then
// the extension (".bmp", or ".png" for a dump into PNG files).
std::string DumpFileName(std::string_view prefix, std::int32_t i, std::string_view extension = ".bmp");

enum class DumpFormat { Bmp, Png };

// An image as colour indices, top row first, and the 15-bit palette they are
// meant with. As given, the palette becomes those colours and the indices
// stay as they are (no pixel moves onto the current palette); with the
// tiles kept, only the palette is put in.
struct MatchedImage {
    std::vector<std::uint8_t> indices;
    std::array<std::uint16_t, 16> colours{};
    bool asGiven = false;
    bool keepTiles = false;
};

// A picture as the export shows it: colour indices, top row first, and its
// 16 colours as 15-bit GBA colours.
struct ShownPicture {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t bitsPerPixel = 4;
    std::vector<std::uint8_t> indices;
    std::array<std::uint16_t, 16> colours{};
};

// What goes into a picture in place of an image file read by the bank's
// rules: decided from the picture's current colours and its height. Empty,
// with the text of the refusal, when the picture cannot go in.
using PictureChooser = std::function<std::optional<MatchedImage>(const std::array<std::uint16_t, 16>& current,
                                                                  int height, std::string& refusal)>;

// One picture of a change of several: the bank ("0" to "5"), the picture,
// the file it comes from (which any refusal names) and what goes in: the
// chooser's choice, or without one the file read by the bank's rules.
struct PictureChange {
    std::string bank;
    std::int32_t number = 0;
    std::string file;
    PictureChooser chooser;
    int group = 0;  // changes that go in or stay out together (a Pokemon's folder of a pack)
};

// A change of several groups judged each on its own: a refused group is
// left out whole, its refusal kept instead of shown, and the others judged
// on. With skipRefused the others go in; otherwise nothing does when any is
// refused. description gives the history entry from the groups that go in.
struct GroupedChange {
    bool skipRefused = false;
    std::function<std::string(std::size_t groupsIn)> description;
    std::vector<std::pair<int, std::string>> refused;  // each refused group and why, in order
    std::vector<int> groupsIn;
};

// What an import does with a picture of more colours than it may hold (an
// icon: colours no icon palette holds): refuses it, asks the user, or fits
// its colours to what it may hold.
enum class ColourFitting { Refuse, Ask, Fit };

// A picture whose colours an import fitted: its file, its colours before
// (the background counted as one) and the largest change of a channel of a
// pixel, on the 8-bit scale.
struct FittedImage {
    std::string file;
    std::size_t colours = 0;
    int largestChange = 0;
};

// What a bank import did.
struct BankImportResult {
    struct Picture {
        std::int32_t number = 0;
        std::int32_t picOffset = 0;  // the two entries afterwards
        std::int32_t palOffset = 0;
    };
    std::vector<Picture> changed;   // the pictures whose data or entries changed, in order
    std::int32_t filesRead = 0;
    bool unchanged = false;         // the ROM held every picture already
    std::int64_t changedBytes = 0;  // ROM bytes whose value differs from before
};

// What an import into a sprite whose palette others share does with the
// image's colours: maps them onto the palette, makes them the palette, or
// asks the user (saying how many sprites share it).
enum class OverworldPaletteChoice { Keep, Replace, Ask };

class PictureOperations {
public:
    PictureOperations(WindowPort& port, const RomDatabase& database, Language language);

    // Export button. Returns true when the BMP was written and shown, false
    // when a message ended it.
    bool PictureExport();

    // The bank list's selection changed.
    void BankSelected();

    enum class ClampResult { Done, Unsupported, Failed };
    // txtImage lost the focus. Failed: ended silently on a failure.
    ClampResult ClampPictureNumber();

    // Arrow buttons. Return the export's result; true when the text was no
    // number and nothing happened.
    bool ExportNext();
    bool ExportPrevious();

    // "ASCII to Unown".
    void UnownShortcut();

    struct DumpResult {
        bool completed = false;  // every picture of the bank was exported
        std::int32_t exported = 0;
    };
    // "Dump GFX Bank".
    DumpResult DumpBank(DumpFormat format = DumpFormat::Bmp);

    // "Apply Pointer Changes". True when both entries were written and the
    // export that follows succeeded.
    bool Repoint();

    // "Import bitmap": puts the image file of txtNewBMP into the picture of
    // txtImage, at txtNewGFX or where it fits. True when the ROM now holds
    // the image (changed or already so); false after a refusal's message,
    // with the ROM as it was. Touches no box.
    bool ImportBitmap(ImportResult* result = nullptr);

    // Every picture of the bank in txtBank of the ROM in txtRom, each read as
    // the export reads it, the ROM opened once. Empty after the export's
    // message when the ROM or the bank is refused; a picture the export would
    // refuse stays undrawn with that message, which is shown to no one.
    std::optional<BankPictures> ReadBankPictures();

    // Picture n of bank ("0" to "5") of the ROM in txtRom, as the export
    // shows it, with its 16 colours as the GBA keeps them. Empty, showing no
    // message, when the ROM cannot be read or is unknown, and with the
    // refusal's text in refusal when the bank or the picture is refused
    // (past, when given, says whether n lies past the bank's pictures).
    std::optional<ShownPicture> ReadShownPicture(std::string_view bank, std::int32_t n, std::string& refusal,
                                                 bool* past = nullptr);

    // Several pictures, of any banks, put into the ROM of txtRom as one
    // change: each on the ROM as the ones before left it, then the file
    // replaced once and recorded as description; after any refusal (whose
    // message names the change's file) nothing at all. With grouped, each
    // group of changes is judged on its own, as GroupedChange says.
    bool ImportChanges(std::span<const PictureChange> changes, const std::string& description,
                       ImportResult* result = nullptr, GroupedChange* grouped = nullptr);

    // The bank's contact sheet as an RGBA PNG file at path (a box text),
    // columns (1 to 64) cells to a row. Each undrawn picture's message is
    // shown. Empty after a message when the ROM or the bank is refused or
    // the file cannot be written.
    std::optional<SheetImage> WriteBankSheet(const std::string& path, int columns);
    // Whether txtRom names a ROM of the database; false after the message
    // that says why not.
    bool RomKnown() { return Identify().ok; }

    // "Import GFX Bank": after asking, puts back every picture file of the
    // folder that a dump of the bank in txtBank would have written, in
    // increasing picture order, each as ImportBitmap would on the ROM the
    // ones before left; the ROM file is replaced once at the end. True when
    // every file went in (or the folder held none); false after a message,
    // with the ROM as it was.
    bool ImportBank(const std::string& folder = "pics", BankImportResult* result = nullptr);

    // txtImage holding a picture's name or pack folder name, on a bank of
    // names (txtBank), gets the picture's number; any other text stays. Quiet.
    void ResolvePictureName();

    // The names of the ROM in txtRom; empty after a message (with tell)
    // when the ROM is refused or its record gives no names table.
    std::optional<PictureNames> ReadNames(bool tell = true);

    // Writes name into picture n's entry of the names table, as one change
    // of the ROM. False after a message, with the ROM as it was, for a
    // name that is empty, too long or holds a character the games lack, or
    // a picture past the table.
    bool RenamePicture(std::int32_t n, const std::string& name);
    // Whether a picture of too many colours is fitted: by colourFitting,
    // asking the user when it says so. An accepted fit is added to
    // fittedImages. For an icon, palette is the icon palette fitted to.
    bool AcceptFit(const std::string& file, std::size_t colours, int largestChange,
                   std::optional<int> palette = std::nullopt);
    // For imports into overworld sprites.
    OverworldPaletteChoice overworldPalette = OverworldPaletteChoice::Keep;

    // The window's state for the run.
    ColourFitting colourFitting = ColourFitting::Refuse;
    // The pictures the latest import fitted, in the order it read them.
    std::vector<FittedImage> fittedImages;
    BankTables bankTables;
    std::vector<std::uint8_t> TileBuffer;
    std::vector<std::uint8_t> PixelBuffer;
    BmpPaletteEntries BmpPalette{};

private:
    struct Identified {
        bool ok = false;
        const RomRecord* record = nullptr;
    };
    // Reads the game code of txtRom and finds its record; shows message 100
    // (or why the file could not be read) when that fails. With keep, the
    // file stays open there for the reads that follow.
    Identified Identify(RomFile* keep = nullptr);
    // Chooses the tables of the bank in txtBank (followed to where the ROM's
    // own pointers put them) and stores the fields the operation uses besides
    // the two tables and the count; false, after the bank's message, when the
    // record lacks them.
    enum class Uses { TablesOnly, Height, HeightAndPrefix };
    bool UseBankTables(const RomRecord& record, const RomFile& file, Uses uses);
    void Show(int id, MessageStyle style, std::initializer_list<std::string_view> args = {});
    // The one place a picture's name in txtImage becomes its number, for
    // every operation that reads the box.
    void NameToNumber(const RomRecord& record, const RomBytes& rom);
    // The record of the ROM in txtRom, opened into file; null, showing
    // nothing, when it cannot be read or is unknown.
    const RomRecord* QuietRecord(RomFile& file) const;
    void ShowText(std::string text, MessageStyle style);
    // The picture number in imageText, read strictly; with a count, also
    // refused outside 0 to count - 1. Empty after its message.
    std::optional<double> PictureNumber(const std::string& imageText,
                                        std::optional<std::int32_t> count = std::nullopt);
    // The picture number of imageText for the current bank's tables: a number
    // from 0 to PicCount - 1 that names one whole entry. Empty after its message.
    std::optional<double> EntryNumber(const std::string& imageText);
    // The offset of picture n's pixels (see PictureStore::PictureEntry); empty after its message.
    std::optional<std::int32_t> PictureOffset(const RomBytes& rom, double n, const std::string& imageText);
    // Both offsets lie inside the file; false after the message for the first that does not.
    bool OffsetsInsideFile(const RomBytes& rom, std::int32_t picOffset, std::int32_t palOffset);

    // The export's steps after the tables are chosen, on a ROM whose entries
    // rom gives and whose blocks readBlock brings: the dump runs them once
    // per picture, on the ROM read once into memory.
    bool ExportFrom(const RomBytes& rom, const BlockReader& readBlock);

    // The steps of an import.
    // The bank's tables, checked for a place to import into; false after its message.
    bool ImportableTables();
    // The ROM of txtRom identified in file, the bank's tables chosen and
    // found importable, for an import of pictures into the bank; null after
    // a message. Forgets the pictures fitted before.
    const RomRecord* OpenBankForImport(RomFile& file);
    // The whole ROM read from an open file, with what imports need to know of it.
    bool LoadImportRom(RomFile& file, const RomRecord& record, ImportRom& rom);
    // Puts the image file imageName into picture n of the current bank of
    // rom, in memory only. gfxText: where the tiles go ("choose" when blank).
    // False after a refusal's message, with rom as it was.
    // With a chooser, imageName only names the change; the chooser decides.
    bool ImportPicture(ImportRom& rom, double n, const std::string& imageText, const std::string& imageName,
                       const std::string& gfxText, ImportResult& done, const PictureChooser* chooser = nullptr);
    // The image file read and given indices and a palette against the
    // current palette, for picture imageText of height rows; empty after the
    // message that refuses it.
    std::optional<MatchedImage> MatchImage(const std::string& imageText, const std::string& imageName, int height,
                                           const std::array<std::uint16_t, 16>& current);
    // The image file read, and refused unless it has the bank's width and
    // height rows; empty after the message.
    // A picture of frames side by side gives its own size in picture.
    std::optional<ImportImage> LoadImage(const std::string& imageText, const std::string& imageName, int height,
                                         const PictureTiles* picture = nullptr);
    // ImportPicture for an overworld sprite: the frames that changed, each
    // where it is unless another entry shares it (see overworld_import.cpp).
    bool ImportOverworld(ImportRom& rom, double n, const std::string& imageText, const std::string& imageName,
                         const std::string& gfxText, ImportResult& done);
    // The one replacement of the ROM file, recorded in its history as the
    // change from before; false after its message.
    bool ReplaceRom(const std::string& romName, std::span<const std::uint8_t> before, const ImportRom& rom,
                    const std::string& description);

    // Picture n of the current bank from an open ROM, read as the export reads
    // it; the buffers are left zeroed.
    BankPicture ReadOnePicture(const RomFile& file, const BlockReader& readBlock, std::int32_t n,
                               std::span<std::uint8_t> tiles, std::span<std::uint8_t> pixels);

    // The compressed streams the imports of files (picture number → the
    // file, in folderPrefix) would make, made on several threads at once.
    // The image files are decoded there once, into images, for the imports
    // that follow.
    using ImageCache = std::map<std::string, std::optional<ImportImage>>;
    StreamCache CompressedStreamsOf(ImportRom& rom, const std::map<std::int32_t, std::vector<std::string>>& files,
                                    const std::string& folderPrefix, ImageCache& images) const;
    // While set, image files are read from and kept in it.
    ImageCache* images_ = nullptr;
    // The tiles an import finds in the ROM.
    std::vector<std::uint8_t> importTiles_;

    // While a bank import runs: the file whose refusal a message tells of.
    std::string refusedFile_;
    // While set, a message is kept there instead of shown.
    std::string* keptMessage_ = nullptr;

    WindowPort& port_;
    const RomDatabase& database_;
    Language language_;
    LunarCompress lunar_;
    PictureStore store_;
};

}  // namespace pelloran
