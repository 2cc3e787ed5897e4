/*
 * Gives the program's texts a number each and declares the lookups that turn a number and a
 * Language into UTF-8 text. A caller settles the Language first, from a locale name or from the
 * environment, then hands it with an id to LookupText or Text. LookupText can report that an id
 * has no text, while Text returns a plain string and so expects an id that exists. The constants
 * are bare keys into the table: changing a value here makes the same name fetch another text, or
 * none.
 */
#pragma once
// The string table: texts by number in English, Spanish and Swedish.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace pelloran {

// The values are 0, 1 and 2 in this order, so a value-initialised Language is English. That is
// also the fallback of LanguageFromLocaleName: "de_DE" gives English, "sv_SE.UTF-8" gives Swedish.
enum class Language { English, Spanish, Swedish };

// Spanish or Swedish of any region, anything else English. Takes a locale
// name such as "sv_SE.UTF-8", "es", "de_DE" or a bare language code.
Language LanguageFromLocaleName(std::string_view name);

// The language of the environment: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG decides; on Windows, without any of them, the user's
// locale in the system's settings.
Language LanguageFromEnvironment();

// Text of a string-table id in a language (UTF-8), empty when the id has none.
std::optional<std::string> LookupText(int id, Language language);

// Like LookupText, for ids the program knows to exist; every "%1", "%2", ...
// is replaced by the argument of that number.
std::string Text(int id, Language language, std::initializer_list<std::string_view> args = {});

// The ids that the program uses for messages of its own.
namespace msg {
// An id says nothing about the "%1", "%2" marks in its text and the compiler cannot check them, so
// look at the text before choosing the arguments of Text. They are string views: a caller has to
// turn a number into text first.
inline constexpr int UnsupportedRom = 100;
inline constexpr int NoTrainerPics = 101;
inline constexpr int NoMonsterPics = 102;
inline constexpr int UncompressedTrainerBacks = 103;
inline constexpr int NoTrainerBackPics = 104;
inline constexpr int NoMonsterBackPics = 105;
inline constexpr int DumpQuestion = 106;
inline constexpr int DumpQuestionTitle = 107;
inline constexpr int NoRomFiles = 120;
// The bank list's six names, in bank order from this id.
inline constexpr int FirstBankName = 14;
// The theme dialog.
inline constexpr int ThemeDialogTitle = 300;
inline constexpr int ThemeCancel = 301;
inline constexpr int ThemeOk = 302;
inline constexpr int ThemeRestart = 303;
// The numbers drop back from 303 to 130 here, as the list is not sorted by value. Search for a
// number before giving it to a new constant, because two constants with one value compile without
// complaint. A number absent from the list can still be taken: 15 to 19 have no constant, yet
// belong to the bank names that start at 14.
inline constexpr int PictureNumberNotNumber = 130;
inline constexpr int EntryOutsideRom = 131;
inline constexpr int PictureOffsetOutsideRom = 132;
inline constexpr int PaletteOffsetOutsideRom = 133;
inline constexpr int PictureTooLarge = 134;
inline constexpr int BmpNotWritten = 135;
inline constexpr int BmpNotLoaded = 136;
inline constexpr int PictureNumberOutsideBank = 137;
inline constexpr int OffsetBoxInvalid = 138;
inline constexpr int RomNotWritable = 139;
inline constexpr int RomNotOpened = 140;
inline constexpr int EntryNotRomAddress = 141;
inline constexpr int ImageNotRead = 142;
inline constexpr int ImageWrongSize = 143;
inline constexpr int ImageIndexAbove15 = 144;
// Not interchangeable with ImageColourNotInPaletteFile (252) or OverworldColourNotInPalette (427);
// each is a separate table entry, and a mix-up still compiles.
inline constexpr int ImageColourNotInPalette = 145;
inline constexpr int PictureNotImportable = 146;
inline constexpr int BankNotImportable = 147;
inline constexpr int GfxOffsetInvalid = 148;
inline constexpr int GfxOffsetNotFree = 149;
inline constexpr int NoFreeSpace = 150;
inline constexpr int RomNotReplaced = 151;
inline constexpr int PictureOffsetNotHex = 160;
inline constexpr int PaletteOffsetNotHex = 161;
// Differs from PictureOffsetOutsideRom (132) only by "Box" in the name; the palette pair, 163 and
// 133, is split the same way.
inline constexpr int PictureOffsetBoxOutsideRom = 162;
inline constexpr int PaletteOffsetBoxOutsideRom = 163;
inline constexpr int ImageTooManyColours = 180;
inline constexpr int ImageIndexPastTable = 181;
inline constexpr int BankImportFileRefused = 182;
inline constexpr int BankImportTwoFiles = 183;
inline constexpr int BankImportFolderNotRead = 184;
inline constexpr int BankImportQuestion = 185;
// This group runs from 170 to 178 and the one above starts at 180, so 179 is the only number
// between them. A larger addition needs another range.
inline constexpr int NotGbaRom = 170;
inline constexpr int NoTablesFound = 171;
inline constexpr int FindTablesQuestion = 172;
inline constexpr int FindTablesQuestionInFront = 173;
inline constexpr int DatabaseNotWritten = 174;
inline constexpr int FindTablesTitle = 175;
inline constexpr int SectionAdded = 176;
inline constexpr int DatabaseNotRead = 177;
inline constexpr int SectionWouldChangeOthers = 178;
inline constexpr int ThemeHint = 190;
inline constexpr int OpenRomTitle = 191;
inline constexpr int OpenRomFilter = 192;
inline constexpr int NoDisplay = 193;
inline constexpr int BankBrowserTitle = 200;
inline constexpr int BankBrowserHint = 201;
inline constexpr int PictureNotShown = 202;
inline constexpr int SheetNotWritten = 203;
inline constexpr int RawPictureSizeInvalid = 210;
inline constexpr int RawPictureOutsideRom = 211;
inline constexpr int RawImageWrongSize = 212;
inline constexpr int RawGfxNotAllowed = 213;
// Undo and redo have separate ids, so the direction must be known before the text is looked up. In
// each pair the redo id is the undo id plus one, as in 220 and 221 or 228 and 229; HistoryDamaged
// and HistoryNotWritten have no such partner.
inline constexpr int NothingToUndo = 220;
inline constexpr int NothingToRedo = 221;
inline constexpr int HistoryDamaged = 222;
inline constexpr int UndoSizeDiffers = 223;
inline constexpr int RedoSizeDiffers = 224;
inline constexpr int UndoChangedSince = 225;
inline constexpr int RedoChangedSince = 226;
inline constexpr int HistoryNotWritten = 227;
inline constexpr int UndoRomNotWritten = 228;
inline constexpr int RedoRomNotWritten = 229;
inline constexpr int NoMonsterIcons = 240;
inline constexpr int NoMonsterFootprints = 241;
inline constexpr int IconPaletteIndexPastCount = 242;
inline constexpr int IconColoursInNoPalette = 243;
inline constexpr int PalNotAnIconPalette = 244;
inline constexpr int FootprintPalNotEmpty = 245;
inline constexpr int FootprintTooManyColours = 246;
// One of several size messages, next to ImageWrongSize (143), RawImageWrongSize (212) and
// OverworldImageWrongSize (429).
inline constexpr int ImageWrongWidthAndHeight = 247;
inline constexpr int SpeciesFilesNotWritten = 250;
inline constexpr int SpeciesFolderEmpty = 251;
inline constexpr int ImageColourNotInPaletteFile = 252;
inline constexpr int NotAJascPalette = 253;
inline constexpr int FolderNotMade = 254;
inline constexpr int FileNotWritten = 255;
inline constexpr int PaletteFileNotForBank = 256;
inline constexpr int SpeciesButton = 257;
inline constexpr int SpeciesExportButton = 258;
inline constexpr int SpeciesImportButton = 259;
inline constexpr int WorkInRomFolder = 260;
inline constexpr int NoNamesTable = 450;
inline constexpr int NameTooLong = 451;
inline constexpr int NameCharacterMissing = 452;
inline constexpr int NameEmpty = 453;
inline constexpr int NamePastTable = 454;
inline constexpr int PackRefused = 455;
inline constexpr int PackRefusedLeftOut = 456;
inline constexpr int PackEmpty = 457;
inline constexpr int PackExportQuestion = 458;
inline constexpr int PackImportQuestion = 459;
inline constexpr int PackExported = 460;
inline constexpr int PackImported = 461;
inline constexpr int PackSkipped = 462;
inline constexpr int PackExportButton = 463;
inline constexpr int PackImportButton = 464;
inline constexpr int RenameButton = 465;
inline constexpr int FitQuestion = 480;
inline constexpr int IconFitQuestion = 481;
inline constexpr int FitQuestionTitle = 482;
inline constexpr int ColoursButton = 483;
inline constexpr int ColoursApplyButton = 484;
inline constexpr int ColoursRevertButton = 485;
inline constexpr int ShinyFromNormalButton = 486;
inline constexpr int NormalColoursLabel = 487;
inline constexpr int ShinyColoursLabel = 488;
inline constexpr int IconPaletteQuestion = 489;
inline constexpr int UnappliedColoursQuestion = 490;
inline constexpr int BackgroundSwatchTip = 491;
inline constexpr int ColoursTitle = 492;
// Back below the 450 group: these ids end at 430, and this list names nothing from 431 to 449.
inline constexpr int OverworldsBankName = 420;
inline constexpr int NoOverworlds = 421;
inline constexpr int OverworldPaletteTagMissing = 422;
inline constexpr int OverworldInfoInvalid = 423;
inline constexpr int OverworldFrameOutsideRom = 424;
inline constexpr int OverworldNoFrames = 425;
inline constexpr int OverworldRepointRefused = 426;
inline constexpr int OverworldColourNotInPalette = 427;
inline constexpr int OverworldPaletteQuestion = 428;
inline constexpr int OverworldImageWrongSize = 429;
inline constexpr int OverworldImageTooManyColours = 430;
}  // namespace msg

}  // namespace pelloran
