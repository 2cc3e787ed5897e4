#pragma once
// An image control that stretches its picture to its own size, never tiles
// it, and tells its owner when a mouse button goes down on it.

#include <QLabel>
#include <QPixmap>

namespace pelloran {

class StretchImage : public QLabel {
    Q_OBJECT
public:
    explicit StretchImage(QWidget* parent = nullptr);

    // An empty pixmap clears the image.
    void SetPicture(const QPixmap& picture);
    bool HasPicture() const { return !picture_.isNull(); }
    const QPixmap& Picture() const { return picture_; }

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap picture_;
    QPixmap stretched_;  // the picture at the control's size, made once per size
};

}  // namespace pelloran
