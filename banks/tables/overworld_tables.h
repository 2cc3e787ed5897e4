#pragma once
// The overworld sprites' tables: a table of graphics ids, each the ROM
// address of a 36-byte graphics info, whose frame list names the sprite's
// frames. No count of frames is stored anywhere: a list runs until the next
// list that some graphics info of the ROM points at, or until an entry that
// is no frame. So every block of the ROM shaped like a graphics info counts,
// found in one scan of the ROM per operation.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "banks/tables/table_follow.h"

namespace pelloran {

inline constexpr std::int64_t kGraphicsInfoBytes = 36;
inline constexpr std::int64_t kFrameEntryBytes = 8;
// The largest frame a list entry may name.
inline constexpr std::uint32_t kLargestFrame = 0x8000;
// The most frames one list is read with.
inline constexpr std::size_t kMostFrames = 1024;

// What a graphics info says of its sprite.
struct GraphicsInfo {
    std::uint16_t paletteTag = 0;  // +2
    std::uint16_t size = 0;        // +6: bytes of a frame as the game's sprite memory holds it
    std::int16_t width = 0;        // +8, pixels
    std::int16_t height = 0;       // +10
    std::uint32_t frameList = 0;   // +28, a ROM address
};

// Whether 36 bytes are shaped like a graphics info: the five words from +16
// ROM addresses (the one at +20 also 0), width and height multiples of 8
// from 8 to 256, the size a multiple of 32.
bool ShapedLikeGraphicsInfo(std::span<const std::uint8_t> block);
// The fields of 36 bytes, shaped so or not.
GraphicsInfo ReadGraphicsInfo(std::span<const std::uint8_t> block);
// The graphics info at offset, when the ROM holds one shaped so there.
std::optional<GraphicsInfo> GraphicsInfoAt(const RomBytes& rom, std::int64_t offset);

// Every file offset that the frame-list word of a block shaped like a
// graphics info points at (aligned blocks anywhere in the ROM), sorted, each once.
std::vector<std::int32_t> ScanFrameListStarts(const RomBytes& rom);

// Whether 8 bytes are a frame entry: the ROM address of the tiles, a size
// that is a multiple of 32 from 32 to kLargestFrame, then 16 bits of 0.
bool IsFrameEntry(std::span<const std::uint8_t> entry);

// One frame of a sprite: where its entry lies, and its tiles.
struct FrameEntry {
    std::int64_t position = 0;
    std::int32_t offset = 0;  // of the tiles (may lie past the file)
    std::uint32_t size = 0;
};

// The frames of the list at offset list: from its first entry up to the
// first that starts another list (starts, sorted) or is no frame.
std::vector<FrameEntry> ListFrames(const RomBytes& rom, std::int32_t list, std::span<const std::int32_t> starts);

// The number of graphics ids from table on: up to the first entry that is
// not the address of a block shaped like a graphics info, repeats an earlier
// entry, or lies at one of stops (another table starts there).
std::int32_t WalkGraphicsIds(const RomBytes& rom, std::int32_t table, std::span<const std::int32_t> stops);

// Keeps in memory, for an operation that reads every sprite of the table of
// count graphics ids at table, the stretch of the file that holds their
// graphics infos and the one that holds the starts of their frame lists,
// each when it is no longer than a few hundred KiB (the games keep both
// together); a sprite then costs its frames and its colours alone.
void HoldGraphicsInfos(RomFile& file, std::int32_t table, std::int32_t count);

// A strip of frames side by side from the frames' tiles one after another
// (each frameBytes, width x height pixels of 4 bits), as the tiles of one
// picture frames x width wide; and back.
std::vector<std::uint8_t> FramesToStrip(std::span<const std::uint8_t> frames, std::size_t count, int width, int height);
std::vector<std::uint8_t> StripToFrames(std::span<const std::uint8_t> strip, std::size_t count, int width, int height);

}  // namespace pelloran
