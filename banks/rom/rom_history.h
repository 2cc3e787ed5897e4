#pragma once
// The ROM's history: every change the program makes to a ROM is recorded in a
// file beside it (".<ROM's name>.history"), so that it can be undone and
// redone, in this run or a later one, and goes wherever the ROM goes.
//
// Each step is kill-safe: the history is written first, naming the step it
// takes, then the ROM is replaced. A reader that finds the ROM still as the
// step found it takes the step back, so a change counts as done exactly when
// the ROM holds it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelloran {

// Recorded changes are dropped, oldest first, while the bytes they keep
// total more than this; the newest is always kept.
inline constexpr std::int64_t kHistoryByteLimit = std::int64_t{64} << 20;

// One run of bytes a change replaced.
struct ChangedRange {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> before;  // the file's bytes there before (fewer past its old end)
    std::vector<std::uint8_t> after;   // and after (fewer past its new end)
};

struct RecordedChange {
    bool done = true;
    std::int64_t time = 0;  // seconds since 1970 (UTC)
    std::string description;
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    std::vector<ChangedRange> ranges;

    // How many byte positions hold another value after the change.
    std::int64_t ChangedBytes() const;
    // The bytes it keeps, as counted against kHistoryByteLimit.
    std::int64_t RecordedBytes() const;
};

// The state a change had before the last step written, which a reader puts
// back when the ROM shows the step never reached it.
enum class StepFrom : std::uint8_t { Absent = 0, Done = 1, Undone = 2 };

struct RomHistory {
    std::vector<RecordedChange> changes;  // oldest first; the done ones before the undone ones
    std::int64_t lastStep = -1;           // the change the last step moved, -1 for none
    StepFrom lastStepFrom = StepFrom::Absent;
};

enum class HistoryStatus { Missing, Read, Damaged };

// The history file's bytes read back. Anything cut short, damaged or not
// written by this format is Damaged, and history is then left empty.
HistoryStatus ParseHistory(std::span<const std::uint8_t> bytes, RomHistory& history);
std::vector<std::uint8_t> SerializeHistory(const RomHistory& history);

// Where the history of the ROM at romPath lives.
std::string HistoryPath(const std::string& romPath);

// The ranges in which after differs from before, close ranges joined.
std::vector<ChangedRange> ChangedRanges(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// Whether rom holds the change as done (its bytes after) or as not done.
bool RomHoldsChange(std::span<const std::uint8_t> rom, const RecordedChange& change, bool done);

// Reads the history of the ROM whose bytes, read under the folder's lock,
// are rom, and takes back a last step the ROM shows was never finished.
HistoryStatus LoadHistory(const std::string& romPath, std::span<const std::uint8_t> rom, RomHistory& history);

// What a change to the ROM came to.
enum class RecordStatus {
    Replaced,           // recorded and the ROM replaced
    Unchanged,          // no byte differs: nothing recorded, nothing written
    HistoryNotWritten,  // the ROM was not touched
    RomNotWritable,     // no regular file, or read-only
    RomNotReplaced,     // the new ROM could not be written
};

// Records the change from before (the ROM as read under the folder's lock)
// to after and then replaces the ROM at romPath with after. The caller holds
// the folder's lock from its read of the ROM until this returns.
RecordStatus RecordAndReplace(const std::string& romPath, std::span<const std::uint8_t> before,
                              std::span<const std::uint8_t> after, const std::string& description,
                              std::string* error = nullptr);

// An undo or a redo, and why it did not happen.
struct HistoryStep {
    enum class Status {
        Done,
        NoHistory,  // nothing to undo (or redo)
        Damaged,    // the history cannot be trusted
        RomNotRead,
        SizeDiffers,   // the ROM's size is not the one the change left (or found)
        ChangedSince,  // a byte of the change's ranges was changed since, at offset
        HistoryNotWritten,
        RomNotWritable,
        RomNotReplaced,
    };
    Status status = Status::NoHistory;
    std::int64_t number = 0;  // the change, counting from 1
    std::string description;
    std::int64_t offset = 0;        // ChangedSince: the first byte that differs
    std::int64_t romSize = 0;       // SizeDiffers: the ROM's size
    std::int64_t expectedSize = 0;  // and the change's
};

// Takes the ROM's folder lock and undoes the latest change still done, or
// redoes the earliest undone, giving back only the bytes of its ranges.
HistoryStep UndoChange(const std::string& romPath);
HistoryStep RedoChange(const std::string& romPath);

// The history of the ROM at romPath as it stands, for showing it.
HistoryStatus ReadRomHistory(const std::string& romPath, RomHistory& history);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string LocalTimeText(std::int64_t time);

}  // namespace pelloran
