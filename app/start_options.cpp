/*
 * Reads the command line and the environment for what must be known before Qt starts.
 * ParseStartOptions parts the leading options from the ROM's name. PlatformChosen and
 * PlatformInEnvironment find a Qt platform the user picked: DefaultQtPlatform then adds none of
 * its own, and outside Windows HasDisplay takes it in place of a display. The Windows branches
 * differ in whether a ROM is asked for by default, in the help text and in the display test. No
 * state is kept between calls.
 */
#include "app/start_options.h"

#include <cstdlib>

namespace pelloran {
namespace {

#ifdef _WIN32
// Started from Explorer, or with a ROM dropped on it, the program has no
// terminal to say anything in: it works in the ROM's folder or asks for one.
constexpr bool kAskByDefault = true;
#else
constexpr bool kAskByDefault = false;

// A variable set to nothing counts as not set, so an empty DISPLAY does not pass for a display.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
#endif

}  // namespace

// Given "--ask", "red.gba", "--help", the loop stops at index 1: askForRom is set, help is not,
// and rest holds "red.gba" and "--help".
StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    StartOptions options;
    options.askForRom = kAskByDefault;
    // Declared outside the loop because it marks where the ROM's name begins. When all arguments
    // are options it ends equal to their number, and rest is empty.
    std::size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& a = arguments[at];
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a == kAskForRomOption) {
            options.askForRom = true;
        } else {
            break;
        }
    }
    options.rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    return options;
}

namespace {

// Looks through all arguments, not just the leading ones, as Qt finds its own options wherever
// they stand. The value given to the option is not examined.
bool PlatformChosen(const std::vector<std::string>& commandLine) {
    for (const std::string& a : commandLine) {
        if (a == "-platform" || a == "--platform" || a.starts_with("-platform=")) return true;
    }
    return false;
}

}  // namespace

// The same rule as Set, written out here because Set is compiled only outside Windows and this
// function is needed on both.
bool PlatformInEnvironment() {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    return value != nullptr && *value != '\0';
}

// nullopt means that main leaves QT_QPA_PLATFORM alone, so a platform chosen in either way is
// never overridden.
std::optional<std::string> DefaultQtPlatform(const std::vector<std::string>& arguments, bool platformInEnvironment) {
    if (platformInEnvironment || PlatformChosen(arguments)) return std::nullopt;
#ifdef _WIN32
    return "windows:fontengine=directwrite";
#else
    return std::nullopt;
#endif
}

#ifdef _WIN32

// main prints this with fputs, so the percent signs around LOCALAPPDATA need no doubling; as a
// printf format they would.
std::string WindowUsageText() {
    return "Usage: pelloran [ROM]\n"
           "\n"
           "The window works on the ROM files (*.gba, *.agb) of the folder it is started in,\n"
           "and writes its pictures there.\n"
           "\n"
           "  ROM        the ROM box's text (all arguments joined by blanks); a ROM named, or\n"
           "             dropped on pelloran.exe, works in its own folder. With none named and\n"
           "             none in the folder, a file dialog asks for one (Cancel ends the program)\n"
           "  --ask      accepted, as Linux's menu entry passes it; on Windows it is the default\n"
           "  --help     show this help\n"
           "  --version  show the version\n"
           "\n"
           "The theme is kept in quorvel.ini beside the program, or, when that folder cannot\n"
           "be written, in %LOCALAPPDATA%\\pelloran\\.\n"
           "pelloran-cli does the same work without a window.\n";
}

// Windows always has its desktop.
bool HasDisplay(const std::vector<std::string>&) { return true; }

#else

// Has to agree with kAskByDefault: it is false here, so the text explains the start with --ask and
// the one without.
std::string WindowUsageText() {
    return "Usage: pelloran [--ask] [ROM]\n"
           "\n"
           "The window works on the ROM files (*.gba, *.agb) of the folder it is started in,\n"
           "and writes its pictures there.\n"
           "\n"
           "  ROM        the ROM box's text (all arguments joined by blanks). When the folder\n"
           "             holds no ROM file and ROM names an existing file, the window works\n"
           "             in that file's folder instead.\n"
           "  --ask      as the menu entry starts it: a ROM named works in its own folder;\n"
           "             with none named and none in the folder, a file dialog asks for one\n"
           "             (Cancel ends the program)\n"
           "  --help     show this help\n"
           "  --version  show the version\n"
           "\n"
           "Without --ask and without a ROM file in the folder it says \"No ROM files found.\"\n"
           "and ends. The theme is kept in quorvel.ini beside the program, or, when that\n"
           "folder cannot be written, in $XDG_CONFIG_HOME/pelloran/ (~/.config/pelloran/).\n"
           "pelloran-cli does the same work without a window.\n";
}

// Any one of the four is enough. A platform such as offscreen needs no display, so "-platform
// offscreen" lets the program start with DISPLAY and WAYLAND_DISPLAY both unset.
bool HasDisplay(const std::vector<std::string>& arguments) {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || PlatformInEnvironment() || PlatformChosen(arguments);
}

#endif

}  // namespace pelloran
