#pragma once
// The main window: start-up, the side bar of four sections, the controls
// and the handlers that run the picture operations through the window port.
//
// Form1 and its controls keep the names of the window's first design: Form1
// is the main window, and each control's name starts with its kind (cmd a
// button, txt a box, cbo a combo box, lst a list, fil the ROM file list, pic
// a picture box or panel, img an image, mnu a menu, dlg a file dialog;
// Label2 to Label10 are numbered as they first were). Each control carries
// its name as its objectName, and the tests, the screenshot tool and
// accessibility tools find it by that name, so the names stay as they are.
// modNiftyShit.h says more about them.

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/frmSpecies.h"
#include "banks/rom/history_operations.h"
#include "banks/picture_operations.h"
#include "common/strings.h"
#include "romdb/rom_database.h"

namespace pelloran {

class PreviewBox;
class QtWindowPort;
class RaisedPanel;
class StretchImage;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // What the start-up takes from its surroundings; each empty field is
    // taken from the system (locale, arguments, the executable's folder).
    struct Surroundings {
        std::optional<Language> language;
        std::optional<QStringList> arguments;  // after the program name, options included
        std::optional<QString> programFolder;  // where the settings file lives when it may be written
        std::optional<bool> programFolderWritable;  // else asked of the file system
        std::optional<QString> userSettingsFolder;  // where the settings live when it may not be
        std::optional<QString> homeFolder;     // where the ROM dialog starts
    };

    // Runs the start-up and shows the window, unless the working folder holds
    // no ROM file: then, after saying so, the application is asked to quit
    // and the window is never shown. A ROM given by name, or chosen in the
    // dialog that --ask allows, moves the start-up into that ROM's folder.
    explicit Form1(const Surroundings& surroundings = {});
    ~Form1() override;

    // The folder that holds quorvel.ini for this run.
    const QString& SettingsFolderInUse() const { return settingsFolder_; }

    // False when the start-up ended for want of ROM files.
    bool Started() const { return started_; }

    // The Tag a section header carries while its section is expanded.
    static constexpr const char* kExpanded = "^_^";

    // The theme number; the theme dialog reads and sets it.
    std::int16_t mytheme = 0;

    // Stacks the side bar's headers and the panels of the expanded sections.
    void LayoutPanels();

    Language UserLanguage() const { return language_; }
    PictureOperations& Operations() { return *operations_; }
    WindowPort& Port();

    // True from the moment the user asked to close the window.
    bool Closing() const { return closing_; }
    // Every control of the window, visible or not, and its menu item.
    void SetControlsEnabled(bool enabled);

    // The text box behind a box of the picture operations (txtRom aside).
    QLineEdit* LineEdit(Box box) const;
    QComboBox* RomBox() const { return txtRom; }
    QComboBox* BankList() const { return cboBank; }
    PreviewBox* Preview() const { return Picture1; }
    QMenu* PopupMenu() const { return mnuRMB; }

    // Answers the species window's folder questions in place of the folder
    // dialog when set, as the tests do.
    FolderChooser chooseSpeciesFolder;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files dropped on the window: a picture on the preview or the Bitmap
    // Import section goes into its file box, a ROM into the ROM box (or,
    // from another folder, after asking, the window works in that folder).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // What a drag carries, and whether the window takes it at a point of the
    // window (mapped to the window); the bank browser asks this too.
    enum class Dropped { Nothing, Picture, Rom };
    Dropped WhatIsDropped(const QMimeData* carried, QPoint at, bool anywhere = false) const;
    // Takes what was dropped; true when it was taken.
    bool TakeDrop(const QMimeData* carried, QPoint at, bool anywhere = false);

private:
    // Works in the folder of rom, as a start with that ROM named does.
    void WorkInFolderOf(const QFileInfo& rom);

private:
    // Start-up steps.
    // The ROM the user picks in the file dialog; nothing on Cancel.
    std::optional<QString> AskForRom(const QString& homeFolder);
    void CreateControls();
    void ApplyTheme();
    QStringList RomFileList() const;
    void LocaliseCaptions();
    void NameBanks();

    // Handlers.
    void PanelClicked(int index);
    void BackgroundMouseDown(Qt::MouseButton button, QPoint position);
    void SetThemeClicked();
    void BankClicked();
    void ExportClicked();
    void PreviousClicked();
    void NextClicked();
    void DumpClicked();
    void RepointClicked();
    void ImportClicked();
    void ImportBankClicked();
    // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z too, wherever the focus is.
    void UndoClicked();
    void RedoClicked();
    void UnownClicked();
    void FindTablesClicked();
    void BrowseClicked();
    void SpeciesClicked();
    void ColoursClicked();
    // Footprints have no palette to edit.
    void EnableColours();
    // Runs a handler unless another one is still running (the dump lets
    // events through between pictures).
    template <typename Handler>
    void Run(Handler handler);

    void ShowWholePanel();
    void ClipPanelsToBar();
    void ApplySizeRules();
    QMargins FrameMargins() const;

    // Controls, named as the window's users and tests know them.
    StretchImage* imgBack = nullptr;
    QFrame* picBar = nullptr;
    std::array<QPushButton*, 4> cmdPanel{};
    std::array<RaisedPanel*, 4> picPanel{};
    std::array<StretchImage*, 4> imgPanBack{};
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* txtRom = nullptr;
    QListWidget* filRoms = nullptr;
    QComboBox* cboBank = nullptr;
    QLineEdit* txtBank = nullptr;
    QLineEdit* txtImage = nullptr;
    QPushButton* cmdExpPrev = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdExpNext = nullptr;
    PreviewBox* Picture1 = nullptr;
    QLineEdit* txtBMP = nullptr;
    QPushButton* cmdDumpAll = nullptr;
    QLineEdit* txtGFX = nullptr;
    QLineEdit* txtPAL = nullptr;
    QPushButton* cmdRepoint = nullptr;
    QLineEdit* txtNewBMP = nullptr;
    QLineEdit* txtNewGFX = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdImportBank = nullptr;
    QPushButton* cmdUndo = nullptr;
    QPushButton* cmdRedo = nullptr;
    QLineEdit* txtUnown = nullptr;
    QPushButton* cmdUnown = nullptr;
    QPushButton* cmdFindTables = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdSpecies = nullptr;
    QPushButton* cmdColours = nullptr;
    QMenu* mnuRMB = nullptr;
    QAction* mnuRMBColors = nullptr;
    std::vector<QWidget*> controls_;  // every control above, for enabling

    Language language_;
    QString programFolder_;
    QString settingsFolder_;
    QMargins sizeRulesFrame_;  // the frame the size rules last counted
    RomDatabase database_;
    std::unique_ptr<QtWindowPort> port_;
    std::unique_ptr<PictureOperations> operations_;
    std::unique_ptr<HistoryOperations> history_;
    bool started_ = false;
    bool closing_ = false;
    bool handlerRunning_ = false;
    bool applyingSizeRules_ = false;
};

}  // namespace pelloran
