#pragma once
// A side-bar panel: a borderless container that paints a raised 1-pixel frame
// in the system's 3-D colours behind its controls.

#include <QWidget>

namespace pelloran {

class RaisedPanel : public QWidget {
    Q_OBJECT
public:
    RaisedPanel(int index, QWidget* parent);
    int Index() const { return index_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
};

}  // namespace pelloran
