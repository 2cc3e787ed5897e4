#include "app/frmSpecies.h"

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "banks/folders/species_folder.h"
#include "banks/palette_operations.h"
#include "common/text.h"

namespace pelloran {
namespace {

using Colours = std::array<std::uint16_t, 16>;

constexpr int kScale = 2;
// The cells at twice the pictures' size: a front or back frame of 64 × 64,
// the icon's two frames of 32 × 32, the footprint of 16 × 16.
constexpr QSize kFrameCell(64 * kScale, 64 * kScale);
constexpr QSize kIconCell(32 * kScale, 64 * kScale);
constexpr QSize kFootprintCell(16 * kScale, 16 * kScale);

// A GBA colour as the export writes it (channels 0, 8, ..., 248).
QRgb RgbOf(std::uint16_t colour) {
    return qRgb((colour & 0x1F) << 3, ((colour >> 5) & 0x1F) << 3, ((colour >> 10) & 0x1F) << 3);
}

// The top rows of a picture in colours, at twice its size, index 0
// transparent so that the cell's background shows as the game shows its own.
QPixmap Drawn(const ShownPicture& picture, int rows, const Colours& colours) {
    const int width = picture.width;
    QImage image(width * kScale, rows * kScale, QImage::Format_ARGB32);
    for (int y = 0; y < rows * kScale; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width * kScale; ++x) {
            const std::uint8_t index =
                picture.indices[static_cast<std::size_t>(y / kScale) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x / kScale)] &
                0x0F;
            line[x] = index == 0 ? qRgba(0, 0, 0, 0) : RgbOf(colours[index]);
        }
    }
    return QPixmap::fromImage(image);
}

// An empty cell: there is a place for the picture, but nothing to show.
QPixmap NoPicture(QSize size) {
    QPixmap mark(size);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return mark;
}

// The picture, in the colours of another one where it is shown in those:
// empty, with the reason of the picture or of the colours, when either is
// missing.
void ShowPicture(QLabel* cell, QSize size, const std::optional<ShownPicture>& picture, const std::string& why,
                 const std::optional<ShownPicture>& colours, const std::string& coloursWhy, bool wholeHeight) {
    const int rows = picture ? (wholeHeight ? picture->height : std::min(picture->height, picture->width)) : 0;
    const bool shown =
        picture && colours && rows > 0 && picture->width > 0 &&
        picture->indices.size() >= static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(rows);
    cell->setFixedSize(size);
    if (shown) {
        cell->setPixmap(Drawn(*picture, rows, colours->colours));
        cell->setToolTip({});
    } else {
        cell->setPixmap(NoPicture(size));
        cell->setToolTip(QString::fromStdString(!picture ? why : coloursWhy));
    }
}

// A button's caption as a dialog's title: without its closing dots.
QString TitleOf(const std::string& caption) {
    QString title = QString::fromStdString(caption);
    for (const QString& dots : {QString("..."), QString::fromUtf8("\u2026")}) {
        if (title.endsWith(dots)) title.chop(dots.size());
    }
    return title;
}

// A folder that exists is taken as it is rather than opened; for an export
// one that does not exist yet is taken too, as the export makes it.
class NewFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

std::optional<QString> AskForFolder(QWidget* parent, FolderPurpose purpose, const QString& proposed,
                                    Language language) {
    const bool exporting = purpose == FolderPurpose::Export;
    NewFolderDialog dialog(parent,
                           TitleOf(Text(exporting ? msg::SpeciesExportButton : msg::SpeciesImportButton, language)));
    dialog.setObjectName("dlgSpeciesFolder");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (exporting) {
        // A name to type, as a file is saved; folders alone are listed.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    } else {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    // Shown from the folder above it; a proposed folder that does not exist
    // yet from the nearest one that does, with the rest of its name typed in
    // for an export.
    const QString target = QDir::cleanPath(QFileInfo(proposed).absoluteFilePath());
    QString start = QFileInfo(target).absolutePath();
    while (!QFileInfo(start).isDir() && !QDir(start).isRoot()) start = QFileInfo(start).absolutePath();
    dialog.setDirectory(start);
    if (exporting || QFileInfo(target).isDir()) dialog.selectFile(QDir(start).relativeFilePath(target));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

frmSpecies::frmSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t number,
                       FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent),
      operations_(operations),
      port_(port),
      language_(language),
      number_(number),
      chooseFolder_(std::move(chooseFolder)) {
    setObjectName("frmSpecies");
    setAcceptDrops(true);
    ShowTitle();

    // The pictures on the bank browser's background: a list's own colours.
    auto* pictures = new QFrame(this);
    pictures->setObjectName("picSpecies");
    pictures->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pictures->setAutoFillBackground(true);
    {
        QPalette colours = pictures->palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Base));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::Text));
        pictures->setPalette(colours);
    }
    const auto cell = [pictures](QLabel*& label, const char* name) {
        label = new QLabel(pictures);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
    };
    cell(picFrontNormal, "picFrontNormal");
    cell(picBackNormal, "picBackNormal");
    cell(picFrontShiny, "picFrontShiny");
    cell(picBackShiny, "picBackShiny");
    cell(picIcon, "picIcon");
    cell(picFootprint, "picFootprint");

    // The normal pair above the shiny one, each column under its bank's name.
    auto* grid = new QGridLayout(pictures);
    grid->setSpacing(12);
    const std::array<QLabel*, 4> columns = {picFrontNormal, picBackNormal, picIcon, picFootprint};
    const std::array<int, 4> banks = {1, 3, 4, 5};
    for (int column = 0; column < 4; ++column) {
        const auto k = static_cast<std::size_t>(column);
        auto* caption = new QLabel(QString::fromStdString(Text(msg::FirstBankName + banks[k], language_)), pictures);
        grid->addWidget(caption, 0, column, Qt::AlignHCenter | Qt::AlignBottom);
        grid->addWidget(columns[k], 1, column, column < 2 ? 1 : 2, 1, Qt::AlignHCenter | Qt::AlignTop);
    }
    grid->addWidget(picFrontShiny, 2, 0, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(picBackShiny, 2, 1, Qt::AlignHCenter | Qt::AlignTop);

    cmdSpeciesExport = new QPushButton(QString::fromStdString(Text(msg::SpeciesExportButton, language_)), this);
    cmdSpeciesExport->setObjectName("cmdSpeciesExport");
    cmdSpeciesImport = new QPushButton(QString::fromStdString(Text(msg::SpeciesImportButton, language_)), this);
    cmdSpeciesImport->setObjectName("cmdSpeciesImport");
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->setObjectName("cmdSpeciesClose");
    // Enter in the dialog must not export or import by surprise.
    for (QPushButton* button : {cmdSpeciesExport, cmdSpeciesImport}) button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSpeciesExport);
    buttons->addWidget(cmdSpeciesImport);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pictures);
    AddColourControls(layout);
    AddNameAndPack(*layout);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdSpeciesExport, &QPushButton::clicked, this, [this] { ExportClicked(); });
    connect(cmdSpeciesImport, &QPushButton::clicked, this, [this] { ImportClicked(); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Draw();
}

void frmSpecies::Draw() {
    whyFront_.clear();
    whyBack_.clear();
    whyIcon_.clear();
    whyFootprint_.clear();
    front_ = operations_.ReadShownPicture("1", number_, whyFront_);
    back_ = operations_.ReadShownPicture("3", number_, whyBack_);
    icon_ = operations_.ReadShownPicture("4", number_, whyIcon_);
    footprint_ = operations_.ReadShownPicture("5", number_, whyFootprint_);
    // The rows show what the ROM holds.
    palNormal->SetColours(front_ ? front_->colours : PaletteColours16{});
    palShiny->SetColours(back_ ? back_->colours : PaletteColours16{});
    palNormal->setEnabled(front_.has_value());
    palShiny->setEnabled(back_.has_value());
    cmdShinyFromNormal->setEnabled(front_ && back_);
    DrawPictures();
}

void frmSpecies::DrawPictures() {
    // The game draws the front and the back each in the normal colours (the
    // front's palette) and in the shiny ones (the back's): here the rows'.
    std::optional<ShownPicture> normal = front_, shiny = back_;
    if (normal) normal->colours = palNormal->Colours();
    if (shiny) shiny->colours = palShiny->Colours();
    ShowPicture(picFrontNormal, kFrameCell, front_, whyFront_, normal, whyFront_, false);
    ShowPicture(picBackNormal, kFrameCell, back_, whyBack_, normal, whyFront_, false);
    ShowPicture(picFrontShiny, kFrameCell, front_, whyFront_, shiny, whyBack_, false);
    ShowPicture(picBackShiny, kFrameCell, back_, whyBack_, shiny, whyBack_, false);
    ShowPicture(picIcon, kIconCell, icon_, whyIcon_, icon_, whyIcon_, true);
    ShowPicture(picFootprint, kFootprintCell, footprint_, whyFootprint_, footprint_, whyFootprint_, true);
    const bool edited = ColoursEdited();
    cmdColoursApply->setEnabled(edited);
    cmdColoursRevert->setEnabled(edited);
}

QDir frmSpecies::RomFolder() const { return QFileInfo(QString::fromStdString(port_.Text(Box::Rom))).absoluteDir(); }

std::optional<QString> frmSpecies::ChooseFolder(FolderPurpose purpose, const QString& proposed) {
    if (chooseFolder_) return chooseFolder_(purpose, proposed);
    return AskForFolder(this, purpose, proposed, language_);
}

void frmSpecies::ExportClicked() {
    const QString proposed = RomFolder().absoluteFilePath(QString::fromStdString(DefaultSpeciesFolder(number_)));
    const std::optional<QString> chosen = ChooseFolder(FolderPurpose::Export, proposed);
    if (!chosen) return;
    SpeciesResult result;
    if (!ExportSpecies(operations_, port_, language_, number_, FolderText(*chosen), result)) return;
    // The files a bank of the record kept out, and why, in one message.
    if (result.notes.empty()) return;
    std::string notes;
    for (const std::string& note : result.notes) notes += (notes.empty() ? "" : "\n") + note;
    port_.ShowMessage(notes, MessageStyle::OkInformation, std::string(kAppTitle));
}

void frmSpecies::ImportClicked() {
    const QString proposed = RomFolder().absoluteFilePath(QString::fromStdString(DefaultSpeciesFolder(number_)));
    const std::optional<QString> chosen = ChooseFolder(FolderPurpose::Import, proposed);
    if (!chosen) return;
    ImportFolder(*chosen);
}

bool frmSpecies::ImportFolder(const QString& path) {
    SpeciesResult result;
    if (!ImportSpecies(operations_, port_, language_, number_, FolderText(path), result)) return false;
    Draw();
    emit Imported();
    return true;
}

namespace {

// The one local folder a drag carries, or none.
std::optional<QString> DroppedFolder(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) return std::nullopt;
    return url.toLocalFile();
}

}  // namespace

void frmSpecies::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFolder(event->mimeData())) event->acceptProposedAction();
}

void frmSpecies::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFolder(event->mimeData())) event->acceptProposedAction();
}

void frmSpecies::dropEvent(QDropEvent* event) {
    const std::optional<QString> folder = DroppedFolder(event->mimeData());
    if (!folder) return;
    event->acceptProposedAction();
    ImportFolder(*folder);
}

}  // namespace pelloran
