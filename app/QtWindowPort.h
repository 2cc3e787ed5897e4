#pragma once
// The window port of the Qt window: the picture operations read and write
// its real widgets, and their messages become real message boxes.

#include <QElapsedTimer>

#include "banks/window_port.h"

namespace pelloran {

class Form1;

class QtWindowPort : public WindowPort {
public:
    explicit QtWindowPort(Form1& form) : form_(form) {}

    std::string Text(Box box) const override;
    void SetText(Box box, const std::string& text) override;
    int SelectedBank() const override;
    void SelectBank(int index) override;
    bool LoadPreview(const std::string& path, std::span<const std::uint8_t> file) override;
    void SetPreviewFrame(int width, int height) override;
    void SetBusyPointer(bool busy) override;
    void SetControlsEnabled(bool enabled) override;
    void ProcessEvents() override;
    bool Closing() const override;
    MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title) override;

private:
    // While a dump runs, events are handled before every picture but the
    // window is repainted at most once a frame: painting the boxes for each
    // of hundreds of pictures a second would cost more than exporting them,
    // and no screen shows more than its frames.
    void PaceRepaints(bool pace);

    Form1& form_;
    bool busy_ = false;
    QElapsedTimer sinceRepaint_;
};

}  // namespace pelloran
