/*
 * Finds and reads the overworld sprites' graphics infos and frame lists, and rearranges frame
 * tiles into a strip and back. Shaped is the one test of what counts as a graphics info, shared by
 * the scan, the single read and the walk over a table's ids. ListFrames ends a list where another
 * starts, so its callers first need the sorted offsets that ScanFrameListStarts gathers.
 * HoldGraphicsInfos only saves file reads and returns nothing.
 */
#include "banks/tables/overworld_tables.h"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "banks/rom/rom_address.h"

namespace pelloran {
namespace {

// Built from single bytes, so neither the alignment of p nor the byte order of the machine
// matters; p needs 4 readable bytes.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The top byte of a ROM address, which rules out most words at once.
bool MaybeRomAddress(const std::uint8_t* word) { return (word[3] & 0xFE) == 0x08; }

bool Side(std::uint16_t pixels) { return pixels >= 8 && pixels <= 256 && pixels % 8 == 0; }

bool Shaped(const std::uint8_t* p) {
    // The frame list's word first: it rules out nearly every place.
    if (!MaybeRomAddress(p + 28) || !IsRomAddress(Le32(p + 28))) return false;
    for (const int at : {16, 24, 32}) {
        if (!IsRomAddress(Le32(p + at))) return false;
    }
    const std::uint32_t subsprites = Le32(p + 20);
    if (subsprites != 0 && !IsRomAddress(subsprites)) return false;
    return Side(Le16(p + 8)) && Side(Le16(p + 10)) && Le16(p + 6) % 32 == 0;
}

// Scans bytes (starting at an aligned offset) for blocks that start among
// their first starts bytes, and adds their lists' offsets.
void ScanBlocks(std::span<const std::uint8_t> bytes, std::size_t starts, std::vector<std::int32_t>& lists) {
    const std::uint8_t* p = bytes.data();
    // Counts the places where a whole block still fits: 100 bytes give 65, so the last start tried
    // is 64 and its block ends at 100. The length is tested first because the subtraction would
    // wrap below 36 bytes.
    const std::size_t last =
        std::min(starts, bytes.size() < kGraphicsInfoBytes ? 0 : bytes.size() - kGraphicsInfoBytes + 1);
    for (std::size_t at = 0; at < last; at += 4) {
        if (Shaped(p + at)) lists.push_back(static_cast<std::int32_t>(Le32(p + at + 28) - kRomAddressBase));
    }
}

}  // namespace

bool ShapedLikeGraphicsInfo(std::span<const std::uint8_t> block) {
    return block.size() >= static_cast<std::size_t>(kGraphicsInfoBytes) && Shaped(block.data());
}

// Does not judge the shape; a short block gives all zeros. The frame list stays a ROM address, so
// callers subtract kRomAddressBase to get a file offset.
GraphicsInfo ReadGraphicsInfo(std::span<const std::uint8_t> block) {
    GraphicsInfo info;
    if (block.size() < static_cast<std::size_t>(kGraphicsInfoBytes)) return info;
    const std::uint8_t* p = block.data();
    info.paletteTag = Le16(p + 2);
    info.size = Le16(p + 6);
    info.width = static_cast<std::int16_t>(Le16(p + 8));
    info.height = static_cast<std::int16_t>(Le16(p + 10));
    info.frameList = Le32(p + 28);
    return info;
}

std::optional<GraphicsInfo> GraphicsInfoAt(const RomBytes& rom, std::int64_t offset) {
    std::uint8_t block[kGraphicsInfoBytes];
    if (offset % 4 != 0 || !rom.Read(offset, block) || !ShapedLikeGraphicsInfo(block)) return std::nullopt;
    return ReadGraphicsInfo(block);
}

// Worker w takes pieces w, w + workers and so on, and writes to found[w] alone, so the results
// need no lock. They are joined once all threads are done.
std::vector<std::int32_t> ScanFrameListStarts(const RomBytes& rom) {
    // Only the addressable part of a longer file can hold what the game reads.
    const std::int64_t size = std::min<std::int64_t>(rom.Size(), kCartridgeSize);
    // The ROM is looked through in pieces, each with the start of the next
    // block after it, on several threads at once: one pass over 32 MiB is
    // bound by the memory's speed, which one core alone does not reach.
    constexpr std::int64_t kPiece = 1 << 20;
    const std::int64_t pieces = (size + kPiece - 1) / kPiece;
    // At least 1 and at most 8 workers, and no more than there are pieces; hardware_concurrency
    // may return 0 when it does not know. A 3 MiB ROM on 16 cores gets 3.
    const auto workers = static_cast<std::size_t>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()), 8), 1,
                                 std::max<std::int64_t>(pieces, 1)));
    const std::span<const std::uint8_t> memory = rom.Memory();
    std::vector<std::vector<std::int32_t>> found(workers);
    const auto scan = [&](std::size_t worker) {
        std::vector<std::uint8_t> piece(memory.empty() ? static_cast<std::size_t>(kPiece) + kGraphicsInfoBytes : 0);
        for (std::int64_t k = static_cast<std::int64_t>(worker); k < pieces; k += static_cast<std::int64_t>(workers)) {
            const std::int64_t at = k * kPiece;
            // A block that starts 4 bytes before the end of a piece reaches 32 bytes into the next
            // one, hence the 36 bytes more where the ROM has them. ScanBlocks is still held to
            // starts within the piece, which keeps a block from being counted twice.
            const auto take = static_cast<std::size_t>(std::min<std::int64_t>(kPiece + kGraphicsInfoBytes, size - at));
            std::span<const std::uint8_t> bytes;
            if (!memory.empty()) {
                bytes = memory.subspan(static_cast<std::size_t>(at), take);
            } else if (rom.Read(at, std::span(piece).first(take))) {
                bytes = std::span<const std::uint8_t>(piece).first(take);
            } else {
                break;
            }
            ScanBlocks(bytes, static_cast<std::size_t>(kPiece), found[worker]);
        }
    };
    if (workers == 1) {
        scan(0);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(scan, w);
        scan(0);
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<std::int32_t> lists;
    for (const std::vector<std::int32_t>& part : found) lists.insert(lists.end(), part.begin(), part.end());
    // std::unique drops only neighbours, and ListFrames searches by halves, so both need the
    // sorted order.
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    return lists;
}

// Works in two steps, because the lists' places are known only once the infos are read: the infos
// are held first, then read through rom to find their lists.
void HoldGraphicsInfos(RomFile& file, std::int32_t table, std::int32_t count) {
    constexpr std::int64_t kMostHeld = 0x80000;
    // The lists' first entries, with room for the frames of most.
    constexpr std::int64_t kListRoom = 32 * kFrameEntryBytes;
    if (table < 0 || count <= 0) return;
    std::vector<std::uint8_t> ids(static_cast<std::size_t>(count) * 4);
    ids.resize(file.ReadAt(table, ids) / 4 * 4);
    const auto hold = [&](const std::vector<std::int64_t>& starts, std::int64_t room) {
        if (starts.empty()) return;
        const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
        // One start far from the others stretches the span past the limit, and then nothing is
        // held.
        if (*high + room - *low <= kMostHeld) file.Hold(*low, *high + room - *low);
    };
    std::vector<std::int64_t> infos;
    for (std::size_t k = 0; k + 4 <= ids.size(); k += 4) {
        const std::uint32_t address = Le32(ids.data() + k);
        if (IsRomAddress(address)) infos.push_back(static_cast<std::int64_t>(address - kRomAddressBase));
    }
    hold(infos, kGraphicsInfoBytes);
    const RomBytes rom(file);
    std::vector<std::int64_t> lists;
    for (const std::int64_t info : infos) {
        if (const std::optional<GraphicsInfo> read = GraphicsInfoAt(rom, info)) {
            lists.push_back(static_cast<std::int64_t>(read->frameList - kRomAddressBase));
        }
    }
    hold(lists, kListRoom);
}

bool IsFrameEntry(std::span<const std::uint8_t> entry) {
    if (entry.size() < static_cast<std::size_t>(kFrameEntryBytes)) return false;
    const std::uint32_t size = Le16(entry.data() + 4);
    // Size 0 is a multiple of 32 too, so the lower bound is what keeps it out.
    return IsRomAddress(Le32(entry.data())) && size >= 32 && size % 32 == 0 && size <= kLargestFrame &&
           Le16(entry.data() + 6) == 0;
}

std::vector<FrameEntry> ListFrames(const RomBytes& rom, std::int32_t list, std::span<const std::int32_t> starts) {
    std::vector<FrameEntry> frames;
    // Read a few dozen entries at a time: most lists are shorter, and a
    // file is then read once per list rather than once per entry.
    constexpr std::int64_t kPiece = 32;
    std::uint8_t piece[kPiece * kFrameEntryBytes];
    for (std::int64_t first = list; frames.size() < kMostFrames; first += kPiece * kFrameEntryBytes) {
        // Whole entries left in the file, so 20 bytes give 2; a list at or past the end gives 0 or
        // less and no frames.
        const std::int64_t room = std::min<std::int64_t>(kPiece, (rom.Size() - first) / kFrameEntryBytes);
        if (room <= 0 || !rom.Read(first, std::span(piece).first(static_cast<std::size_t>(room * kFrameEntryBytes)))) {
            break;
        }
        for (std::int64_t k = 0; k < room && frames.size() < kMostFrames; ++k) {
            const std::int64_t at = first + k * kFrameEntryBytes;
            const std::span<const std::uint8_t> entry(piece + k * kFrameEntryBytes, kFrameEntryBytes);
            // The list's own start is normally among starts, so without the first test such a list
            // would end empty.
            if (at != list && std::binary_search(starts.begin(), starts.end(), at)) return frames;
            if (!IsFrameEntry(entry)) return frames;
            frames.push_back(
                {at, static_cast<std::int32_t>(Le32(entry.data()) - kRomAddressBase), Le16(entry.data() + 4)});
        }
    }
    return frames;
}

std::int32_t WalkGraphicsIds(const RomBytes& rom, std::int32_t table, std::span<const std::int32_t> stops) {
    if (table < 0) return 0;
    std::unordered_set<std::uint32_t> seen;
    std::int32_t count = 0;
    std::uint8_t word[4];
    for (std::int64_t at = table; count < kMaxWalkedEntries; at += 4, ++count) {
        // The table's own offset may be among stops, so the first entry is exempt. stops need not
        // be sorted.
        if (at != table && std::find(stops.begin(), stops.end(), at) != stops.end()) break;
        if (!rom.Read(at, word)) break;
        const std::uint32_t address = Le32(word);
        if (!IsRomAddress(address) || !GraphicsInfoAt(rom, address - kRomAddressBase)) break;
        // Ids A, B, A count as 2: the break comes before the loop adds the entry.
        if (!seen.insert(address).second) break;
    }
    return count;
}

namespace {

constexpr std::size_t kTileBytes = 32;

// Copies each tile of the frames to its place in the strip (toStrip) or back.
void MoveTiles(std::span<const std::uint8_t> from, std::span<std::uint8_t> to, std::size_t count, int width, int height,
               bool toStrip) {
    // A negative side would turn into a huge count in the casts below.
    if (width <= 0 || height <= 0) return;
    const std::size_t across = static_cast<std::size_t>(width) / 8, down = static_cast<std::size_t>(height) / 8;
    const std::size_t stripAcross = across * count;
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t y = 0; y < down; ++y) {
            for (std::size_t x = 0; x < across; ++x) {
                // For 2 frames of 16 x 32 pixels, across is 2, down 4 and stripAcross 4. Tile x 0,
                // y 1 of frame 1 is then frame tile (4 + 1) * 2 = 10 and strip tile 4 + 2 = 6.
                const std::size_t frameTile = (k * down + y) * across + x;
                const std::size_t stripTile = y * stripAcross + k * across + x;
                const std::size_t a = (toStrip ? frameTile : stripTile) * kTileBytes;
                const std::size_t b = (toStrip ? stripTile : frameTile) * kTileBytes;
                // A tile that does not fit either buffer is left out, and its place in the result
                // stays zero.
                if (a + kTileBytes > from.size() || b + kTileBytes > to.size()) continue;
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(a), kTileBytes,
                            to.begin() + static_cast<std::ptrdiff_t>(b));
            }
        }
    }
}

}  // namespace

std::vector<std::uint8_t> FramesToStrip(std::span<const std::uint8_t> frames, std::size_t count, int width,
                                        int height) {
    // Same size as the input, as tiles only change places; any bytes after the last of the count
    // frames come out as zeros.
    std::vector<std::uint8_t> strip(frames.size(), 0);
    MoveTiles(frames, strip, count, width, height, true);
    return strip;
}

std::vector<std::uint8_t> StripToFrames(std::span<const std::uint8_t> strip, std::size_t count, int width, int height) {
    std::vector<std::uint8_t> frames(strip.size(), 0);
    MoveTiles(strip, frames, count, width, height, false);
    return frames;
}

}  // namespace pelloran
