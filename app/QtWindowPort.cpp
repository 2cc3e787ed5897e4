#include "app/QtWindowPort.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QSignalBlocker>

#include "app/Form1.h"
#include "app/PreviewBox.h"

namespace pelloran {

std::string QtWindowPort::Text(Box box) const {
    if (box == Box::Rom) return form_.RomBox()->currentText().toStdString();
    const QLineEdit* edit = form_.LineEdit(box);
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

void QtWindowPort::SetText(Box box, const std::string& text) {
    if (box == Box::Rom) {
        form_.RomBox()->setEditText(QString::fromStdString(text));
        return;
    }
    if (QLineEdit* edit = form_.LineEdit(box)) edit->setText(QString::fromStdString(text));
}

int QtWindowPort::SelectedBank() const { return form_.BankList()->currentIndex(); }

void QtWindowPort::SelectBank(int index) {
    // The operations run the bank handler themselves.
    const QSignalBlocker quiet(form_.BankList());
    form_.BankList()->setCurrentIndex(index);
}

void QtWindowPort::SetPreviewFrame(int width, int height) { form_.Preview()->SetFrame(width, height); }

bool QtWindowPort::LoadPreview(const std::string&, std::span<const std::uint8_t> file) {
    // The bytes just written, so a file rewritten under the same name within
    // the same second never shows the picture it held before.
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()))) return false;
    form_.Preview()->SetImage(image);
    return true;
}

namespace {
constexpr qint64 kFrameMilliseconds = 16;
}

void QtWindowPort::SetBusyPointer(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    PaceRepaints(busy);
}

void QtWindowPort::PaceRepaints(bool pace) {
    if (pace) {
        sinceRepaint_.start();
        form_.setUpdatesEnabled(false);
    } else {
        sinceRepaint_.invalidate();
        form_.setUpdatesEnabled(true);  // repaints the whole window
    }
}

void QtWindowPort::SetControlsEnabled(bool enabled) { form_.SetControlsEnabled(enabled); }

void QtWindowPort::ProcessEvents() {
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() >= kFrameMilliseconds) {
        // A frame is due: show the boxes and the newest picture as they are now.
        form_.setUpdatesEnabled(true);
        QApplication::processEvents();
        form_.setUpdatesEnabled(false);
        sinceRepaint_.start();
        return;
    }
    QApplication::processEvents();
}

bool QtWindowPort::Closing() const { return form_.Closing(); }

MessageAnswer QtWindowPort::ShowMessage(const std::string& text, MessageStyle style, const std::string& title) {
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    QMessageBox box(&form_);
    box.setObjectName("MessageBox");
    box.setWindowTitle(QString::fromStdString(title));
    box.setTextFormat(Qt::PlainText);  // file names and ROM texts are no markup
    box.setText(shown);
    switch (style) {
        case MessageStyle::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::OkInformation:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::OkExclamation:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
    }
    // The busy pointer of a dump must not hide that an answer is wanted, and
    // the window under the box shows what led to it.
    if (busy_) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        form_.setUpdatesEnabled(true);
    }
    const int answer = box.exec();
    if (busy_) {
        form_.setUpdatesEnabled(false);
        QApplication::restoreOverrideCursor();
    }
    if (style != MessageStyle::YesNo) return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace pelloran
