// The species window's name box and the pack buttons: the Pokemon renamed,
// and every Pokemon of the game written or put back as folders.

#include <QFileInfo>
#include <QHBoxLayout>

#include "app/frmSpecies.h"
#include "banks/folders/species_pack.h"
#include "common/text.h"

namespace pelloran {
namespace {

// Shows and changes the Pokemon's name, and moves whole packs of folders out of the ROM and back
// in. AddNameAndPack builds and connects the controls; ShowTitle then fills the window title and
// the name box together from number_ and the names table, and does so again after a rename. Both
// pack buttons go through AskForPack, which yields a folder only after a Yes, and report with a
// message once the work has succeeded. An import also draws the window anew and emits Imported,
// which an export has no need of.
constexpr const char* kPackFolder = "pokemon";

}  // namespace

// Gives a folder inside the working folder by its relative path, and any other as it was chosen.
// With /roms as the working folder, /roms/pokemon becomes "pokemon" and /roms itself ".", while
// /other/pokemon, relatively "../other/pokemon", keeps its full path.
std::string FolderText(const QString& chosen) {
    QString relative = QDir::current().relativeFilePath(chosen);
    if (relative.isEmpty()) relative = ".";
    // The slash in "../" matters: a folder named "..old" lies inside the working folder and must
    // not count as outside. The relative path stays absolute where none exists, as between two
    // drives on Windows.
    const bool outside = relative == ".." || relative.startsWith("../") || QDir::isAbsolutePath(relative);
    return QDir::fromNativeSeparators(outside ? chosen : relative).toStdString();
}

void frmSpecies::ShowTitle() {
    const QString rom = QFileInfo(QString::fromStdString(port_.Text(Box::Rom))).fileName();
    QString title = QString("%1 \u00b7 %2 %3 \u00b7 %4")
                        .arg(rom, QString::fromStdString(Text(msg::FirstBankName + 1, language_)))
                        .arg(number_)
                        .arg(QString::fromStdString(DumpFileName("", number_, "")));
    std::string name;
    if (const std::optional<PictureNames> names = operations_.ReadNames(false)) {
        // The cast turns a negative number into a huge one, so this single test covers both ends.
        // Out of range, or without a names table, name stays empty: the title gets no name and the
        // box is cleared.
        if (static_cast<std::size_t>(number_) < names->names.size())
            name = names->names[static_cast<std::size_t>(number_)];
    }
    if (!name.empty()) title += QString(" \u00b7 %1").arg(QString::fromStdString(name));
    setWindowTitle(title);
    // The box is made in AddNameAndPack; without it the title alone is set.
    if (txtSpeciesName != nullptr) txtSpeciesName->setText(QString::fromStdString(name));
}

void frmSpecies::AddNameAndPack(QVBoxLayout& layout) {
    txtSpeciesName = new QLineEdit(this);
    txtSpeciesName->setObjectName("txtSpeciesName");
    txtSpeciesName->setMaxLength(10);
    cmdSpeciesRename = new QPushButton(QString::fromStdString(Text(msg::RenameButton, language_)), this);
    cmdSpeciesRename->setObjectName("cmdSpeciesRename");
    cmdPackExport = new QPushButton(QString::fromStdString(Text(msg::PackExportButton, language_)), this);
    cmdPackExport->setObjectName("cmdPackExport");
    cmdPackImport = new QPushButton(QString::fromStdString(Text(msg::PackImportButton, language_)), this);
    cmdPackImport->setObjectName("cmdPackImport");
    // Return in the name box is meant to rename, through returnPressed below. An auto-default
    // button in a dialog could be pressed by the same key.
    for (QPushButton* button : {cmdSpeciesRename, cmdPackExport, cmdPackImport}) button->setAutoDefault(false);
    // A ROM without a names table has nothing to rename, nor pack folder names.
    const bool named = operations_.ReadNames(false).has_value();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{txtSpeciesName, cmdSpeciesRename, cmdPackExport, cmdPackImport}) {
        widget->setEnabled(named);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(txtSpeciesName);
    row->addWidget(cmdSpeciesRename);
    row->addStretch(1);
    row->addWidget(cmdPackExport);
    row->addWidget(cmdPackImport);
    layout.addLayout(row);
    connect(txtSpeciesName, &QLineEdit::returnPressed, this, [this] { RenameClicked(); });
    connect(cmdSpeciesRename, &QPushButton::clicked, this, [this] { RenameClicked(); });
    connect(cmdPackExport, &QPushButton::clicked, this, [this] { PackExportClicked(); });
    connect(cmdPackImport, &QPushButton::clicked, this, [this] { PackImportClicked(); });
    // Last, because the name box has to exist before it can be filled.
    ShowTitle();
}

// After a rename the box is filled from the names table again, so it shows the name as stored and
// not as typed. When the rename fails the typed text stays, ready to be corrected.
void frmSpecies::RenameClicked() {
    if (operations_.RenamePicture(number_, txtSpeciesName->text().toStdString())) ShowTitle();
}

// A cancelled choice and any answer but Yes both give nullopt, so the callers have one test for
// "do nothing". question is the id of a text that takes the folder as its argument.
std::optional<std::string> frmSpecies::AskForPack(FolderPurpose purpose, int question) {
    const std::optional<QString> chosen = ChooseFolder(purpose, RomFolder().absoluteFilePath(kPackFolder));
    if (!chosen) return std::nullopt;
    std::string folder = FolderText(*chosen);
    if (port_.ShowMessage(Text(question, language_, {DisplayText(folder)}), MessageStyle::YesNo,
                          std::string(kAppTitle)) != MessageAnswer::Yes) {
        return std::nullopt;
    }
    return folder;
}

void frmSpecies::PackExportClicked() {
    const std::optional<std::string> chosen = AskForPack(FolderPurpose::Export, msg::PackExportQuestion);
    if (!chosen) return;
    const std::string& folder = *chosen;
    PackResult result;
    if (!ExportPack(operations_, port_, language_, folder, result)) return;
    std::string text = Text(msg::PackExported, language_,
                            {std::to_string(result.files.size()), std::to_string(result.pokemon), DisplayText(folder)});
    // Notes do not make the export a failure; each is added to the report on a line of its own.
    for (const std::string& note : result.notes) text += "\n" + note;
    port_.ShowMessage(text, MessageStyle::OkInformation, std::string(kAppTitle));
}

void frmSpecies::PackImportClicked() {
    const std::optional<std::string> chosen = AskForPack(FolderPurpose::Import, msg::PackImportQuestion);
    if (!chosen) return;
    const std::string& folder = *chosen;
    PackResult result;
    if (!ImportPack(operations_, port_, language_, folder, false, result)) return;
    std::string text = Text(msg::PackImported, language_,
                            {std::to_string(result.pokemon), std::to_string(result.import.changedBytes)});
    // Skipped entries do not undo the import either; they are named in one extra line, parted by
    // commas.
    if (!result.skipped.empty()) {
        std::string skipped;
        for (const std::string& f : result.skipped) skipped += (skipped.empty() ? "" : ", ") + f;
        text += "\n" + Text(msg::PackSkipped, language_, {DisplayText(skipped)});
    }
    port_.ShowMessage(text, MessageStyle::OkInformation, std::string(kAppTitle));
    Draw();
    emit Imported();
}

}  // namespace pelloran
