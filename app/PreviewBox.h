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
    const QImage& Image() const { return image_; }

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

}  // namespace pelloran
