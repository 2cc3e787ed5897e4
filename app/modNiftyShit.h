#pragma once
// Small routines of the window: its icons, and the settings file kept beside
// the program.

#include <QString>
#include <QWidget>
#include <string>

namespace pelloran {

// The folder of the executable, where the settings file lives.
QString ProgramFolder();

// True when the settings file baseName + ".ini" can be written in folder:
// the folder may be written and the file, if there is one, too.
bool SettingsWritableIn(const QString& folder, const QString& baseName);

// The user's own folder for the settings, $XDG_CONFIG_HOME/pelloran.
QString UserSettingsFolder();

// Where the settings file is read and written: beside the program while it
// may be written there, so a copy the user unpacked anywhere keeps its
// setting with it; else the user's own folder, so that a system-wide install
// keeps the choice too.
QString SettingsFolder(const QString& programFolder, bool programFolderWritable);

// folder + "/" (unless it already ends with one) + base name + ".ini".
QString SettingsFilePath(const QString& folder, const QString& baseName);

// Gives window (and, with alsoOwner, its top-level owner first) the icon
// group iconName compiled into the program: every size the group holds, so
// the platform picks the big and the small one.
void SetWindowIcons(QWidget* window, const QString& iconName, bool alsoOwner);

// The value of key in section of the settings file baseName + ".ini" in
// folder; empty when the file, the section or the key is missing. At most
// 511 bytes, as the file holds them.
std::string ReadIniValue(const QString& baseName, const std::string& section, const std::string& key,
                         const QString& folder = ProgramFolder());

// Writes the value; a file that cannot be written loses it without a word,
// as the one setting it holds is not worth an error at exit.
void WriteIniValue(const QString& baseName, const std::string& section, const std::string& key,
                   const std::string& value, const QString& folder = ProgramFolder());

}  // namespace pelloran
