#pragma once
// Undo and redo as the window's buttons and the console's commands run them:
// the ROM of txtRom, its history's step, and the step's refusal as a message.

#include "banks/rom/rom_history.h"
#include "banks/window_port.h"
#include "common/strings.h"

namespace pelloran {

class HistoryOperations {
public:
    HistoryOperations(WindowPort& port, Language language) : port_(port), language_(language) {}

    // Undoes the latest change still done to the ROM in txtRom, or redoes the
    // earliest undone one. Done: the ROM was replaced; otherwise the reason
    // was shown and the ROM is as it was.
    HistoryStep Undo();
    HistoryStep Redo();

private:
    HistoryStep Shown(HistoryStep step, bool undo);

    WindowPort& port_;
    Language language_;
};

}  // namespace pelloran
