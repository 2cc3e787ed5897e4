/*
 * Keeps the last image it was given and paints it inside the frame on a dark background, and turns
 * a left double click into a signal for its owner.
 */
#include "app/PreviewBox.h"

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
    // Before the first image there is just the frame and the dark background.
    if (image_.isNull()) return;
    QPainter painter(this);
    const QRect inside = contentsRect();
    // Clipping keeps an image larger than the inside from painting over the frame.
    painter.setClipRect(inside);
    painter.drawImage(inside.topLeft(), image_);
}

void PreviewBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace pelloran
