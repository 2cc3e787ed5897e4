/*
 * Edits one picture's 16-colour palette: a row of swatches holds the working colours, and the
 * dialog around it previews them and writes them to the ROM. A click or a dropped palette file
 * changes the row's copy, and the row's Edited signal makes the dialog draw its preview again. The
 * dialog keeps written_ beside that copy, and comparing the two decides whether Apply has work and
 * whether closing asks first. Revert loads both from the ROM, and the constructor ends with it to
 * fill the window.
 */
#include "app/frmPalette.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "banks/palette_operations.h"
#include "codec/colour_fit.h"
#include "codec/jasc_palette.h"
#include "common/text.h"

namespace pelloran {

// Red sits in the low five bits, then green, then blue. Shifting each by 3 leaves its low bits
// zero, so 0x7FFF gives 248, 248, 248 rather than full white, and 0x03E0 gives 0, 248, 0.
QRgb ShownRgb(std::uint16_t colour) {
    return qRgb((colour & 0x1F) << 3, ((colour >> 5) & 0x1F) << 3, ((colour >> 10) & 0x1F) << 3);
}

namespace {

constexpr int kSwatch = 18;

// The one local palette file a drag carries, or none.
std::optional<QString> DroppedPalette(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !IsPaletteFileName(url.toLocalFile().toStdString())) return std::nullopt;
    return url.toLocalFile();
}

QString TextOf(int id, Language language) { return QString::fromStdString(Text(id, language)); }

}  // namespace

PaletteRow::PaletteRow(const QString& name, WindowPort& port, Language language, QWidget* parent)
    : QWidget(parent), port_(port), language_(language) {
    setObjectName(name);
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Every slot must hold its button before Paint runs, as Paint sets an icon on each. The lambda
    // takes k by value, so each button keeps its own index after the loop.
    for (std::size_t k = 0; k < swatches_.size(); ++k) {
        auto* swatch = new QToolButton(this);
        swatch->setObjectName(QString("%1Swatch%2").arg(name).arg(k));
        swatch->setIconSize(QSize(kSwatch, kSwatch));
        swatch->setAutoRaise(false);
        if (k == 0) swatch->setToolTip(TextOf(msg::BackgroundSwatchTip, language_));
        connect(swatch, &QToolButton::clicked, this, [this, k] { Choose(k); });
        row->addWidget(swatch);
        swatches_[k] = swatch;
    }
    Paint();
}

// Emits no Edited, so an owner that loads colours this way has to refresh whatever depends on them
// itself.
void PaletteRow::SetColours(const PaletteColours16& colours) {
    colours_ = colours;
    Paint();
}

void PaletteRow::Paint() {
    for (std::size_t k = 0; k < swatches_.size(); ++k) {
        QPixmap swatch(kSwatch, kSwatch);
        swatch.fill(QColor(ShownRgb(colours_[k])));
        if (k == 0) {
            // The background: crossed, as the game never draws it.
            QPainter painter(&swatch);
            // The line must contrast with the swatch: black has lightness 0 and gets a white line,
            // 0x7FFF has 248 and gets a black one.
            const QColor colour(ShownRgb(colours_[k]));
            painter.setPen(colour.lightness() < 128 ? Qt::white : Qt::black);
            painter.drawLine(0, kSwatch - 1, kSwatch - 1, 0);
        }
        // The painter has ended with its block by now, so the pixmap is no longer being painted on
        // when the icon takes it.
        swatches_[k]->setIcon(QIcon(swatch));
    }
}

void PaletteRow::Choose(std::size_t k) {
    QColorDialog dialog(QColor(ShownRgb(colours_[k])), this);
    dialog.setObjectName("dlgColour");
    // Qt's own, with its box for #RRGGBB, on every system.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // The mask drops the alpha byte that rgb() sets. The comparison below comes after the
    // conversion, so a pick that ends on the same GBA colour counts as no edit.
    const std::uint16_t chosen = GbaColourOfRgb(dialog.currentColor().rgb() & 0xFFFFFF);
    if (chosen == colours_[k]) return;
    colours_[k] = chosen;
    Paint();
    emit Edited();
}

// Qt sends the later move and drop events only to a widget that accepts the enter event.
void PaletteRow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedPalette(event->mimeData())) event->acceptProposedAction();
}

void PaletteRow::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedPalette(event->mimeData())) event->acceptProposedAction();
}

void PaletteRow::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = DroppedPalette(event->mimeData());
    if (!file) return;
    event->acceptProposedAction();
    const std::string path = file->toStdString();
    std::string error;
    // The file is read in full before colours_ is touched, so a refused one leaves the row as it
    // was and emits nothing.
    const std::optional<JascPalette> palette = ReadJascPaletteFile(path, &error);
    if (!palette) {
        port_.ShowMessage(Text(msg::NotAJascPalette, language_, {DisplayText(path), error}),
                          MessageStyle::OkExclamation, std::string(kAppTitle));
        return;
    }
    // The shorter of the two ends the loop: a file of 4 colours replaces indices 0 to 3, and
    // colours past the sixteenth are ignored.
    for (std::size_t k = 0; k < palette->colours.size() && k < colours_.size(); ++k) {
        colours_[k] = palette->colours[k];
    }
    Paint();
    emit Edited();
}

// Without edits the answer is true and no message appears; with them, only Yes lets the caller go
// on.
bool MayLeaveColours(WindowPort& port, Language language, bool edited) {
    return !edited || port.ShowMessage(Text(msg::UnappliedColoursQuestion, language), MessageStyle::YesNo,
                                       std::string(kAppTitle)) == MessageAnswer::Yes;
}

frmPalette::frmPalette(PictureOperations& operations, WindowPort& port, Language language, std::string bank,
                       std::int32_t number, QWidget* parent)
    : QDialog(parent),
      operations_(operations),
      port_(port),
      language_(language),
      bank_(std::move(bank)),
      number_(number) {
    setObjectName("frmPalette");
    const QString rom = QFileInfo(QString::fromStdString(port_.Text(Box::Rom))).fileName();
    // The bank's digit is an offset from FirstBankName, so "3" picks the message three ids on; the
    // bank names must keep consecutive ids in bank order.
    const int bankNumber = bank_.empty() ? 0 : bank_[0] - '0';
    setWindowTitle(QString("%1 \u00b7 %2 %3 \u00b7 %4")
                       .arg(rom, TextOf(msg::FirstBankName + bankNumber, language_))
                       .arg(number_)
                       .arg(TextOf(msg::ColoursTitle, language_)));

    picColoursPreview = new QLabel(this);
    picColoursPreview->setObjectName("picColoursPreview");
    picColoursPreview->setAlignment(Qt::AlignCenter);
    palColours = new PaletteRow("palColours", port_, language_, this);
    cmdColoursApply = new QPushButton(TextOf(msg::ColoursApplyButton, language_), this);
    cmdColoursApply->setObjectName("cmdColoursApply");
    cmdColoursRevert = new QPushButton(TextOf(msg::ColoursRevertButton, language_), this);
    cmdColoursRevert->setObjectName("cmdColoursRevert");
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->setObjectName("cmdColoursClose");
    // Buttons in a dialog are auto-default, so Enter could otherwise press one of these.
    for (QPushButton* button : {cmdColoursApply, cmdColoursRevert}) button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdColoursApply);
    buttons->addWidget(cmdColoursRevert);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picColoursPreview);
    layout->addWidget(palColours);
    layout->addLayout(buttons);
    // The window follows its contents, so it resizes with the preview and the user cannot stretch
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(palColours, &PaletteRow::Edited, this, [this] { DrawPreview(); });
    connect(cmdColoursApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cmdColoursRevert, &QPushButton::clicked, this, [this] { Revert(); });
    connect(close, &QDialogButtonBox::rejected, this, &frmPalette::reject);
    Revert();
}

void frmPalette::DrawPreview() {
    if (!picture_ || picture_->width <= 0) {
        picColoursPreview->clear();
        return;
    }
    // The top frame at twice its size; an icon's two frames.
    const int width = picture_->width;
    // A picture narrower than 64 is shown whole: 32 × 64 becomes an image of 64 × 128. One of 64 ×
    // 128 is cut to its first 64 rows and becomes 128 × 128.
    const int rows = width < 64 ? picture_->height : std::min<int>(picture_->height, 64);
    const PaletteColours16& colours = palColours->Colours();
    QImage image(width * 2, rows * 2, QImage::Format_RGB32);
    for (int y = 0; y < rows * 2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width * 2; ++x) {
            // Halving x and y makes each source pixel a 2 × 2 block: at width 64, x 5 and y 3 read
            // index 1 * 64 + 2 = 66. A position past the end of the indices takes colour 0, and
            // the mask keeps the index within the 16 colours.
            const std::size_t at =
                static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x / 2);
            line[x] = ShownRgb(colours[at < picture_->indices.size() ? picture_->indices[at] & 0x0F : 0]);
        }
    }
    picColoursPreview->setPixmap(QPixmap::fromImage(image));
}

// When the read fails, picture_ is empty and the preview clears, while written_ keeps its last
// value and the row goes back to that.
void frmPalette::Revert() {
    std::string why;
    picture_ = operations_.ReadShownPicture(bank_, number_, why);
    if (picture_) written_ = picture_->colours;
    palColours->SetColours(written_);
    DrawPreview();
}

void frmPalette::Apply() {
    const PaletteColours16 colours = palColours->Colours();
    if (colours == written_) return;
    if (bank_ == "4") {
        // The icon palette is shared: say how many icons change with it.
        const std::optional<BankPictures> icons = operations_.ReadBankPictures();
        // Counted with written_, as the ROM still holds the old colours at this point. If the
        // icons cannot be read, the question names 1, the icon being edited.
        const std::int32_t sharing = icons ? PicturesInColours(*icons, written_) : 1;
        if (port_.ShowMessage(Text(msg::IconPaletteQuestion, language_, {std::to_string(sharing)}), MessageStyle::YesNo,
                              std::string(kAppTitle)) != MessageAnswer::Yes) {
            return;
        }
    }
    const PaletteChange change[] = {{bank_, number_, colours}};
    // After a failed write written_ stays as it was, so the edits remain in the row and still
    // count as not applied.
    if (!WritePalettes(operations_, change, "colours bank " + bank_ + " picture " + std::to_string(number_))) {
        return;
    }
    // Set before the signal, so a slot that runs during Applied already finds the window without
    // pending edits.
    written_ = colours;
    emit Applied();
}

// Edited means different from written_, not touched: a colour changed and then set back closes
// without a question.
void frmPalette::reject() {
    if (MayLeaveColours(port_, language_, palColours->Colours() != written_)) QDialog::reject();
}

}  // namespace pelloran
