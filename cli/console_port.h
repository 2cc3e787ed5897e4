#pragma once
// The window port of the command-line program: the boxes are plain strings
// that the command fills in, message boxes go to standard error, and every
// question is answered Yes.

#include <csignal>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "banks/window_port.h"

namespace pelloran {

class ConsolePort : public WindowPort {
public:
    // progress: show the file being written during a dump on err (a terminal).
    ConsolePort(std::ostream& err, bool progress);

    std::string Text(Box box) const override;
    void SetText(Box box, const std::string& text) override;
    int SelectedBank() const override { return selectedBank_; }
    void SelectBank(int index) override { selectedBank_ = index; }
    bool LoadPreview(const std::string& path, std::span<const std::uint8_t> file) override;
    void SetBusyPointer(bool) override {}
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override;
    bool Closing() const override;
    MessageAnswer ShowMessage(const std::string& text, MessageStyle style,
                              const std::string& title) override;

    // Whether an operation wrote this box.
    bool WasSet(Box box) const { return set_.count(box) != 0; }
    void ForgetWhatWasSet() { set_.clear(); }
    // Ends a progress line, if one was shown.
    void FinishProgress();

    // Set from a SIGINT handler: the console's way of closing the window.
    static volatile std::sig_atomic_t interrupted;

private:
    std::ostream& err_;
    bool progress_;
    bool progressShown_ = false;
    int selectedBank_ = 0;
    std::map<Box, std::string> boxes_;
    std::set<Box> set_;
};

}  // namespace pelloran
