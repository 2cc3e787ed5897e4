#include "app/PreviewBox.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace pelloran {

PreviewBox::PreviewBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Dark));
    setPalette(colours);
}

void PreviewBox::SetImage(const QImage& image) {
    image_ = image;
    update();
}

void PreviewBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (image_.isNull()) return;
    QPainter painter(this);
    const QRect inside = contentsRect();
    // The top frame (a square as wide as the picture: the pictures' frames
    // are stacked), at the largest whole-number scale that fits, so that a
    // small icon or footprint shows its pixels sharp; a 64-pixel picture
    // shows as it always did.
    // A strip of frames side by side shows its first.
    const bool strip = frame_.width() > 0 && frame_.height() > 0;
    const int width = std::max(1, strip ? std::min(frame_.width(), image_.width()) : image_.width());
    const int frame =
        std::max(1, strip ? std::min(frame_.height(), image_.height()) : std::min(image_.height(), width));
    const int scale = std::max(1, std::min(inside.width() / width, inside.height() / frame));
    painter.setClipRect(QRect(inside.topLeft(), QSize(width * scale, frame * scale)) & inside);
    if (scale == 1) {
        painter.drawImage(inside.topLeft(), image_);
    } else {
        painter.drawImage(QRect(inside.topLeft(), image_.size() * scale), image_);
    }
}

void PreviewBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace pelloran
