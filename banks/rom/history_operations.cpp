/*
 * Runs one step of a ROM's history for the file named in the ROM box and shows a message when the
 * step did not go through. Undo and Redo both hand their result to Shown, which picks the message
 * by status and returns the step unchanged, so the caller can still act on it. Shown reads the box
 * again for its messages, so the box must still name the same ROM by then.
 */
#include "banks/rom/history_operations.h"

#include "common/numbers.h"
#include "common/text.h"

namespace pelloran {

HistoryStep HistoryOperations::Undo() { return Shown(UndoChange(port_.Text(Box::Rom)), true); }

HistoryStep HistoryOperations::Redo() { return Shown(RedoChange(port_.Text(Box::Rom)), false); }

HistoryStep HistoryOperations::Shown(HistoryStep step, bool undo) {
    const std::string rom = DisplayText(port_.Text(Box::Rom));
    const std::string number = std::to_string(step.number);
    const std::string description = DisplayText(step.description);
    const auto show = [&](int id, std::initializer_list<std::string_view> args) {
        port_.ShowMessage(Text(id, language_, args), MessageStyle::OkExclamation, std::string(kAppTitle));
    };
    using Status = HistoryStep::Status;
    switch (step.status) {
        // Success shows nothing here; the caller learns of it from the returned step.
        case Status::Done: break;
        case Status::NoHistory: show(undo ? msg::NothingToUndo : msg::NothingToRedo, {rom}); break;
        case Status::Damaged: show(msg::HistoryDamaged, {rom, DisplayText(HistoryPath(port_.Text(Box::Rom)))}); break;
        case Status::RomNotRead: show(msg::RomNotOpened, {rom}); break;
        case Status::SizeDiffers:
            show(undo ? msg::UndoSizeDiffers : msg::RedoSizeDiffers,
                 {rom, std::to_string(step.romSize), number, description, std::to_string(step.expectedSize)});
            break;
        case Status::ChangedSince:
            show(undo ? msg::UndoChangedSince : msg::RedoChangedSince,
                 {rom, ToHex(static_cast<std::int32_t>(step.offset)), number, description});
            break;
        case Status::HistoryNotWritten:
            show(msg::HistoryNotWritten, {rom, DisplayText(HistoryPath(port_.Text(Box::Rom)))});
            break;
        // These two statuses share one message; only the returned step tells them apart.
        case Status::RomNotWritable:
        case Status::RomNotReplaced:
            show(undo ? msg::UndoRomNotWritten : msg::RedoRomNotWritten, {rom, number, description});
            break;
    }
    return step;
}

}  // namespace pelloran
