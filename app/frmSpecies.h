#pragma once
// The species window: one Pokemon's pictures as the game shows them (the
// front and the back in the normal and in the shiny colours, the icon's two
// frames and the footprint), and its whole folder exported or put back.

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/frmPalette.h"
#include "banks/picture_operations.h"
#include "banks/window_port.h"
#include "common/strings.h"

namespace pelloran {

enum class FolderPurpose { Export, Import };

// Asks for the folder of an export or an import, offering proposed (an
// absolute path; for an export it may not exist yet). Empty on Cancel.
using FolderChooser = std::function<std::optional<QString>(FolderPurpose purpose, const QString& proposed)>;

// A chosen folder as the operations name it: relative to the working folder
// when inside it, so that the ROM's history says it briefly.
std::string FolderText(const QString& chosen);

// Qt's own folder dialog (dlgSpeciesFolder), as the ROM dialog is Qt's own.
std::optional<QString> AskForFolder(QWidget* parent, FolderPurpose purpose, const QString& proposed, Language language);

class frmSpecies : public QDialog {
    Q_OBJECT
public:
    // number: the picture of the Pokemon, read from the ROM of the port's
    // ROM box; chooseFolder, when set, replaces the folder dialog.
    frmSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t number,
               FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    // Reads the pictures from the ROM again.
    void Draw();

    // Closing with colours not written asks first.
    void reject() override;

signals:
    // An import put the folder into the ROM: the main window shows what it holds now.
    void Imported();
    // The window stepped to another Pokemon: the main window's number follows.
    void Stepped(std::int32_t number);

protected:
    // A folder dropped on the window is imported as "Import folder..." does.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ExportClicked();
    void ImportClicked();
    // Imports the folder at path; false after a refusal's message.
    bool ImportFolder(const QString& path);
    std::optional<QString> ChooseFolder(FolderPurpose purpose, const QString& proposed);
    // The ROM's folder, where the default folder of the Pokemon lies.
    QDir RomFolder() const;

    // The Pokemon's name and the whole game's pack (frmSpeciesPack.cpp).
    // "ruby.gba · Pokémon 25 · 019 · PIKACHU": the ROM, the picture as the
    // number box takes it and as the folder and the dump name it, its name.
    void ShowTitle();
    void AddNameAndPack(QVBoxLayout& layout);
    void RenameClicked();
    void PackExportClicked();
    void PackImportClicked();
    // The pack's folder, chosen and then confirmed by the question; empty on Cancel or No.
    std::optional<std::string> AskForPack(FolderPurpose purpose, int question);
    QLineEdit* txtSpeciesName = nullptr;
    QPushButton* cmdSpeciesRename = nullptr;
    QPushButton* cmdPackExport = nullptr;
    QPushButton* cmdPackImport = nullptr;

    QLabel* picFrontNormal = nullptr;
    QLabel* picBackNormal = nullptr;
    QLabel* picFrontShiny = nullptr;
    QLabel* picBackShiny = nullptr;
    QLabel* picIcon = nullptr;
    QLabel* picFootprint = nullptr;
    QPushButton* cmdSpeciesExport = nullptr;
    QPushButton* cmdSpeciesImport = nullptr;

    // The two palettes, edited where the pictures show them.
    void AddColourControls(QLayout* layout);
    void DrawPictures();
    bool ColoursEdited() const;
    void ApplyColours();
    void Step(int by);
    PaletteRow* palNormal = nullptr;
    PaletteRow* palShiny = nullptr;
    QPushButton* cmdShinyFromNormal = nullptr;
    QPushButton* cmdColoursApply = nullptr;
    QPushButton* cmdColoursRevert = nullptr;
    QPushButton* cmdSpeciesPrev = nullptr;
    QPushButton* cmdSpeciesNext = nullptr;
    // What the ROM holds, with the reasons of pictures it lacks.
    std::optional<ShownPicture> front_, back_, icon_, footprint_;
    std::string whyFront_, whyBack_, whyIcon_, whyFootprint_;

    PictureOperations& operations_;
    WindowPort& port_;
    Language language_;
    std::int32_t number_;
    FolderChooser chooseFolder_;
};

}  // namespace pelloran
