#include "app/StretchImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace pelloran {

StretchImage::StretchImage(QWidget* parent) : QLabel(parent) {}

void StretchImage::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void StretchImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void StretchImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;  // no picture: what lies behind shows
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
}

}  // namespace pelloran
