/*
 * Shows a bank's pictures as a grid of thumbnails and lets the user pick one by number. The
 * constructor adds one list item per picture in bank order, so a row of lstBank is the picture's
 * number, and double click, Enter and typed digits all rest on that. Digits only move the
 * selection; Choose stores the number and closes the dialog as accepted. Dragged data is offered
 * to takeDrop, whose answer decides whether it is accepted.
 */
#include "app/frmBank.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "banks/picture_operations.h"

namespace pelloran {
namespace {

constexpr int kThumbnail = 64;
constexpr int kCellWidth = 84;
constexpr int kColumnsAtStart = 8;
constexpr int kRowsAtStart = 5;

// The top frame of a picture (a square as wide as it, or the whole of a
// picture that is one frame), in its own colours, at the whole-number scale
// that fills a cell of the browser.
QPixmap Thumbnail(const BankPicture& picture, int width) {
    // A 32 x 64 picture of stacked frames gives 32 rows, or all 64 with firstFrame set.
    const int frame = picture.firstFrame ? picture.height : std::min<int>(width, picture.height);
    // The second width is the line length in bytes: QImage expects lines padded to four bytes
    // unless told. The image uses the indices in place, so the caller must make sure that width *
    // frame of them exist.
    QImage image(picture.indices.data(), width, frame, width, QImage::Format_Indexed8);
    QList<QRgb> colours(16);
    for (std::size_t k = 0; k < 16; ++k) colours[static_cast<qsizetype>(k)] = 0xFF000000u | picture.palette[k];
    image.setColorTable(colours);
    // 32 x 32 gives 64 / 32 = 2. Above 64 the division gives 0, and the picture stays at scale 1.
    const int scale = std::max(1, kThumbnail / std::max({1, width, frame}));
    // Copies the pixels, so the picture may go.
    return QPixmap::fromImage(scale == 1 ? image : image.scaled(width * scale, frame * scale));
}

// An empty cell with a cross: there is a number here, but no picture to show.
QPixmap NoPicture() {
    QPixmap mark(kThumbnail, kThumbnail);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(160, 40, 40), 3));
    painter.drawLine(20, 20, 44, 44);
    painter.drawLine(44, 20, 20, 44);
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    painter.drawRect(0, 0, kThumbnail - 1, kThumbnail - 1);
    return mark;
}

}  // namespace

// The bank is read only during construction: the thumbnails are copies, so it need not outlive
// this call.
frmBank::frmBank(const BankPictures& bank, const QString& bankName, int selected, Language language,
                 QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmBank");
    setAcceptDrops(true);
    const int count = static_cast<int>(bank.pictures.size());
    setWindowTitle(QString::fromStdString(
        Text(msg::BankBrowserTitle, language, {bankName.toStdString(), std::to_string(count)})));

    lstBank = new QListWidget(this);
    lstBank->setObjectName("lstBank");
    lstBank->setViewMode(QListView::IconMode);
    lstBank->setResizeMode(QListView::Adjust);  // reflows when the dialog is resized
    // Static turns off the list's own drag and drop, which icon mode brings along, so a drag over
    // the list reaches the handlers of this dialog.
    lstBank->setMovement(QListView::Static);
    lstBank->setWrapping(true);
    lstBank->setUniformItemSizes(true);
    lstBank->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBank->setIconSize(QSize(kThumbnail, kThumbnail));
    const int textHeight = lstBank->fontMetrics().height();
    lstBank->setGridSize(QSize(kCellWidth, kThumbnail + textHeight + 10));

    lblHint = new QLabel(QString::fromStdString(Text(msg::BankBrowserHint, language)), this);
    lblHint->setObjectName("lblHint");
    lblHint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstBank);
    layout->addWidget(lblHint);

    const QPixmap noPicture = NoPicture();
    lstBank->setUpdatesEnabled(false);
    for (int n = 0; n < count; ++n) {
        const BankPicture& picture = bank.pictures[static_cast<std::size_t>(n)];
        // The number as the number box takes it, and the picture's name or
        // else the number as the dump names it.
        const auto k = static_cast<std::size_t>(n);
        const std::string name =
            k < bank.names.size() && !bank.names[k].empty() ? bank.names[k] : DumpFileName("", n, "");
        const QString caption = QString("%1 \u00b7 %2").arg(n).arg(QString::fromStdString(name));
        auto* item = new QListWidgetItem(caption);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const int own = picture.width > 0 ? picture.width : bank.width;
        const auto width = static_cast<std::size_t>(std::max<int>(own, 1));
        // The same rows that Thumbnail reads. The size check below keeps it within the indices: 64
        // x 128 without firstFrame needs 64 * 64 = 4096.
        const std::size_t rows =
            picture.firstFrame
                ? static_cast<std::size_t>(std::max<int>(picture.height, 0))
                : std::min<std::size_t>(width, static_cast<std::size_t>(std::max<int>(picture.height, 0)));
        const bool shown = picture.drawn && picture.height > 0 && picture.indices.size() >= width * rows;
        item->setData(Qt::DecorationRole, shown ? Thumbnail(picture, own) : noPicture);
        if (!picture.drawn) {
            item->setToolTip(QString::fromStdString(
                Text(msg::PictureNotShown, language, {std::to_string(n), picture.refusal})));
        }
        lstBank->addItem(item);
    }
    lstBank->setUpdatesEnabled(true);
    // std::clamp needs an upper bound not below the lower, so an empty bank is left out. Otherwise
    // -1 selects row 0, and a number past the end the last row.
    if (count > 0) {
        const int row = std::clamp(selected, 0, count - 1);
        lstBank->setCurrentRow(row);
        lstBank->scrollToItem(lstBank->item(row), QAbstractItemView::PositionAtCenter);
    }

    connect(lstBank, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Choose(lstBank->row(item)); });
    // The list would handle Enter and digits itself, so the dialog looks at its keys first.
    lstBank->installEventFilter(this);
    resize(kColumnsAtStart * kCellWidth + 48, kRowsAtStart * lstBank->gridSize().height() + 72);
}

bool frmBank::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstBank && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (lstBank->currentRow() >= 0) Choose(lstBank->currentRow());
            return true;
        }
        const QString text = key->text();
        // isDigit also accepts digits of other scripts; the bound leaves 0 to 9.
        if (text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128) {
            TypeDigit(text[0]);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With 252 pictures, 2, 5 and 1 select 2, 25 and 251. A further 9 makes 2519, past the end, so the
// number starts again at 9. The timer restarts with each digit, so the limit is on the pause
// between two.
void frmBank::TypeDigit(QChar digit) {
    // Digits typed in quick succession make one number, as in any list that
    // finds its entries by typing.
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
    sinceTyped_.start();
    typed_.append(digit);
    int number = typed_.toInt();
    if (number >= lstBank->count()) {
        typed_ = digit;
        number = typed_.toInt();
    }
    if (number >= lstBank->count()) return;
    lstBank->setCurrentRow(number);
    lstBank->scrollToItem(lstBank->item(number));
}

void frmBank::Choose(int number) {
    if (number < 0) return;
    // A number whose cell shows the cross can be chosen too.
    chosen_ = number;
    accept();
}

void frmBank::dragEnterEvent(QDragEnterEvent* event) {
    // The flag is false while the data is dragged and true in dropEvent. Without a takeDrop, drags
    // are refused.
    if (takeDrop && takeDrop(event->mimeData(), false)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void frmBank::dragMoveEvent(QDragMoveEvent* event) {
    if (takeDrop && takeDrop(event->mimeData(), false)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void frmBank::dropEvent(QDropEvent* event) {
    if (takeDrop && takeDrop(event->mimeData(), true)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace pelloran
