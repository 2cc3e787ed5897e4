/*
 * Turns one command line into one exit status: the arguments are parsed and checked, a row of a
 * command table is picked, and its handler runs with only what it needs. Handlers come in four
 * function types, and the type held by a row decides whether the database is loaded and whether a
 * console window is built. Window commands put their arguments into the boxes of a ConsolePort,
 * run an operation of PictureOperations on them, then print results from the boxes or from a
 * result structure. Results go to out and messages to err. Argument checks come before any
 * reading, because handlers index and convert their arguments without testing them again.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <variant>

#include "banks/folders/species_folder.h"
#include "banks/folders/species_pack.h"
#include "banks/picture_operations.h"
#include "banks/rom/history_operations.h"
#include "banks/rom/rom_history.h"
#include "banks/tables/table_finder.h"
#include "cli/console_port.h"
#include "common/numbers.h"
#include "common/strings.h"
#include "common/text.h"
#include "romdb/database_path.h"
#include "romdb/rom_database.h"

namespace pelloran {
namespace {

// Handlers return only kOk or kFailed. kUsage is for command lines turned down before the ROM or
// the database is touched, so a script can tell a mistyped command from an operation that failed.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// A command's arguments, after its name.
using Params = std::vector<std::string>;

// Keeps a code read from arbitrary bytes on one printable line. Printable ASCII passes through, a
// backslash included, and other bytes become four characters: a zero byte prints as \x00 and 0xFF
// as \xFF.
std::string EscapedCode(const std::string& code) {
    std::string out;
    // The element type must be unsigned: where plain char is signed, a byte such as 0xFF would
    // reach snprintf as a negative int and print as eight hex digits instead of two.
    for (unsigned char c : code) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // Backslash, x, two hex digits and the terminating zero make exactly five.
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Returns the status as well as printing, so that callers can write the message and leave in one
// return statement.
int UsageError(std::ostream& err, const std::string& problem) {
    err << "pelloran-cli: " << problem << "\n"
        << "Try 'pelloran-cli --help'.\n";
    return kUsage;
}

// Only sets a flag, since little else is allowed inside a signal handler. The flag is a static
// member because a plain function has no port object to reach.
void InterruptHandler(int) { ConsolePort::interrupted = 1; }

// The window that a command drives: the console port with the boxes filled
// in as the window shows them at start, plus the operations.
struct ConsoleWindow {
    // Members are initialised in the order they are declared, not in the order of this list. As
    // ops is built from port, port has to stay declared before it.
    ConsoleWindow(std::ostream& err, bool terminal, const RomDatabase& database, Language language)
        : port(err, terminal), ops(port, database, language) {}
    ConsolePort port;
    PictureOperations ops;
    // The options given after the command's other arguments ("--fit").
    std::set<std::string> options;

    // Must run before a handler sets its own boxes, or it would overwrite them with the defaults.
    // A handler may then leave out what was not given: without a FILE argument, export keeps
    // poke.bmp.
    void Fill(const std::string& rom, const std::string& bank) {
        port.SetText(Box::Rom, rom);
        port.SetText(Box::Bank, bank);
        // Needs a bank of one digit: "6" selects index 6. An empty string or a longer number would
        // select a wrong entry, which is why CheckBank runs first for the window commands and the
        // species commands pass a fixed "1".
        port.SelectBank(bank[0] - '0');
        port.SetText(Box::Image, "0");
        port.SetText(Box::Bmp, "poke.bmp");
        port.SetText(Box::Unown, "A");
        port.SetText(Box::Gfx, "");
        port.SetText(Box::NewGfx, "");
        port.SetText(Box::NewBmp, "");
        port.SetText(Box::Pal, "");
    }
};

// Prints a box only if it was set since the port last forgot its settings. Fill sets both boxes to
// empty text, so a caller that wants just the operation's own offsets calls ForgetWhatWasSet
// between filling the boxes and running.
void PrintOffsets(std::ostream& out, const ConsolePort& port) {
    if (port.WasSet(Box::Gfx)) out << "GFX " << port.Text(Box::Gfx) << '\n';
    if (port.WasSet(Box::Pal)) out << "PAL " << port.Text(Box::Pal) << '\n';
}

int InfoLines(const std::string& rom, const RomDatabase& database, Language language, std::ostream& out,
              std::ostream& err) {
    RomFile file;
    GameCodeRead read;
    // The open status is kept in read so that one structure describes both outcomes. After a
    // successful open the next line replaces the whole structure, status included, so the status
    // has to be tested again before the record is looked up.
    read.status = file.Open(rom);
    if (read.status == OpenStatus::Opened) read = ReadGameCode(file);
    const std::int16_t index = read.status == OpenStatus::Opened ? FindRomRecord(database, read) : -1;
    // These three lines are printed before any failure is reported, so even a file that cannot be
    // opened gives them, with revision "none" and record -1.
    out << "code " << EscapedCode(read.code) << '\n'
        << "revision " << (read.revision ? std::to_string(*read.revision) : "none") << '\n'
        << "record " << index << '\n';
    if (read.status == OpenStatus::CannotOpen) {
        err << Text(msg::RomNotOpened, language, {DisplayText(rom)}) << '\n';
        return kFailed;
    }
    // Catches an opened ROM without a matching record as well as a file whose status is neither
    // Opened nor CannotOpen, since index is -1 for that one. Record 0 counts as no match here.
    if (index < 1) {
        err << Text(msg::UnsupportedRom, language) << '\n';
        return kFailed;
    }
    const RomRecord& record = database.Record(index);
    out << "name " << DisplayText(record.name) << '\n';
    for (const BankDescription& bank : BankDescriptions()) {
        // The lines need no frames, so no scan for them.
        const FollowedSelection followed = SelectFollowedBankTables(record, RomBytes(file), bank.number, false);
        const BankSelection& s = followed.selection;
        out << "bank " << bank.number << ' ';
        // A refused bank takes one line and does not change the exit status; the banks after it
        // are still described.
        if (s.refusal != 0) {
            out << "refused " << s.refusal << ' ' << RefusalText(s, language) << '\n';
            continue;
        }
        // Pictures of another width than the first banks' say theirs.
        out << "gfx " << ToHex(s.tables.GfxTable) << " pal " << ToHex(s.tables.PalTable) << " count "
            << s.tables.PicCount << " height " << s.tables.BmpHeight
            << (s.tables.Width != kBmpWidth || SizedByEntries(s.tables.Storage)
                    ? " width " + std::to_string(s.tables.Width)
                    : "")
            << " prefix " << s.tables.DumpPrefix
            << (s.tables.Storage != PictureStorage::Compressed ? " uncompressed" : "")
            << (followed.moved ? " moved" : "") << '\n';
    }
    return kOk;
}

// The database line comes last and in every case: it says which file an
// unsupported ROM was looked up in.
int Info(const Params& params, const RomDatabase& database, Language language, std::ostream& out, std::ostream& err) {
    // The early returns of InfoLines are the reason for the split: whichever way it ends, control
    // comes back here, the database line is still printed and the status is passed on unchanged.
    const int status = InfoLines(params[0], database, language, out, err);
    out << "database " << (database.SourceFile().empty() ? "built-in" : DisplayText(database.SourceFile())) << '\n';
    return status;
}

// The search reads the ROM alone, whatever the database holds.
int Detect(const Params& params, Language language, std::ostream& out, std::ostream& err) {
    const std::string& romName = params[0];
    std::vector<std::uint8_t> bytes;
    RomFile rom;
    // The order inside the condition matters. A failed open skips the rest, and the comma operator
    // sizes the buffer before ReadAt fills it. A short read counts as a failure too, so the search
    // does not run on a buffer with an unread tail.
    if (rom.Open(romName) != OpenStatus::Opened ||
        (bytes.resize(static_cast<std::size_t>(rom.Size())), rom.ReadAt(0, bytes) != bytes.size())) {
        err << Text(msg::RomNotOpened, language, {DisplayText(romName)}) << '\n';
        return kFailed;
    }
    const TableSearch search = FindTables(bytes);
    if (search.status != TableSearch::Status::Found) {
        const int id = search.status == TableSearch::Status::NotGbaRom ? msg::NotGbaRom : msg::NoTablesFound;
        err << Text(id, language, {DisplayText(romName)}) << '\n';
        return kFailed;
    }
    // Reached only after a successful search, so out receives either the whole section or nothing
    // and can be redirected into a file.
    out << SectionText(search);
    return kOk;
}

// The window commands: the boxes are filled in as at start, ROM and BANK put
// in, and the handler sets what else its control reads.

// PICTURE [FILE] of export, next and prev; the offsets printed afterwards are
// those the run sets.
void PutPicture(const Params& params, ConsolePort& port) {
    port.SetText(Box::Image, params[2]);
    if (params.size() > 3) port.SetText(Box::Bmp, params[3]);
    // Has to come after the boxes are filled and before the operation runs. Otherwise PrintOffsets
    // would also report GFX and PAL as set by Fill, with empty text.
    port.ForgetWhatWasSet();
}

int Export(const Params& params, ConsoleWindow& window, std::ostream& out) {
    PutPicture(params, window.port);
    const bool ok = window.ops.PictureExport();
    PrintOffsets(out, window.port);
    return ok ? kOk : kFailed;
}

// Shared by next and prev, which differ only in the member function they pass as step. The IMAGE
// line is printed even when the export fails, so the caller still learns which number the step
// arrived at.
int ExportStep(const Params& params, ConsoleWindow& window, std::ostream& out, bool (PictureOperations::*step)()) {
    ConsolePort& port = window.port;
    PutPicture(params, port);
    // The export does not touch txtImage, so its text after the run is the
    // text after the step and the clamp.
    const bool ok = (window.ops.*step)();
    out << "IMAGE " << port.Text(Box::Image) << '\n';
    PrintOffsets(out, port);
    return ok ? kOk : kFailed;
}

int Next(const Params& params, ConsoleWindow& window, std::ostream& out) {
    return ExportStep(params, window, out, &PictureOperations::ExportNext);
}

int Previous(const Params& params, ConsoleWindow& window, std::ostream& out) {
    return ExportStep(params, window, out, &PictureOperations::ExportPrevious);
}

int Clamp(const Params& params, ConsoleWindow& window, std::ostream& out) {
    window.port.SetText(Box::Image, params[2]);
    const auto result = window.ops.ClampPictureNumber();
    out << "IMAGE " << window.port.Text(Box::Image) << '\n';
    // Unsupported is the only result that fails. The others return kOk, and the IMAGE line,
    // printed in each case, shows the number to go on with.
    return result == PictureOperations::ClampResult::Unsupported ? kFailed : kOk;
}

int Dump(const Params& params, ConsoleWindow& window, std::ostream& out) {
    // The flag is static and outlives a command. RunCommandLine can be called more than once in a
    // process, so an interrupt left from an earlier dump has to be cleared before the handler is
    // installed.
    ConsolePort::interrupted = 0;
    // The handler that was installed before is kept and put back after the dump, so that Ctrl+C
    // has its former effect outside it.
    const auto previous = std::signal(SIGINT, InterruptHandler);
    const PictureOperations::DumpResult result =
        window.ops.DumpBank(params.size() > 2 ? DumpFormat::Png : DumpFormat::Bmp);
    // A third argument can only be --png, because CheckDump has turned down anything else; its
    // presence alone therefore decides the format.
    std::signal(SIGINT, previous);
    window.port.FinishProgress();
    // Printed for an incomplete dump as well: the count says how many pictures were exported, and
    // the exit status says whether the run got to its end.
    out << "dumped " << result.exported << '\n';
    return result.completed ? kOk : kFailed;
}

int Repoint(const Params& params, ConsoleWindow& window, std::ostream& out) {
    ConsolePort& port = window.port;
    port.SetText(Box::Image, params[2]);
    // GFX and PAL are inputs here, while in export they are only outputs. Forgetting the settings
    // below keeps these typed values from being printed back as if the operation had set them.
    port.SetText(Box::Gfx, params[3]);
    port.SetText(Box::Pal, params[4]);
    if (params.size() > 5) port.SetText(Box::Bmp, params[5]);
    port.ForgetWhatWasSet();
    const bool ok = window.ops.Repoint();
    PrintOffsets(out, port);
    return ok ? kOk : kFailed;
}

// The shortcut may change the picture number and the selected bank, so all three values are read
// back from the port after it. No outcome is checked, and the status is kOk in every case.
int Unown(const Params& params, ConsoleWindow& window, std::ostream& out) {
    ConsolePort& port = window.port;
    port.SetText(Box::Unown, params[2]);
    window.ops.UnownShortcut();
    out << "UNOWN " << port.Text(Box::Unown) << '\n'
        << "IMAGE " << port.Text(Box::Image) << '\n'
        << "BANK " << port.SelectedBank() << '\n';
    return kOk;
}

// The pictures whose colours an import fitted, before its own lines.
void PrintFitted(std::ostream& out, const PictureOperations& ops) {
    // The list is empty when no picture had to be fitted, and then nothing is printed.
    for (const FittedImage& fitted : ops.fittedImages) {
        out << "fitted " << fitted.file << ' ' << fitted.colours << " colours into 16, largest change "
            << fitted.largestChange << '\n';
    }
}

// Gives the import commands the same last line: either "unchanged" or the count of changed bytes,
// and never "changed 0" for an import reported as unchanged.
void PrintChange(std::ostream& out, bool unchanged, std::size_t changedBytes) {
    if (unchanged) {
        out << "unchanged\n";
    } else {
        out << "changed " << changedBytes << '\n';
    }
}

int Import(const Params& params, ConsoleWindow& window, std::ostream& out) {
    const Params& args = params;
    ConsolePort& port = window.port;
    port.SetText(Box::Image, args[2]);
    port.SetText(Box::NewBmp, args[3]);
    // Without the argument the box keeps the empty text from Fill, so an import without GFX leaves
    // the place to the operation.
    if (args.size() > 4) port.SetText(Box::NewGfx, args[4]);
    // No export afterwards: the two entries and what changed say it all.
    ImportResult result;
    // A failed import returns before anything is written to out, so a GFX or PAL line there means
    // that the import was done.
    if (!window.ops.ImportBitmap(&result)) return kFailed;
    PrintFitted(out, window.ops);
    out << "GFX " << ToHex(result.picOffset) << '\n' << "PAL " << ToHex(result.palOffset) << '\n';
    // A negative tag means that there is no palette tag to report, so the line is left out.
    if (result.paletteTag >= 0) {
        out << "palette " << ToHex(result.paletteTag) << " shared by " << result.paletteSharedBy << '\n';
    }
    PrintChange(out, result.unchanged, result.changedBytes);
    return kOk;
}

// COLUMNS of sheet: nothing but digits, 1 to kMaxSheetColumns.
std::optional<int> SheetColumns(const Params& params) {
    // Called twice, by CheckSheet to validate and by Sheet to get the value. With three arguments
    // or fewer it gives the default, so an empty result implies that params[3] exists.
    if (params.size() <= 3) return kDefaultSheetColumns;
    const std::string& text = params[3];
    // At most nine digits keeps std::stoi from throwing: 999999999 still fits a 32-bit int, while
    // ten digits might not. Signs and spaces fail the digit test, and text that fails it becomes
    // 0, which the range test below rejects. "007" is accepted as 7.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    const int columns = digits ? std::stoi(text) : 0;
    if (columns < 1 || columns > kMaxSheetColumns) return std::nullopt;
    return columns;
}

int Sheet(const Params& params, ConsoleWindow& window, std::ostream& out) {
    // The dereference relies on CheckSheet having accepted the same arguments; without that check
    // a bad COLUMNS would dereference an empty optional.
    const std::optional<SheetImage> sheet = window.ops.WriteBankSheet(params[2], *SheetColumns(params));
    if (!sheet) return kFailed;
    out << "sheet " << sheet->drawn << ' ' << sheet->width << 'x' << sheet->height << '\n';
    return kOk;
}

int ImportBank(const Params& params, ConsoleWindow& window, std::ostream& out) {
    BankImportResult result;
    if (!window.ops.ImportBank(params.size() > 2 ? params[2] : "pics", &result)) return kFailed;
    PrintFitted(out, window.ops);
    for (const BankImportResult::Picture& p : result.changed) {
        out << "PICTURE " << ToHex(p.number) << " GFX " << ToHex(p.picOffset) << " PAL " << ToHex(p.palOffset) << '\n';
    }
    out << "imported " << result.filesRead << '\n';
    PrintChange(out, result.unchanged, result.changedBytes);
    return kOk;
}

int History(const Params& params, Language language, std::ostream& out, std::ostream& err) {
    RomHistory history;
    // Only a damaged history is an error. With any other status the recorded changes are listed,
    // and an empty list prints nothing and returns kOk.
    if (ReadRomHistory(params[0], history) == HistoryStatus::Damaged) {
        err << Text(msg::HistoryDamaged, language, {DisplayText(params[0]), DisplayText(HistoryPath(params[0]))})
            << '\n';
        return kFailed;
    }
    for (std::size_t i = 0; i < history.changes.size(); ++i) {
        const RecordedChange& change = history.changes[i];
        // Changes are numbered from 1 in the order they are stored.
        out << i + 1 << ' ' << (change.done ? "done" : "undone") << ' ' << LocalTimeText(change.time) << ' '
            << change.ChangedBytes() << ' ' << DisplayText(change.description) << '\n';
    }
    return kOk;
}

// Undo and redo run as the window's buttons do, on the ROM alone.
int HistoryStepCommand(const Params& params, Language language, std::ostream& out, std::ostream& err, bool undo) {
    // Only the ROM box is filled: no ConsoleWindow is built, so neither the database nor a bank is
    // needed. Messages go to err through this port.
    ConsolePort port(err, false);
    port.SetText(Box::Rom, params[0]);
    HistoryOperations operations(port, language);
    const HistoryStep step = undo ? operations.Undo() : operations.Redo();
    if (step.status != HistoryStep::Status::Done) return kFailed;
    out << (undo ? "undone " : "redone ") << step.number << ' ' << DisplayText(step.description) << '\n';
    return kOk;
}

int Undo(const Params& params, Language language, std::ostream& out, std::ostream& err) {
    return HistoryStepCommand(params, language, out, err, true);
}

int Redo(const Params& params, Language language, std::ostream& out, std::ostream& err) {
    return HistoryStepCommand(params, language, out, err, false);
}

// Checks of the arguments that need neither the ROM nor the database, so a
// mistyped command line is a usage error before anything is read. Each gives
// the problem, or nothing when the arguments are fine.
using Problem = std::optional<std::string>;

// BANK is the second argument of every command that drives the window.
Problem CheckBank(const Params& params) {
    // Indexing is allowed because the argument count is checked first and every row with a
    // WindowHandler asks for at least two arguments.
    const std::string& bank = params[1];
    if (DescribeBank(bank) != nullptr) return std::nullopt;
    std::string banks;
    const std::span<const BankDescription> all = BankDescriptions();
    // Joins the numbers as a sentence would: nothing before the first, " or " before the last and
    // a comma before the others. Three banks 0, 1 and 2 would read "0, 1 or 2". The list comes
    // from the descriptions, so a new bank appears in the message by itself.
    for (std::size_t k = 0; k < all.size(); ++k) {
        banks += (k == 0 ? "" : k + 1 == all.size() ? " or " : ", ") + std::string(all[k].number);
    }
    return "BANK must be " + banks + ", not '" + bank + "'";
    return std::nullopt;
}

Problem CheckDump(const Params& params) {
    if (params.size() > 2 && params[2] != "--png") {
        return "unknown option '" + params[2] + "' for 'dump' (only --png)";
    }
    return std::nullopt;
}

Problem CheckSheet(const Params& params) {
    // Reading params[3] in the message is within bounds, because fewer arguments give the default
    // and so do not get here.
    if (!SheetColumns(params)) return "COLUMNS must be a whole number from 1 to 64, not '" + params[3] + "'";
    return std::nullopt;
}

// The picture number of species and import-species: a whole number, as
// the dump names them; empty after its message.
std::optional<std::int32_t> SpeciesNumber(const std::string& text, Language language, std::ostream& err) {
    // The same digit test as in SheetColumns, with the same nine-digit limit for std::stoi. The
    // result cannot be negative, since "-1" fails the test, and the callers count on that when
    // they cast the number to an index.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        err << Text(msg::PictureNumberNotNumber, language, {text}) << '\n';
        return std::nullopt;
    }
    return std::stoi(text);
}

// PICTURE of the commands of a whole Pokemon: a name or pack folder name
// stands for its number, as in the window's number box.
std::optional<std::int32_t> PictureOf(const std::string& text, ConsoleWindow& window, Language language,
                                      std::ostream& err) {
    // The number box carries the text in and the result out: the name is resolved in place, then
    // the box is read back. Text that is still no number afterwards is reported by SpeciesNumber,
    // so the outcome of the resolving is not tested here.
    window.port.SetText(Box::Image, text);
    window.ops.ResolvePictureName();
    return SpeciesNumber(window.port.Text(Box::Image), language, err);
}

int Species(const Params& params, ConsoleWindow& window, Language language, std::ostream& out, std::ostream& err) {
    const std::optional<std::int32_t> n = PictureOf(params[1], window, language, err);
    if (!n) return kFailed;
    const std::string folder = params.size() > 2 ? params[2] : DefaultSpeciesFolder(*n);
    // The name line is an extra. If the names cannot be read, the number lies past the end of the
    // list or the name is empty, the line is left out and the export goes on.
    if (const std::optional<PictureNames> names = window.ops.ReadNames(false)) {
        if (static_cast<std::size_t>(*n) < names->names.size() && !names->names[static_cast<std::size_t>(*n)].empty()) {
            out << "name " << *n << ' ' << names->names[static_cast<std::size_t>(*n)] << '\n';
        }
    }
    SpeciesResult result;
    const bool ok = ExportSpecies(window.ops, window.port, language, *n, folder, result);
    // Notes and the files already written are listed before the status is decided, so a failed
    // export still tells what it left in the folder.
    for (const std::string& note : result.notes) err << note << '\n';
    for (const std::string& file : result.files) out << "wrote " << file << '\n';
    return ok ? kOk : kFailed;
}

int ImportSpeciesFolder(const Params& params, ConsoleWindow& window, Language language, std::ostream& out,
                        std::ostream& err) {
    const std::optional<std::int32_t> n = PictureOf(params[1], window, language, err);
    if (!n) return kFailed;
    const std::string folder = params.size() > 2 ? params[2] : DefaultSpeciesFolder(*n);
    SpeciesResult result;
    if (!ImportSpecies(window.ops, window.port, language, *n, folder, result)) return kFailed;
    PrintFitted(out, window.ops);
    for (const std::string& file : result.files) out << "read " << file << '\n';
    PrintChange(out, result.import.unchanged, static_cast<std::size_t>(result.import.changedBytes));
    return kOk;
}

int Names(const Params&, ConsoleWindow& window, Language, std::ostream& out, std::ostream&) {
    const std::optional<PictureNames> names = window.ops.ReadNames();
    if (!names) return kFailed;
    // The two lists run in parallel: folders is read with the index of names, so it must have at
    // least as many entries.
    for (std::size_t n = 0; n < names->names.size(); ++n) {
        out << n << ' ' << names->names[n] << ' ' << names->folders[n] << '\n';
    }
    return kOk;
}

int Rename(const Params& params, ConsoleWindow& window, Language language, std::ostream& out, std::ostream& err) {
    const std::optional<std::int32_t> n = PictureOf(params[1], window, language, err);
    // The test of n has to come first: it stops the evaluation before *n is read when the picture
    // was not found.
    if (!n || !window.ops.RenamePicture(*n, params[2])) return kFailed;
    out << "renamed " << *n << ' ' << params[2] << '\n';
    return kOk;
}

int ExportPackFolders(const Params& params, ConsoleWindow& window, Language language, std::ostream& out,
                      std::ostream& err) {
    PackResult result;
    const bool ok = ExportPack(window.ops, window.port, language, params.size() > 1 ? params[1] : "pokemon", result);
    for (const std::string& note : result.notes) err << note << '\n';
    for (const std::string& file : result.files) out << "wrote " << file << '\n';
    return ok ? kOk : kFailed;
}

constexpr std::string_view kSkipRefused = "--skip-refused";

int ImportPackFolders(const Params& params, ConsoleWindow& window, Language language, std::ostream& out,
                      std::ostream&) {
    const bool skip = params.back() == kSkipRefused;
    // Counts the arguments without the option, so that the option is not taken for a folder.
    // "import-pack a.gba --skip-refused" gives 2 - 1 = 1 and the default pokemon; with a folder
    // between them it is 3 - 1 = 2, and params[1] is used.
    const std::size_t folders = params.size() - (skip ? 1 : 0);
    PackResult result;
    if (!ImportPack(window.ops, window.port, language, folders > 1 ? params[1] : "pokemon", skip, result)) {
        return kFailed;
    }
    for (const std::string& file : result.files) out << "read " << file << '\n';
    for (const std::string& folder : result.skipped) out << "skipped " << folder << '\n';
    PrintChange(out, result.import.unchanged, static_cast<std::size_t>(result.import.changedBytes));
    return kOk;
}

Problem CheckImportPack(const Params& params) {
    // Starts at 1 because the ROM's name may be anything. A lone "-" passes as a folder name. For
    // "a.gba --skip-refused pack" the option is found at 1 while the last index is 2, so its place
    // is the problem reported.
    for (std::size_t k = 1; k < params.size(); ++k) {
        const std::string& p = params[k];
        const bool last = k + 1 == params.size();
        if (p == kSkipRefused && !last) return "--skip-refused comes last";
        if (p.size() > 1 && p[0] == '-' && p != kSkipRefused) return "unknown option '" + p + "' for 'import-pack'";
    }
    // Two plain folder names pass the loop, since neither starts with a dash, and are caught here.
    if (params.size() == 3 && params[2] != kSkipRefused) return "only --skip-refused may follow FOLDER";
    return std::nullopt;
}

// What a handler is given tells the dispatcher what to prepare: the ROM's
// name alone, the database as well, the console window on ROM and BANK, or
// the console window on ROM alone for the commands of a whole Pokemon.
using RomHandler = int (*)(const Params&, Language, std::ostream& out, std::ostream& err);
using DatabaseHandler = int (*)(const Params&, const RomDatabase&, Language, std::ostream& out, std::ostream& err);
using WindowHandler = int (*)(const Params&, ConsoleWindow&, std::ostream& out);
using SpeciesHandler = int (*)(const Params&, ConsoleWindow&, Language, std::ostream& out, std::ostream& err);

// One row holds everything the dispatcher and the help need to know about a command, so a new
// command takes a handler and a row, and entries in kTrailingOptions if it has options of that
// kind.
struct Command {
    const char* name;
    // Both limits are inclusive and count the arguments after the command's name, once the
    // trailing options have been taken off. The handler and the check index params on the strength
    // of minArgs.
    std::size_t minArgs;
    std::size_t maxArgs;
    const char* arguments;  // the usage line after the name
    const char* summary;    // the help's right column; '\n' starts another line of it
    // The alternative held here is chosen by the handler's signature. Giving a handler another
    // signature therefore also changes what is loaded and which boxes are filled before it runs.
    std::variant<RomHandler, DatabaseHandler, WindowHandler, SpeciesHandler> handler;
    // Null when the count of arguments, and BANK where there is one, is all there is to check.
    Problem (*check)(const Params&);
};

// In the order of the help. Every row with a WindowHandler has BANK second;
// the dispatcher checks it before the row's own check.
// clang-format off
const Command kCommands[] = {
    {"info", 1, 1, "ROM",
     "game code, revision, database record, the seven banks", Info, nullptr},
    {"export", 3, 4, "ROM BANK PICTURE [FILE]",
     "export one picture (FILE default poke.bmp)", Export, nullptr},
    {"next", 3, 4, "ROM BANK PICTURE [FILE]",
     "export the picture after PICTURE", Next, nullptr},
    {"prev", 3, 4, "ROM BANK PICTURE [FILE]",
     "export the picture before PICTURE", Previous, nullptr},
    {"clamp", 3, 3, "ROM BANK PICTURE",
     "keep PICTURE below the bank's picture count", Clamp, nullptr},
    {"dump", 2, 3, "ROM BANK [--png]",
     "export every picture of the bank into pics/", Dump, CheckDump},
    {"repoint", 5, 6, "ROM BANK PICTURE GFX PAL [FILE]",
     "write new picture and palette offsets, then export", Repoint, nullptr},
    {"unown", 3, 3, "ROM BANK CHAR",
     "picture number of the Unown form of CHAR", Unown, nullptr},
    {"import", 4, 5, "ROM BANK PICTURE FILE [GFX]",
     "put the picture in FILE (BMP or PNG) back into the\n"
     "ROM: in place or in free space, or at GFX; --palette\n"
     "after them: an overworld sprite's palette becomes\n"
     "the image's colours", Import, nullptr},
    {"detect", 1, 1, "ROM",
     "find the ROM's picture tables and print a database\n"
     "section for it", Detect, nullptr},
    {"sheet", 3, 4, "ROM BANK FILE [COLUMNS]",
     "every picture of the bank in one PNG, COLUMNS\n"
     "(1 to 64, default 16) to a row", Sheet, CheckSheet},
    {"import-bank", 2, 3, "ROM BANK [FOLDER]",
     "put back every picture file of the bank that\n"
     "FOLDER (default pics) holds, as dump names them;\n"
     "--palette after them as for import", ImportBank, nullptr},
    {"history", 1, 1, "ROM",
     "the changes recorded in the ROM's history", History, nullptr},
    {"undo", 1, 1, "ROM",
     "take back the latest change still done", Undo, nullptr},
    {"redo", 1, 1, "ROM",
     "do the earliest undone change again", Redo, nullptr},
    {"species", 2, 3, "ROM PICTURE [FOLDER]",
     "write the Pokemon's pictures and palettes as a folder\n"
     "(default species/<number>): front.png, back.png,\n"
     "normal.pal, shiny.pal, icon.png, footprint.png", Species, nullptr},
    {"import-species", 2, 3, "ROM PICTURE [FOLDER]",
     "put back what such a folder holds, as one change", ImportSpeciesFolder, nullptr},
    {"names", 1, 1, "ROM",
     "every Pokemon picture's number, name and pack folder", Names, nullptr},
    {"rename", 3, 3, "ROM PICTURE NAME",
     "write NAME into the picture's entry of the names table", Rename, nullptr},
    {"export-pack", 1, 2, "ROM [FOLDER]",
     "every Pokemon's folder into FOLDER (default pokemon),\n"
     "named as the decompilations name them", ExportPackFolders, nullptr},
    {"import-pack", 1, 3, "ROM [FOLDER] [--skip-refused]",
     "put back every Pokemon folder of such a pack (or of\n"
     "a decompilation's graphics/pokemon), as one change", ImportPackFolders, CheckImportPack},
};
// clang-format on

// Options that commands take after all their other arguments, in any order
// among themselves.
struct TrailingOption {
    // An option belongs to a command only through a row with both names. import-species has a row
    // for --fit but none for --palette, so --palette after it is a usage error.
    const char* command;
    const char* option;
};
// clang-format off
const TrailingOption kTrailingOptions[] = {
    {"import", "--fit"},
    {"import-bank", "--fit"},
    {"import-species", "--fit"},
    {"import", "--palette"},
    {"import-bank", "--palette"},
};
// clang-format on

// The trailing options at the end of params, taken off them.
std::set<std::string> TakeTrailingOptions(const std::string& command, Params& params) {
    std::set<std::string> options;
    const auto known = [&](const std::string& text) {
        return std::any_of(std::begin(kTrailingOptions), std::end(kTrailingOptions),
                           [&](const TrailingOption& o) { return command == o.command && text == o.option; });
    };
    // Works backwards and stops at the first argument that is not an option of this command. From
    // "a.gba 1 7 new.png --fit --palette" it takes --palette, then --fit, and leaves four
    // arguments. An option given twice is taken off twice but stored once; one that stands before
    // an ordinary argument stays in params.
    while (!params.empty() && known(params.back())) {
        options.insert(params.back());
        params.pop_back();
    }
    return options;
}

// The pointer leads into the constant table, so it stays valid for the whole run. Names must match
// exactly; abbreviations give null.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

constexpr const char* kUsageHead =
    "Usage: pelloran-cli [--db FILE] [--lang LANG] COMMAND ARGS...\n"
    "\n"
    "Exports the sprite pictures of GBA Pokemon ROMs as 16-colour BMP or PNG files,\n"
    "puts edited pictures back, and repoints them. Each command does what the\n"
    "window's control of the same name does.\n"
    "\n"
    "Commands:\n";

constexpr const char* kUsageTail =
    "\n"
    "Examples:\n"
    "  pelloran-cli info ruby.gba\n"
    "  pelloran-cli export ruby.gba 1 25 pikachu.png\n"
    "  pelloran-cli import ruby.gba 1 25 pikachu.png\n"
    "  pelloran-cli dump ruby.gba 0\n"
    "\n"
    "BANK: 0 trainers, 1 Pokemon, 2 trainer backpics, 3 Pokemon backpics, 4 icons, 5 footprints,\n"
    "6 overworld sprites (each a strip of its frames side by side).\n"
    "Emerald, Fire Red and Leaf Green keep bank 2 uncompressed: each picture is as\n"
    "tall as its own size (256 or 320 rows), and import writes it back in place at\n"
    "that height.\n"
    "PICTURE counts from 0. GFX, PAL: hexadecimal ROM offsets without prefix.\n"
    "GFX and PAL may also be ROM addresses (8000000 to 9FFFFFF, as debuggers show them).\n"
    "A FILE name ending in .png writes an indexed PNG; dump --png writes PNG files.\n"
    "A FILE name ending in .pal is the picture's palette alone, as a JASC palette.\n"
    "import, import-bank and import-species take --fit after their other arguments\n"
    "(import and import-bank --palette too, for overworld sprites):\n"
    "a picture of more than 16 colours (an icon of colours no icon palette holds)\n"
    "is then brought down to the colours it may hold instead of being refused.\n"
    "\n"
    "Options:\n"
    "  --db FILE     the ROM database; default: pokeroms.ini in this folder, else the\n"
    "                copy installed with the program, else the built-in Ruby (US) record\n"
    "  --lang LANG   en, es or sv (default: from LC_ALL, LC_MESSAGES or LANG)\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 the operation ended with a message, 2 usage error.\n";

const std::string& UsageText() {
    // Built on the first call and kept, so later calls return a reference to the same text.
    static const std::string text = [] {
        constexpr std::size_t kIndent = 2;
        constexpr std::size_t kSummaryColumn = 41;
        std::string usage = kUsageHead;
        // The left column is padded to 41 characters. "  info ROM" has 10 and is filled up to 41.
        // The line of import-pack has 43, so it grows to 44 and its summary starts three columns
        // further right than the lines that follow it.
        for (const Command& command : kCommands) {
            std::string line = std::string(kIndent, ' ') + command.name;
            if (*command.arguments != '\0') line = line + ' ' + command.arguments;
            // A usage line too long for the left column still gets one space.
            line.resize(std::max(line.size() + 1, kSummaryColumn), ' ');
            std::string_view summary = command.summary;
            for (;;) {
                // Each pass writes one line of the summary. Without a further line break end is
                // npos, for which substr gives all that remains, and the loop ends. Otherwise the
                // written part and its line break are dropped, and the next line starts with
                // blanks in place of the command.
                const std::size_t end = summary.find('\n');
                usage += line;
                usage += summary.substr(0, end);
                usage += '\n';
                if (end == std::string_view::npos) break;
                summary.remove_prefix(end + 1);
                line.assign(kSummaryColumn, ' ');
            }
        }
        return usage + kUsageTail;
    }();
    return text;
}

}  // namespace

// Reports every outcome through its return value instead of ending the process, so it can be
// called from other code with string streams. The steps depend on their order: options, command,
// trailing options, argument count, checks, and only then the database and the handler.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    // The same text as --help, but on err and with the usage status, since nothing was asked for.
    if (args.empty()) {
        err << UsageText();
        return kUsage;
    }
    std::optional<std::string> databasePath;  // --db
    std::optional<Language> language;
    std::size_t at = 0;
    // Only options before the command are read here. The loop stops at the first argument that is
    // not one, with at left on the command's name; what follows the name belongs to the command.
    // If --db or --lang is repeated, the last value counts.
    for (; at < args.size(); ++at) {
        const std::string& a = args[at];
        if (a == "--help" || a == "-h") {
            out << UsageText();
            return kOk;
        }
        if (a == "--version") {
            out << "pelloran-cli " << PELLORAN_VERSION << '\n';
            return kOk;
        }
        if (a == "--db" || a == "--lang") {
            if (at + 1 >= args.size()) return UsageError(err, "option " + a + " needs a value");
            // Moves past the value so that the loop does not read it as an option or as the
            // command. The value is taken whatever it looks like: after --db, even "--help" is a
            // file name.
            const std::string& value = args[++at];
            if (a == "--db") {
                databasePath = value;
            } else if (value == "en" || value == "es" || value == "sv") {
                language = LanguageFromLocaleName(value);
            } else {
                return UsageError(err, "unknown language '" + value + "' (use en, es or sv)");
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-') return UsageError(err, "unknown option '" + a + "'");
        break;
    }
    if (at >= args.size()) return UsageError(err, "no command given");

    const std::string& name = args[at];
    Params params(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    const Command* command = FindCommand(name);
    if (command == nullptr) return UsageError(err, "unknown command '" + name + "'");
    const std::set<std::string> options = TakeTrailingOptions(name, params);
    // A mistyped option at the end of a command that takes options is no file or offset.
    const bool takesOptions = std::any_of(std::begin(kTrailingOptions), std::end(kTrailingOptions),
                                          [&](const TrailingOption& o) { return name == o.command; });
    // The known options are already gone, so one left at the end is misspelt or belongs to another
    // command. Without this test, "import a.gba 1 7 new.png --fitt" would have five arguments, an
    // allowed count, and --fitt would be taken as GFX.
    if (takesOptions && !params.empty() && params.back().starts_with("--")) {
        return UsageError(err, "unknown option '" + params.back() + "' for '" + name + "'");
    }
    // Has to follow the removal of the options, which would otherwise count as arguments, and
    // precede the checks, which index params without looking at its size.
    if (params.size() < command->minArgs || params.size() > command->maxArgs) {
        return UsageError(err, "wrong number of arguments for '" + name + "'");
    }
    // The console window is filled with BANK as the bank list's index.
    if (std::holds_alternative<WindowHandler>(command->handler)) {
        if (const Problem problem = CheckBank(params)) return UsageError(err, *problem);
    }
    if (command->check != nullptr) {
        if (const Problem problem = command->check(params)) return UsageError(err, *problem);
    }
    if (options.contains("--palette")) {
        // Only import and import-bank accept --palette, and both have BANK second, so params[1] is
        // the bank that CheckBank has just accepted.
        const BankDescription* bank = DescribeBank(params[1]);
        if (bank != nullptr && bank->colours != ColourSource::TaggedPalette) {
            return UsageError(err, "--palette is for the overworld sprites (bank 6) only");
        }
    }

    const Language lang = language.value_or(LanguageFromEnvironment());
    // Returns before the database is loaded, so detect, history, undo and redo work whatever state
    // the database is in and print no message about it.
    if (const auto* handler = std::get_if<RomHandler>(&command->handler)) return (*handler)(params, lang, out, err);
    // Loading needs somewhere to send its messages before the console window can exist, because
    // the window is itself built from the loaded database.
    ConsolePort databaseMessages(err, false);
    const RomDatabase database =
        LoadRomDatabase(databasePath ? *databasePath : DatabasePath(ExecutableDir()), databaseMessages);
    if (const auto* handler = std::get_if<DatabaseHandler>(&command->handler)) {
        return (*handler)(params, database, lang, out, err);
    }
    // Built after database and therefore destroyed before it, so the operations do not outlive the
    // records they were given.
    ConsoleWindow window(err, errIsTerminal, database, lang);
    window.options = options;
    // Both settings have to be made before the handler runs, as the handlers pass no options on to
    // the operations themselves.
    if (options.contains("--fit")) window.ops.colourFitting = ColourFitting::Fit;
    if (options.contains("--palette")) window.ops.overworldPalette = OverworldPaletteChoice::Replace;
    if (const auto* handler = std::get_if<SpeciesHandler>(&command->handler)) {
        // These commands have no BANK argument, and params[1] may be a picture or a folder or may
        // not exist. The window is therefore put on bank 1, the Pokemon.
        window.Fill(params[0], "1");
        return (*handler)(params, window, lang, out, err);
    }
    window.Fill(params[0], params[1]);
    // The three other alternatives have returned by now, so std::get cannot fail. A fifth handler
    // type would need its own branch above, or this would throw std::bad_variant_access.
    return std::get<WindowHandler>(command->handler)(params, window, out);
}

}  // namespace pelloran
