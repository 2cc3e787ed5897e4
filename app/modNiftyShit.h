#pragma once
// Small routines of the window: its icons, and where the settings file is
// kept and how it is read and written.
//
// About the names in app/: the window was first designed as a form, and its
// names are kept. Form1 is the main window, frmThemes the theme dialog
// (frmBank, the bank browser, is named in the same manner), and this file the
// module of small helpers that form carried ("mod" files hold helpers, not a
// class). Each control's name starts with its kind: cmd a button, txt a box
// the user types into (txtRom also lists the ROMs), cbo a combo box, lst a
// list, fil the list of ROM files, pic a picture box or panel, img an image,
// mnu a menu or its entry, dlg a file dialog. Picture1 is the preview; Label5
// to Label10 are the captions beside the boxes and Label2 the line at the
// bottom, their numbers (gaps too) those of the first design. cmdPanel,
// picPanel and imgPanBack are arrays, one member per side-bar section. Every
// control carries its name as its objectName, and the tests, the screenshot
// tool and accessibility tools find the controls by those names, so they stay
// as they are; what we add ourselves gets plain names.

#include <QString>
#include <QWidget>
#include <string>

namespace pelloran {

// The folder of the executable, where the settings file lives.
QString ProgramFolder();

// True when the settings file baseName + ".ini" can be written in folder:
// the folder may be written and the file, if there is one, too.
bool SettingsWritableIn(const QString& folder, const QString& baseName);

// The user's own folder for the settings: QStandardPaths' generic
// configuration folder and "pelloran", that is $XDG_CONFIG_HOME/pelloran on
// Linux and %LOCALAPPDATA%\pelloran on Windows.
QString UserSettingsFolder();

// Where the settings file is read and written: beside the program while it
// may be written there, so a copy the user unpacked anywhere keeps its
// setting with it; else the user's own folder, so that a system-wide install
// keeps the choice too.
QString SettingsFolder(const QString& programFolder, bool programFolderWritable,
                       const QString& userFolder = UserSettingsFolder());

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
