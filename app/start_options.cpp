#include "app/start_options.h"

#include <cstdlib>

namespace pelloran {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    StartOptions options;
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

bool HasDisplay(const std::vector<std::string>& arguments) {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) return true;
    for (const std::string& a : arguments) {
        if (a == "-platform" || a == "--platform" || a.starts_with("-platform=")) return true;
    }
    return false;
}

}  // namespace pelloran
