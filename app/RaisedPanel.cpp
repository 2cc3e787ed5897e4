/*
 * Paints light lines along the top and left edges and dark ones along the right and bottom, so the
 * panel looks raised.
 */
#include "app/RaisedPanel.h"

#include <QPainter>

namespace pelloran {

RaisedPanel::RaisedPanel(int index, QWidget* parent) : QWidget(parent), index_(index) {
    setAutoFillBackground(true);  // cleared to the background colour before the frame
}

void RaisedPanel::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    painter.setPen(highlight);
    painter.drawLine(0, 0, w, 0);
    painter.drawLine(0, 0, 0, h);
    painter.setPen(shadow);
    // Dark goes last and wins the shared corners: in a panel 100 wide, pixel (99, 0) ends dark.
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w, h - 1);
}

}  // namespace pelloran
