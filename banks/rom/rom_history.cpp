/*
 * Keeps a history file beside a ROM, from which changes can be undone and redone. RecordAndReplace
 * compares the old and new bytes, appends the differing ranges as one change and writes both
 * files; Step loads the history, checks the ROM against one change, swaps that change's bytes and
 * writes both files again. The history is written before the ROM, with a note of the step being
 * taken, and LoadHistory uses the note to take back a step whose ROM was never written. Done
 * changes stand before undone ones, and a file that breaks this order is refused.
 */
#include "banks/rom/rom_history.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "banks/rom/rom_access.h"
#include "common/file_system.h"
#include "common/folder_lock.h"
#include "common/safe_file.h"

namespace pelloran {
namespace {

// The format: a header, then each change as its length, its bytes and their
// checksum. A new version gets a new number; a reader refuses one it does
// not know rather than guess.
constexpr std::array<std::uint8_t, 8> kMagic = {'P', 'E', 'L', 'H', 'I', 'S', 'T', 0x1A};
constexpr std::uint32_t kVersion = 1;
// Magic, version, count of changes, last step, the state that step started from, and the checksum:
// 29 bytes, of which the checksum covers the first 25.
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 1 + 4;
// Limits past which a field can only be damage: no ROM is this large.
constexpr std::uint64_t kLargestSize = std::uint64_t{1} << 40;
// RecordAndReplace cuts a description to this many bytes, since ParseChange refuses a longer one
// and the whole history with it.
constexpr std::uint32_t kLongestDescription = 1 << 16;
// Ranges this close are recorded as one, so that a picture's stream whose
// new bytes happen to match some old ones stays one range.
constexpr std::size_t kJoinGap = 16;

// The common reflected CRC-32, as in zip and PNG files. The table is built on the first call and
// kept; entry i is what eight shift steps make of byte i, so each input byte costs one lookup.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Appends the low bytes of value, lowest first, whatever the processor's own order: 0x1234 in two
// bytes becomes 34 12. Higher bytes are dropped without notice, so the width must fit the value.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads little-endian fields off the front of a span; once anything is
// missing every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    bool Take(std::uint64_t& value, int bytes) {
        if (!ok_ || rest_.size() < static_cast<std::size_t>(bytes)) return ok_ = false;
        value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{rest_[static_cast<std::size_t>(i)]} << (8 * i);
        rest_ = rest_.subspan(static_cast<std::size_t>(bytes));
        return true;
    }
    bool TakeBytes(std::uint64_t count, std::span<const std::uint8_t>& bytes) {
        // The count is compared as 64 bits before it is cast, so an absurd length from a damaged
        // file fails here. The result is a view into the input, good only while those bytes live.
        if (!ok_ || rest_.size() < count) return ok_ = false;
        bytes = rest_.first(static_cast<std::size_t>(count));
        rest_ = rest_.subspan(static_cast<std::size_t>(count));
        return true;
    }
    bool Empty() const { return rest_.empty(); }
    std::span<const std::uint8_t> Rest() const { return rest_; }

private:
    std::span<const std::uint8_t> rest_;
    bool ok_ = true;
};

// Writes the fields in the order ParseChange takes them. The offset and both lengths of a range
// come before its bytes, 24 bytes in all; the record's checksum is added by SerializeHistory.
std::vector<std::uint8_t> SerializeChange(const RecordedChange& change) {
    std::vector<std::uint8_t> out;
    Put(out, change.done ? 1 : 0, 1);
    Put(out, static_cast<std::uint64_t>(change.time), 8);
    Put(out, static_cast<std::uint64_t>(change.sizeBefore), 8);
    Put(out, static_cast<std::uint64_t>(change.sizeAfter), 8);
    Put(out, change.description.size(), 4);
    out.insert(out.end(), change.description.begin(), change.description.end());
    Put(out, change.ranges.size(), 4);
    for (const ChangedRange& range : change.ranges) {
        Put(out, static_cast<std::uint64_t>(range.offset), 8);
        Put(out, range.before.size(), 8);
        Put(out, range.after.size(), 8);
        PutBytes(out, range.before);
        PutBytes(out, range.after);
    }
    return out;
}

bool ParseChange(std::span<const std::uint8_t> bytes, RecordedChange& change) {
    Reader in(bytes);
    std::uint64_t done = 0, time = 0, sizeBefore = 0, sizeAfter = 0, length = 0, count = 0;
    if (!in.Take(done, 1) || done > 1 || !in.Take(time, 8) || !in.Take(sizeBefore, 8) || !in.Take(sizeAfter, 8) ||
        sizeBefore > kLargestSize || sizeAfter > kLargestSize || !in.Take(length, 4) || length > kLongestDescription) {
        return false;
    }
    std::span<const std::uint8_t> description;
    if (!in.TakeBytes(length, description) || !in.Take(count, 4)) return false;
    change.done = done == 1;
    change.time = static_cast<std::int64_t>(time);
    change.sizeBefore = static_cast<std::int64_t>(sizeBefore);
    change.sizeAfter = static_cast<std::int64_t>(sizeAfter);
    change.description.assign(description.begin(), description.end());
    // Each range takes at least 24 bytes, so a count larger than that is damage.
    if (count > in.Rest().size() / 24) return false;
    change.ranges.resize(static_cast<std::size_t>(count));
    std::uint64_t end = 0;
    for (ChangedRange& range : change.ranges) {
        std::uint64_t offset = 0, before = 0, after = 0;
        std::span<const std::uint8_t> beforeBytes, afterBytes;
        // Ranges must rise without overlap, and each side must fit its own ROM size: with
        // sizeBefore 100, offset 90 allows at most 10 old bytes and offset 120 none. std::min
        // keeps the unsigned subtraction from wrapping. Step and RomHoldsChange rely on this, as
        // they check only the ROM's size before comparing ranges.
        if (!in.Take(offset, 8) || !in.Take(before, 8) || !in.Take(after, 8) || offset < end || offset > kLargestSize ||
            before > sizeBefore - std::min(offset, sizeBefore) || after > sizeAfter - std::min(offset, sizeAfter) ||
            (before == 0 && after == 0) || !in.TakeBytes(before, beforeBytes) || !in.TakeBytes(after, afterBytes)) {
            return false;
        }
        range.offset = static_cast<std::int64_t>(offset);
        range.before.assign(beforeBytes.begin(), beforeBytes.end());
        range.after.assign(afterBytes.begin(), afterBytes.end());
        end = offset + std::max(before, after);
    }
    // A change always alters a byte.
    return in.Empty() && !change.ranges.empty();
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, OpenStatus& status) {
    RomFile file;
    status = file.Open(path);
    std::vector<std::uint8_t> bytes;
    if (status != OpenStatus::Opened) return bytes;
    bytes.resize(static_cast<std::size_t>(file.Size()));
    if (file.ReadAt(0, bytes) != bytes.size()) status = OpenStatus::CannotOpen;
    return bytes;
}

// The change at index with the done ones before it and the undone after it.
bool InOrder(const RomHistory& history) {
    // An order such as done, undone, done is refused, because Step finds both the change to undo
    // and the one to redo from this single boundary.
    const auto firstUndone =
        std::find_if(history.changes.begin(), history.changes.end(), [](const RecordedChange& c) { return !c.done; });
    return std::none_of(firstUndone, history.changes.end(), [](const RecordedChange& c) { return c.done; });
}

// The history file as it was before a step, to put back when the ROM then
// cannot be replaced.
struct HistoryBefore {
    bool existed = false;
    std::vector<std::uint8_t> bytes;
};

HistoryBefore SaveHistory(const std::string& romPath) {
    HistoryBefore saved;
    OpenStatus status;
    saved.bytes = ReadWholeFile(HistoryPath(romPath), status);
    saved.existed = status != OpenStatus::NotFound;
    return saved;
}

bool WriteHistory(const std::string& romPath, const RomHistory& history, std::string* error) {
    return ReplaceFileContents(HistoryPath(romPath), SerializeHistory(history), error, IfMissing::Create) ==
           ReplaceStatus::Replaced;
}

// Writes history, then the ROM. A ROM that may not be written is found before
// the history is touched, and a ROM that fails to be written has the history
// put back as it was, so a refusal leaves both files as they were.
RecordStatus WriteHistoryThenRom(const std::string& romPath, const RomHistory& history,
                                 std::span<const std::uint8_t> rom, std::string* error) {
    if (!MayReplaceOrCreate(FileBehindLinks(romPath))) {
        if (error != nullptr) *error = "no write permission";
        return RecordStatus::RomNotWritable;
    }
    // The old history is read before it is overwritten. The history goes first because, if the
    // process ends between the two writes, the ROM still holds its old bytes and LoadHistory can
    // see that the step was not finished; in the other order a changed ROM could be left without a
    // record of what it held.
    const HistoryBefore saved = SaveHistory(romPath);
    if (!WriteHistory(romPath, history, error)) return RecordStatus::HistoryNotWritten;
    RecordStatus status = RecordStatus::RomNotReplaced;
    switch (ReplaceFileContents(romPath, rom, error)) {
        case ReplaceStatus::Replaced: return RecordStatus::Replaced;
        case ReplaceStatus::NotWritable: status = RecordStatus::RomNotWritable; break;
        case ReplaceStatus::Failed: break;
    }
    if (saved.existed) {
        ReplaceFileContents(HistoryPath(romPath), saved.bytes, nullptr);
    } else {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(HistoryPath(romPath)), ignored);
    }
    return status;
}

// The whole ROM, or nothing when it cannot be read.
bool ReadRom(const std::string& romPath, std::vector<std::uint8_t>& rom) {
    OpenStatus status;
    rom = ReadWholeFile(romPath, status);
    return status == OpenStatus::Opened;
}

HistoryStep::Status StatusOf(RecordStatus status) {
    switch (status) {
        case RecordStatus::Replaced:
        case RecordStatus::Unchanged: return HistoryStep::Status::Done;
        case RecordStatus::HistoryNotWritten: return HistoryStep::Status::HistoryNotWritten;
        case RecordStatus::RomNotWritable: return HistoryStep::Status::RomNotWritable;
        case RecordStatus::RomNotReplaced: break;
    }
    return HistoryStep::Status::RomNotReplaced;
}

// Undo (toDone false) or redo (toDone true) of one change.
HistoryStep Step(const std::string& romPath, bool toDone) {
    HistoryStep step;
    // Held until the function returns, so that loading, checking and writing fall under one lock.
    const FolderLock lock(romPath);
    std::vector<std::uint8_t> rom;
    if (!ReadRom(romPath, rom)) {
        step.status = HistoryStep::Status::RomNotRead;
        return step;
    }
    RomHistory history;
    // LoadHistory gets the ROM so that it can first take back an unfinished step, which moves the
    // boundary used below. A missing history has no changes and ends at the index check.
    const HistoryStatus read = LoadHistory(romPath, rom, history);
    if (read == HistoryStatus::Damaged) {
        step.status = HistoryStep::Status::Damaged;
        return step;
    }
    // Undo takes the latest change still done, redo the earliest undone.
    const auto firstUndone =
        std::find_if(history.changes.begin(), history.changes.end(), [](const RecordedChange& c) { return !c.done; });
    // With changes done, done, undone the boundary is 2: undo takes index 1, redo index 2. With
    // nothing to undo the index is -1, with nothing to redo it equals the count, and the step
    // returns with its initial status.
    const std::ptrdiff_t index = (firstUndone - history.changes.begin()) - (toDone ? 0 : 1);
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(history.changes.size())) return step;
    RecordedChange& change = history.changes[static_cast<std::size_t>(index)];
    step.number = index + 1;
    step.description = change.description;

    // The ROM must hold what the change left (undo) or found (redo).
    const std::int64_t expected = toDone ? change.sizeBefore : change.sizeAfter;
    // Equal sizes also keep the comparison below inside the ROM, since ParseChange held each range
    // to the size on its side.
    if (static_cast<std::int64_t>(rom.size()) != expected) {
        step.status = HistoryStep::Status::SizeDiffers;
        step.romSize = static_cast<std::int64_t>(rom.size());
        step.expectedSize = expected;
        return step;
    }
    // Every range is compared before any byte is altered. Bytes outside the ranges are not looked
    // at, so an edit made elsewhere in the ROM stays in place. The offset reported is the first
    // that differs: 0x102 for the third byte of a range at 0x100.
    for (const ChangedRange& range : change.ranges) {
        const std::vector<std::uint8_t>& held = toDone ? range.before : range.after;
        const auto at = rom.begin() + range.offset;
        const auto differs = std::mismatch(held.begin(), held.end(), at).first;
        if (differs != held.end()) {
            step.status = HistoryStep::Status::ChangedSince;
            step.offset = range.offset + (differs - held.begin());
            return step;
        }
    }
    // The size changes before the copy, since the bytes to put may reach past the present end.
    // When the ROM grows, the last range made by ChangedRanges covers the whole added tail, so the
    // 0xFF fill is overwritten.
    rom.resize(static_cast<std::size_t>(toDone ? change.sizeAfter : change.sizeBefore), 0xFF);
    for (const ChangedRange& range : change.ranges) {
        const std::vector<std::uint8_t>& put = toDone ? range.after : range.before;
        std::copy(put.begin(), put.end(), rom.begin() + range.offset);
    }

    // The note keeps the state before this step, so an undo stores Done. If the ROM is never
    // written, LoadHistory finds it still in that state and sets the flag back.
    change.done = toDone;
    history.lastStep = index;
    history.lastStepFrom = toDone ? StepFrom::Undone : StepFrom::Done;
    step.status = StatusOf(WriteHistoryThenRom(romPath, history, rom, nullptr));
    return step;
}

}  // namespace

// Counts the positions that differ plus the surplus of the longer side: 01 02 03 04 turned into 01
// 09 03 gives 2. Equal bytes that were joined into a range are not counted.
std::int64_t RecordedChange::ChangedBytes() const {
    std::int64_t count = 0;
    for (const ChangedRange& range : ranges) {
        const std::size_t common = std::min(range.before.size(), range.after.size());
        for (std::size_t i = 0; i < common; ++i) count += range.before[i] != range.after[i];
        count += static_cast<std::int64_t>(std::max(range.before.size(), range.after.size()) - common);
    }
    return count;
}

// What a change weighs against kHistoryByteLimit. Its fixed fields are left out, so the file is
// somewhat larger than the sum.
std::int64_t RecordedChange::RecordedBytes() const {
    std::int64_t count = static_cast<std::int64_t>(description.size());
    for (const ChangedRange& range : ranges) {
        count += static_cast<std::int64_t>(range.before.size() + range.after.size());
    }
    return count;
}

std::vector<std::uint8_t> SerializeHistory(const RomHistory& history) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    Put(out, kVersion, 4);
    Put(out, history.changes.size(), 4);
    Put(out, static_cast<std::uint64_t>(history.lastStep), 8);
    Put(out, static_cast<std::uint8_t>(history.lastStepFrom), 1);
    Put(out, Crc32(out), 4);
    for (const RecordedChange& change : history.changes) {
        const std::vector<std::uint8_t> bytes = SerializeChange(change);
        Put(out, bytes.size(), 8);
        PutBytes(out, bytes);
        Put(out, Crc32(bytes), 4);
    }
    return out;
}

// Builds the result in a local history and moves it over only at the end, so a damaged file leaves
// history empty rather than half filled.
HistoryStatus ParseHistory(std::span<const std::uint8_t> bytes, RomHistory& history) {
    history = {};
    RomHistory read;
    Reader in(bytes);
    std::span<const std::uint8_t> magic;
    std::uint64_t version = 0, count = 0, lastStep = 0, lastStepFrom = 0, crc = 0;
    // The order of these tests matters: bytes.first needs 25 bytes, and the reads before it have
    // shown that they are there. The checksum is tested before count sizes anything.
    if (!in.TakeBytes(kMagic.size(), magic) || !std::equal(magic.begin(), magic.end(), kMagic.begin()) ||
        !in.Take(version, 4) || version != kVersion || !in.Take(count, 4) || !in.Take(lastStep, 8) ||
        !in.Take(lastStepFrom, 1) || !in.Take(crc, 4) || crc != Crc32(bytes.first(kHeaderSize - 4)) ||
        lastStepFrom > static_cast<std::uint8_t>(StepFrom::Undone)) {
        return HistoryStatus::Damaged;
    }
    read.lastStep = static_cast<std::int64_t>(lastStep);
    read.lastStepFrom = static_cast<StepFrom>(lastStepFrom);
    // LoadHistory uses lastStep as an index without a further test, so it must be -1 or name a
    // change. With no changes only -1 passes.
    if (read.lastStep < -1 || read.lastStep >= static_cast<std::int64_t>(count)) return HistoryStatus::Damaged;
    // Every change takes more than 12 bytes of the file.
    if (count > in.Rest().size() / 12) return HistoryStatus::Damaged;
    read.changes.resize(static_cast<std::size_t>(count));
    for (RecordedChange& change : read.changes) {
        std::uint64_t length = 0, sum = 0;
        std::span<const std::uint8_t> record;
        if (!in.Take(length, 8) || !in.TakeBytes(length, record) || !in.Take(sum, 4) || sum != Crc32(record) ||
            !ParseChange(record, change)) {
            return HistoryStatus::Damaged;
        }
    }
    if (!in.Empty() || !InOrder(read)) return HistoryStatus::Damaged;
    history = std::move(read);
    return HistoryStatus::Read;
}

std::string HistoryPath(const std::string& romPath) {
    // Beside the file itself: two links to one ROM share its history.
    // Put together as text, so that the folder keeps the separators it was
    // given with and a message shows "roms/.ruby.gba.history" on every system.
    const std::string rom = FileBehindLinks(romPath);
    const std::string file = Utf8FromPath(PathFromUtf8(rom).filename());
    std::string folder = rom.ends_with(file) ? rom.substr(0, rom.size() - file.size()) : std::string();
    return folder.append(1, '.').append(file).append(".history");
}

// The ranges come out in rising order without overlap, as ParseChange demands. Differences at 10
// and 26 have 15 equal bytes between them and give one range, [10, 27); differences at 10 and 27
// have 16 and give two, [10, 11) and [27, 28).
std::vector<ChangedRange> ChangedRanges(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    std::vector<ChangedRange> ranges;
    const std::size_t common = std::min(before.size(), after.size());
    const std::size_t longest = std::max(before.size(), after.size());
    // Equal stretches are skipped a block at a time: most of a ROM is unchanged.
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    std::size_t start = 0, end = 0;  // the range being built, [start, end)
    bool open = false;
    const auto close = [&] {
        ChangedRange range;
        range.offset = static_cast<std::int64_t>(start);
        if (start < before.size())
            range.before.assign(before.begin() + start, before.begin() + std::min(end, before.size()));
        if (start < after.size())
            range.after.assign(after.begin() + start, after.begin() + std::min(end, after.size()));
        ranges.push_back(std::move(range));
        open = false;
    };
    while (i < common) {
        // Blocks are skipped only between ranges: while one is open, equal bytes are passed singly
        // to see when the gap reaches kJoinGap.
        if (!open && i + kBlock <= common && std::memcmp(before.data() + i, after.data() + i, kBlock) == 0) {
            i += kBlock;
            continue;
        }
        if (before[i] != after[i]) {
            // A gap of exactly 16 is noticed only here, since at its last equal byte i - end was
            // still 15.
            if (open && i - end >= kJoinGap) close();
            if (!open) {
                open = true;
                start = i;
            }
            end = i + 1;
        } else if (open && i - end >= kJoinGap) {
            close();
        }
        ++i;
    }
    // The tail that only one side has is always a difference. Sizes 100 and 120 with the first 100
    // bytes equal give the range [100, 120), with an empty before and 20 bytes after.
    if (longest > common) {
        if (open && common - end >= kJoinGap) close();
        if (!open) {
            open = true;
            start = common;
        }
        end = longest;
    }
    if (open) close();
    return ranges;
}

// The size is compared first because std::equal reads as many ROM bytes as held has, without a
// check for the end.
bool RomHoldsChange(std::span<const std::uint8_t> rom, const RecordedChange& change, bool done) {
    if (static_cast<std::int64_t>(rom.size()) != (done ? change.sizeAfter : change.sizeBefore)) return false;
    return std::all_of(change.ranges.begin(), change.ranges.end(), [&](const ChangedRange& range) {
        const std::vector<std::uint8_t>& held = done ? range.after : range.before;
        return std::equal(held.begin(), held.end(), rom.begin() + range.offset);
    });
}

HistoryStatus LoadHistory(const std::string& romPath, std::span<const std::uint8_t> rom, RomHistory& history) {
    history = {};
    OpenStatus open;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(HistoryPath(romPath), open);
    if (open == OpenStatus::NotFound) return HistoryStatus::Missing;
    if (open != OpenStatus::Opened) return HistoryStatus::Damaged;
    const HistoryStatus status = ParseHistory(bytes, history);
    if (status != HistoryStatus::Read || history.lastStep < 0) return status;
    // A ROM still exactly as the last step found it was never replaced: the
    // process that took the step ended in between.
    const auto index = static_cast<std::size_t>(history.lastStep);
    // The state to look for is the one before the step: the new bytes for an undo, the old ones
    // for a redo or a newly recorded change. If the ROM holds it, a new change is erased, while an
    // undo or redo gets its flag back. Only the history in memory is corrected here.
    const bool found = history.lastStepFrom == StepFrom::Done;
    if (RomHoldsChange(rom, history.changes[index], found)) {
        if (history.lastStepFrom == StepFrom::Absent) {
            history.changes.erase(history.changes.begin() + history.lastStep);
        } else {
            history.changes[index].done = found;
        }
        history.lastStep = -1;
        history.lastStepFrom = StepFrom::Absent;
    }
    return status;
}

RecordStatus RecordAndReplace(const std::string& romPath, std::span<const std::uint8_t> before,
                              std::span<const std::uint8_t> after, const std::string& description, std::string* error) {
    RecordedChange change;
    change.ranges = ChangedRanges(before, after);
    if (change.ranges.empty()) return RecordStatus::Unchanged;
    change.time = static_cast<std::int64_t>(std::time(nullptr));
    change.description = description.substr(0, kLongestDescription);
    change.sizeBefore = static_cast<std::int64_t>(before.size());
    change.sizeAfter = static_cast<std::int64_t>(after.size());

    // A damaged history is replaced by a new one: it must never stop a change.
    RomHistory history;
    LoadHistory(romPath, before, history);
    // A new change drops the undone ones.
    std::erase_if(history.changes, [](const RecordedChange& c) { return !c.done; });
    history.changes.push_back(std::move(change));
    std::int64_t total = 0;
    std::size_t keep = history.changes.size();
    // Walks from the newest change back and stops at the first that passes the limit; keep is then
    // the number of oldest changes to drop. With a limit of 100 and sizes 50, 60, 30 the totals
    // run 30, 90, 140, so keep is 1 and the first goes. The newest stays even when it alone
    // exceeds the limit.
    while (keep > 0) {
        total += history.changes[keep - 1].RecordedBytes();
        if (total > kHistoryByteLimit && keep < history.changes.size()) break;
        --keep;
    }
    history.changes.erase(history.changes.begin(), history.changes.begin() + static_cast<std::ptrdiff_t>(keep));
    // The index is taken after the trimming, when the new change is the last. Absent has
    // LoadHistory erase it if the ROM still holds the old bytes.
    history.lastStep = static_cast<std::int64_t>(history.changes.size()) - 1;
    history.lastStepFrom = StepFrom::Absent;

    return WriteHistoryThenRom(romPath, history, after, error);
}

HistoryStep UndoChange(const std::string& romPath) { return Step(romPath, false); }
HistoryStep RedoChange(const std::string& romPath) { return Step(romPath, true); }

HistoryStatus ReadRomHistory(const std::string& romPath, RomHistory& history) {
    const FolderLock lock(romPath);
    std::vector<std::uint8_t> rom;
    // The result is not looked at, so the history can be listed even when the ROM cannot be read.
    ReadRom(romPath, rom);
    return LoadHistory(romPath, rom, history);
}

std::string LocalTimeText(std::int64_t time) {
    const auto when = static_cast<std::time_t>(time);
    // The program shows one time at a time, on one thread.
    const std::tm* local = std::localtime(&when);  // NOLINT(concurrency-mt-unsafe)
    // This text stays when localtime cannot convert the time; otherwise strftime writes over it.
    char text[32] = "0000-00-00 00:00:00";
    if (local != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

}  // namespace pelloran
