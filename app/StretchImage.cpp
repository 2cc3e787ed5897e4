#include "app/StretchImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace pelloran {

StretchImage::StretchImage(QWidget* parent) : QLabel(parent) {}

void StretchImage::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    stretched_ = QPixmap();
    update();
}

void StretchImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    stretched_ = QPixmap();
}

void StretchImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void StretchImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;  // no picture: what lies behind shows
    // Stretching on every paint would cost more than everything else a dump
    // repaints between two pictures.
    if (stretched_.size() != size()) {
        stretched_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, stretched_);
}

}  // namespace pelloran
