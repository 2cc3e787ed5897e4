#pragma once
// What the window's program takes from its command line before any window
// exists: its own few options, and the text that names the ROM.

#include <optional>
#include <string>
#include <vector>

namespace pelloran {

struct StartOptions {
    bool help = false;
    bool version = false;
    // Started from the desktop's menu or file manager: with no ROM in the
    // working folder and none given, ask for one instead of ending. Always
    // so on Windows, where --ask is the default.
    bool askForRom = false;
    std::vector<std::string> rest;  // the ROM's name, as given
};

// The option a desktop entry passes.
inline constexpr const char* kAskForRomOption = "--ask";

// Only options in front are the program's; from the first other argument on
// everything is the ROM's name, so a name that starts with "-" still works
// after them.
StartOptions ParseStartOptions(const std::vector<std::string>& arguments);

// What --help prints.
std::string WindowUsageText();

// True when Qt has something to open a window on: a display named in the
// environment, or a platform chosen by QT_QPA_PLATFORM or "-platform".
// Always true on Windows.
bool HasDisplay(const std::vector<std::string>& arguments);

// The platform Qt is to start with when none is chosen on the command line
// ("-platform ...") or in QT_QPA_PLATFORM: on Windows the native one with
// the DirectWrite font engine, as Qt's default engine there (GDI) leaves the
// text of edit boxes undrawn where Windows programs run on another system's
// layer, and DirectWrite is on every Windows Qt supports; elsewhere none
// (Qt's own choice). Given through QT_QPA_PLATFORM, so that the command line
// Qt reads the program's arguments from stays the user's.
std::optional<std::string> DefaultQtPlatform(const std::vector<std::string>& arguments, bool platformInEnvironment);
bool PlatformInEnvironment();

}  // namespace pelloran
