// Feeds arbitrary bytes to the LZ77 decoder as a stream, and to the
// compressor as data whose round trip must be exact.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codec/lz77.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::int32_t AnnouncedSize(std::span<const std::uint8_t> s) {
    if (s.size() < 4 || s[3] >= 0x80) {
        return 0;
    }
    return static_cast<std::int32_t>(s[1] | s[2] << 8 | s[3] << 16);
}

// The compressor's output must never use displacement 1, nor refer before
// the start of the output.
void CheckReferences(const std::vector<std::uint8_t>& stream, std::size_t size) {
    std::size_t at = 4;
    std::size_t produced = 0;
    while (produced < size) {
        Require(at < stream.size());
        const std::uint8_t flags = stream[at++];
        for (int bit = 7; bit >= 0 && produced < size; --bit) {
            if ((flags >> bit & 1) != 0) {
                Require(at + 1 < stream.size());
                const int word = stream[at] << 8 | stream[at + 1];
                at += 2;
                const std::size_t displacement = static_cast<std::size_t>(word & 0xFFF) + 1;
                Require(displacement >= 2 && displacement <= produced);
                produced += static_cast<std::size_t>(word >> 12) + 3;
            } else {
                Require(at < stream.size());
                ++at;
                ++produced;
            }
        }
    }
    Require(produced == size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Announced sizes are kept below 128 KiB: larger ones only repeat the
    // same steps millions of times and would slow the search to a crawl.
    std::vector<std::uint8_t> copy(data, data + size);
    if (size >= 4 && copy[3] < 0x80) {
        copy[3] = 0;
        copy[2] &= 0x01;
    }
    const std::span<const std::uint8_t> input(copy);
    const std::int32_t expected = AnnouncedSize(input);

    // Exact-size heap buffers, so that any stray access is caught. Output
    // does not depend on the room after it, so each smaller result is a
    // prefix of the largest.
    std::vector<std::uint8_t> largest(32768, 0);
    Require(pelloran::Lz77Uncompress(input, largest) == expected);
    for (const std::size_t room : {0, 1, 32}) {
        std::vector<std::uint8_t> destination(room, 0);
        Require(pelloran::Lz77Uncompress(input, destination) == expected);
        Require(room == 0 || std::memcmp(destination.data(), largest.data(), room) == 0);
    }

    const std::vector<std::uint8_t> stream =
        pelloran::Lz77Compress(std::span<const std::uint8_t>(data, size));
    Require(stream.size() >= 4 && stream.size() % 4 == 0 && stream[0] == 0x10);
    CheckReferences(stream, size);
    std::vector<std::uint8_t> decoded(size, 0);
    Require(pelloran::Lz77Uncompress(stream, decoded) == static_cast<std::int32_t>(size));
    Require(size == 0 || std::memcmp(decoded.data(), data, size) == 0);
    return 0;
}
