#include "cli/command_line.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include "banks/picture_operations.h"
#include "cli/console_port.h"
#include "common/numbers.h"
#include "common/strings.h"
#include "common/text.h"
#include "romdb/database_path.h"
#include "romdb/rom_database.h"

namespace pelloran {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "Usage: pelloran-cli [--db FILE] [--lang LANG] COMMAND ARGS...\n"
    "\n"
    "Exports the sprite pictures of GBA Pokemon ROMs as 16-colour BMP or PNG files,\n"
    "puts edited pictures back, and repoints them. Each command does what the\n"
    "window's control of the same name does.\n"
    "\n"
    "Commands:\n"
    "  info ROM                               game code, revision, database record, the four banks\n"
    "  export ROM BANK PICTURE [FILE]         export one picture (FILE default poke.bmp)\n"
    "  next ROM BANK PICTURE [FILE]           export the picture after PICTURE\n"
    "  prev ROM BANK PICTURE [FILE]           export the picture before PICTURE\n"
    "  clamp ROM BANK PICTURE                 keep PICTURE below the bank's picture count\n"
    "  dump ROM BANK [--png]                  export every picture of the bank into pics/\n"
    "  repoint ROM BANK PICTURE GFX PAL [FILE] write new picture and palette offsets, then export\n"
    "  unown ROM BANK CHAR                    picture number of the Unown form of CHAR\n"
    "  import ROM BANK PICTURE FILE [GFX]     put the picture in FILE (BMP or PNG) back into the\n"
    "                                         ROM: in place or in free space, or at GFX\n"
    "  sheet ROM BANK FILE [COLUMNS]          every picture of the bank in one PNG, COLUMNS\n"
    "                                         (1 to 64, default 16) to a row\n"
    "  import-bank ROM BANK [FOLDER]          put back every picture file of the bank that\n"
    "                                         FOLDER (default pics) holds, as dump names them\n"
    "\n"
    "Examples:\n"
    "  pelloran-cli info ruby.gba\n"
    "  pelloran-cli export ruby.gba 1 25 pikachu.png\n"
    "  pelloran-cli import ruby.gba 1 25 pikachu.png\n"
    "  pelloran-cli dump ruby.gba 0\n"
    "\n"
    "BANK: 0 trainers, 1 Pokemon, 2 trainer backpics, 3 Pokemon backpics.\n"
    "PICTURE counts from 0. GFX, PAL: hexadecimal ROM offsets without prefix.\n"
    "GFX and PAL may also be ROM addresses (8000000 to 9FFFFFF, as debuggers show them).\n"
    "A FILE name ending in .png writes an indexed PNG; dump --png writes PNG files.\n"
    "\n"
    "Options:\n"
    "  --db FILE     the ROM database; default: pokeroms.ini in this folder, else the\n"
    "                copy installed with the program, else the built-in Ruby (US) record\n"
    "  --lang LANG   en, es or sv (default: from LC_ALL, LC_MESSAGES or LANG)\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 the operation ended with a message, 2 usage error.\n";

struct Command {
    std::size_t minArgs;
    std::size_t maxArgs;
};

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"info", {1, 1}},  {"export", {3, 4}}, {"next", {3, 4}},    {"prev", {3, 4}},
        {"clamp", {3, 3}}, {"dump", {2, 3}},   {"repoint", {5, 6}}, {"unown", {3, 3}},
        {"import", {4, 5}}, {"sheet", {3, 4}}, {"import-bank", {2, 3}},
    };
    return commands;
}

std::string EscapedCode(const std::string& code) {
    std::string out;
    for (unsigned char c : code) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

int UsageError(std::ostream& err, const std::string& problem) {
    err << "pelloran-cli: " << problem << "\n" << "Try 'pelloran-cli --help'.\n";
    return kUsage;
}

void InterruptHandler(int) { ConsolePort::interrupted = 1; }

// The window that a command drives: the console port with the boxes filled
// in as the window shows them at start, plus the operations.
struct ConsoleWindow {
    ConsoleWindow(std::ostream& err, bool terminal, const RomDatabase& database, Language language)
        : port(err, terminal), ops(port, database, language) {}
    ConsolePort port;
    PictureOperations ops;

    void Fill(const std::string& rom, const std::string& bank) {
        port.SetText(Box::Rom, rom);
        port.SetText(Box::Bank, bank);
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

void PrintOffsets(std::ostream& out, const ConsolePort& port) {
    if (port.WasSet(Box::Gfx)) out << "GFX " << port.Text(Box::Gfx) << '\n';
    if (port.WasSet(Box::Pal)) out << "PAL " << port.Text(Box::Pal) << '\n';
}

int InfoLines(const std::string& rom, const RomDatabase& database, Language language, std::ostream& out,
              std::ostream& err) {
    const GameCodeRead read = ReadGameCode(rom);
    const std::int16_t index = read.status == OpenStatus::Opened ? FindRomRecord(database, read) : -1;
    out << "code " << EscapedCode(read.code) << '\n'
        << "revision " << (read.revision ? std::to_string(*read.revision) : "none") << '\n'
        << "record " << index << '\n';
    if (read.status == OpenStatus::CannotOpen) {
        err << Text(msg::RomNotOpened, language, {DisplayText(rom)}) << '\n';
        return kFailed;
    }
    if (index < 1) {
        err << Text(msg::UnsupportedRom, language) << '\n';
        return kFailed;
    }
    const RomRecord& record = database.Record(index);
    out << "name " << DisplayText(record.name) << '\n';
    for (int bank = 0; bank < 4; ++bank) {
        const BankSelection s = SelectBankTables(record, std::to_string(bank));
        out << "bank " << bank << ' ';
        if (s.refusal != 0) {
            out << "refused " << s.refusal << ' ' << Text(s.refusal, language) << '\n';
        } else {
            out << "gfx " << ToHex(s.tables.GfxTable) << " pal " << ToHex(s.tables.PalTable) << " count "
                << s.tables.PicCount << " height " << s.tables.BmpHeight << " prefix " << s.tables.DumpPrefix
                << '\n';
        }
    }
    return kOk;
}

// The database line comes last and in every case: it says which file an
// unsupported ROM was looked up in.
int Info(const std::string& rom, const RomDatabase& database, Language language, std::ostream& out,
         std::ostream& err) {
    const int status = InfoLines(rom, database, language, out, err);
    out << "database " << (database.SourceFile().empty() ? "built-in" : DisplayText(database.SourceFile()))
        << '\n';
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
    if (args.empty()) {
        err << kUsageText;
        return kUsage;
    }
    std::optional<std::string> databasePath;  // --db
    std::optional<Language> language;
    std::size_t at = 0;
    for (; at < args.size(); ++at) {
        const std::string& a = args[at];
        if (a == "--help" || a == "-h") {
            out << kUsageText;
            return kOk;
        }
        if (a == "--version") {
            out << "pelloran-cli " << PELLORAN_VERSION << '\n';
            return kOk;
        }
        if (a == "--db" || a == "--lang") {
            if (at + 1 >= args.size()) return UsageError(err, "option " + a + " needs a value");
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

    const std::string command = args[at];
    const std::vector<std::string> params(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    const auto found = Commands().find(command);
    if (found == Commands().end()) return UsageError(err, "unknown command '" + command + "'");
    if (params.size() < found->second.minArgs || params.size() > found->second.maxArgs) {
        return UsageError(err, "wrong number of arguments for '" + command + "'");
    }
    if (command != "info") {
        const std::string& bank = params[1];
        if (bank != "0" && bank != "1" && bank != "2" && bank != "3") {
            return UsageError(err, "BANK must be 0, 1, 2 or 3, not '" + bank + "'");
        }
    }
    int sheetColumns = kDefaultSheetColumns;
    if (command == "sheet" && params.size() > 3) {
        const std::string& text = params[3];
        const bool digits = !text.empty() && text.size() <= 9 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        sheetColumns = digits ? std::stoi(text) : 0;
        if (sheetColumns < 1 || sheetColumns > kMaxSheetColumns) {
            return UsageError(err, "COLUMNS must be a whole number from 1 to 64, not '" + text + "'");
        }
    }
    if (command == "dump" && params.size() > 2 && params[2] != "--png") {
        return UsageError(err, "unknown option '" + params[2] + "' for 'dump' (only --png)");
    }

    const Language lang = language.value_or(LanguageFromEnvironment());
    ConsolePort databaseMessages(err, false);
    const RomDatabase database =
        LoadRomDatabase(databasePath ? *databasePath : DatabasePath(ExecutableDir()), databaseMessages);

    if (command == "info") return Info(params[0], database, lang, out, err);

    ConsoleWindow window(err, errIsTerminal, database, lang);
    ConsolePort& port = window.port;
    PictureOperations& ops = window.ops;
    window.Fill(params[0], params[1]);

    if (command == "export" || command == "next" || command == "prev") {
        port.SetText(Box::Image, params[2]);
        if (params.size() > 3) port.SetText(Box::Bmp, params[3]);
        port.ForgetWhatWasSet();
        bool ok;
        if (command == "export") {
            ok = ops.PictureExport();
        } else {
            // The export does not touch txtImage, so its text after the run is
            // the text after the step and the clamp.
            ok = command == "next" ? ops.ExportNext() : ops.ExportPrevious();
            out << "IMAGE " << port.Text(Box::Image) << '\n';
        }
        PrintOffsets(out, port);
        return ok ? kOk : kFailed;
    }
    if (command == "clamp") {
        port.SetText(Box::Image, params[2]);
        const auto result = ops.ClampPictureNumber();
        out << "IMAGE " << port.Text(Box::Image) << '\n';
        return result == PictureOperations::ClampResult::Unsupported ? kFailed : kOk;
    }
    if (command == "dump") {
        ConsolePort::interrupted = 0;
        const auto previous = std::signal(SIGINT, InterruptHandler);
        const PictureOperations::DumpResult result =
            ops.DumpBank(params.size() > 2 ? DumpFormat::Png : DumpFormat::Bmp);
        std::signal(SIGINT, previous);
        port.FinishProgress();
        out << "dumped " << result.exported << '\n';
        return result.completed ? kOk : kFailed;
    }
    if (command == "repoint") {
        port.SetText(Box::Image, params[2]);
        port.SetText(Box::Gfx, params[3]);
        port.SetText(Box::Pal, params[4]);
        if (params.size() > 5) port.SetText(Box::Bmp, params[5]);
        port.ForgetWhatWasSet();
        const bool ok = ops.Repoint();
        PrintOffsets(out, port);
        return ok ? kOk : kFailed;
    }
    if (command == "import") {
        port.SetText(Box::Image, params[2]);
        port.SetText(Box::NewBmp, params[3]);
        if (params.size() > 4) port.SetText(Box::NewGfx, params[4]);
        // No export afterwards: the two entries and what changed say it all.
        ImportResult result;
        if (!ops.ImportBitmap(&result)) return kFailed;
        out << "GFX " << ToHex(result.picOffset) << '\n' << "PAL " << ToHex(result.palOffset) << '\n';
        if (result.unchanged) {
            out << "unchanged\n";
        } else {
            out << "changed " << result.changedBytes << '\n';
        }
        return kOk;
    }
    if (command == "sheet") {
        const std::optional<SheetImage> sheet = ops.WriteBankSheet(params[2], sheetColumns);
        if (!sheet) return kFailed;
        out << "sheet " << sheet->drawn << ' ' << sheet->width << 'x' << sheet->height << '\n';
        return kOk;
    }
    if (command == "import-bank") {
        BankImportResult result;
        if (!ops.ImportBank(params.size() > 2 ? params[2] : "pics", &result)) return kFailed;
        for (const BankImportResult::Picture& p : result.changed) {
            out << "PICTURE " << ToHex(p.number) << " GFX " << ToHex(p.picOffset) << " PAL " << ToHex(p.palOffset)
                << '\n';
        }
        out << "imported " << result.filesRead << '\n';
        if (result.unchanged) {
            out << "unchanged\n";
        } else {
            out << "changed " << result.changedBytes << '\n';
        }
        return kOk;
    }
    // unown
    port.SetText(Box::Unown, params[2]);
    ops.UnownShortcut();
    out << "UNOWN " << port.Text(Box::Unown) << '\n'
        << "IMAGE " << port.Text(Box::Image) << '\n'
        << "BANK " << port.SelectedBank() << '\n';
    return kOk;
}

}  // namespace pelloran
