#pragma once
// The preview of the exported picture: a sunken box whose 64 x 64 inside
// shows the image unscaled from its top-left corner; taller pictures are cut
// off at the bottom.

#include <QFrame>
#include <QImage>

namespace pelloran {

class PreviewBox : public QFrame {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    // The part of the next images shown: their first frame of width x
    // height (frames side by side), or with 0 the top square.
    void SetFrame(int width, int height) { frame_ = QSize(width, height); }
    const QImage& Image() const { return image_; }

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QSize frame_;
};

}  // namespace pelloran
