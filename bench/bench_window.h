#pragma once
// A window with no screen for the benchmarks: boxes in a map, every question
// answered Yes, and a preview that costs nothing, so only the operation's
// own work is measured.

#include <map>
#include <string>

#include "banks/window_port.h"

namespace pelloran::bench {

class BenchWindow : public WindowPort {
public:
    std::string Text(Box box) const override {
        const auto found = boxes.find(box);
        return found == boxes.end() ? std::string() : found->second;
    }
    void SetText(Box box, const std::string& text) override { boxes[box] = text; }
    int SelectedBank() const override { return 1; }
    void SelectBank(int) override {}
    bool LoadPreview(const std::string&, std::span<const std::uint8_t>) override { return true; }
    void SetBusyPointer(bool) override {}
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override {}
    bool Closing() const override { return false; }
    MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string&) override {
        ++messages;
        last = text;
        return style == MessageStyle::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }

    std::map<Box, std::string> boxes;
    int messages = 0;
    std::string last;  // the text of the last message
};

}  // namespace pelloran::bench
