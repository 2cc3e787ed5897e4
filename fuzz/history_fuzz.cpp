// Feeds arbitrary bytes to the history reader: it must not crash, and what it
// accepts must be a history that writes back to the very same bytes, with
// every range inside the sizes it names, so that an undo never reaches
// outside the ROM.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "banks/rom/rom_history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelloran;
    const std::span<const std::uint8_t> bytes(data, size);
    RomHistory history;
    if (ParseHistory(bytes, history) != HistoryStatus::Read) {
        if (!history.changes.empty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> written = SerializeHistory(history);
    if (written.size() != size || !std::equal(written.begin(), written.end(), data)) std::abort();
    for (const RecordedChange& change : history.changes) {
        for (const ChangedRange& range : change.ranges) {
            if (range.offset < 0 || range.offset + static_cast<std::int64_t>(range.before.size()) > change.sizeBefore ||
                range.offset + static_cast<std::int64_t>(range.after.size()) > change.sizeAfter) {
                std::abort();
            }
        }
    }
    return 0;
}
