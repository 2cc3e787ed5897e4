// Feeds arbitrary bytes to the LZ77 decoder as a stream, checked against a
// plain step-by-step decoder, and to the stream measure; and to the
// compressor as data whose round trip must be exact.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "codec/lz77.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::int32_t PostIncrement(std::int32_t& variable, std::int32_t step) {
    const std::int32_t taken = variable;
    variable = static_cast<std::int32_t>(static_cast<std::uint32_t>(variable) +
                                         static_cast<std::uint32_t>(step));
    return taken;
}

// The decoder as it was before it decoded whole groups unchecked: every
// step taken one at a time, every access checked. The fast one must match
// it byte for byte.
std::int32_t SlowUncompress(std::span<const std::uint8_t> source,
                            std::span<std::uint8_t> destination) {
    constexpr std::size_t kLimit = 0x7FFFFFFF;
    const std::int32_t sourceLength = static_cast<std::int32_t>(std::min(source.size(), kLimit));
    const std::int32_t destinationLength =
        static_cast<std::int32_t>(std::min(destination.size(), kLimit));
    const std::uint8_t* const s = source.data();
    std::uint8_t* const d = destination.data();

    std::int32_t header = 0;
    if (sourceLength >= 4 && s[3] < 0x80) {
        header = static_cast<std::int32_t>(s[0] | (s[1] << 8) | (s[2] << 16) |
                                           (static_cast<std::uint32_t>(s[3]) << 24));
    }
    std::int32_t sourcePosition = 4;
    std::int32_t outputPosition = 0;
    const std::int32_t size = header / 256;
    std::int32_t remaining = size;
    std::uint8_t flags = 0;
    std::int32_t word = 0;

    while (remaining > 0) {
        const std::int32_t flagIndex = PostIncrement(sourcePosition, 1);
        if (flagIndex < sourceLength) {
            flags = s[flagIndex];
        }
        for (int block = 0; block < 8; ++block) {
            if ((flags & 0x80) != 0) {
                if (sourcePosition + 1 < sourceLength) {
                    word = s[sourcePosition] * 256 + s[sourcePosition + 1];
                }
                PostIncrement(sourcePosition, 2);
                const std::int32_t length = word / 4096 + 3;
                const std::int32_t displacementField = word & 0x0FFF;
                std::int32_t copyPosition = outputPosition - displacementField - 1;

                if (copyPosition >= 0 && outputPosition <= destinationLength - length) {
                    const std::int32_t count = std::min(length, remaining);
                    for (std::int32_t k = 0; k < count; ++k) {
                        const std::int32_t from = PostIncrement(copyPosition, 1);
                        d[PostIncrement(outputPosition, 1)] = d[from];
                    }
                    PostIncrement(remaining, -count);
                    if (remaining == 0) {
                        return size;
                    }
                } else {
                    for (std::int32_t k = 0; k < length; ++k) {
                        const std::int32_t from = PostIncrement(copyPosition, 1);
                        if (from >= 0 && from < destinationLength) {
                            const std::int32_t to = PostIncrement(outputPosition, 1);
                            if (to < destinationLength) {
                                d[to] = d[from];
                            }
                        }
                        PostIncrement(remaining, -1);
                        if (remaining == 0) {
                            return size;
                        }
                    }
                }
            } else {
                const std::int32_t from = PostIncrement(sourcePosition, 1);
                if (from < sourceLength) {
                    const std::int32_t to = PostIncrement(outputPosition, 1);
                    if (to < destinationLength) {
                        d[to] = s[from];
                    }
                }
                PostIncrement(remaining, -1);
                if (remaining == 0) {
                    return size;
                }
            }
            flags = static_cast<std::uint8_t>(flags << 1);
        }
    }
    return size;
}

// Bytes the decoder did not write must keep their content, so the
// destinations start with a pattern that a stray store would change.
std::vector<std::uint8_t> Patterned(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + 0x5A);
    }
    return out;
}

// Decodes with both decoders into exact-size heap buffers (so that ASan
// sees any stray access) and requires the announced size from both and the
// same bytes.
std::vector<std::uint8_t> DecodeBoth(std::span<const std::uint8_t> input, std::size_t room,
                                     std::int32_t announced) {
    std::vector<std::uint8_t> fast = Patterned(room);
    std::vector<std::uint8_t> slow = Patterned(room);
    Require(pelloran::Lz77Uncompress(input, fast) == announced);
    Require(SlowUncompress(input, slow) == announced);
    Require(fast == slow);
    return fast;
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

    // Output does not depend on the room after it, so each smaller result
    // is a prefix of the largest. The rooms sit around the size of one
    // group's output, where the decoder changes between its two paths; the
    // last one comes from the input.
    const std::vector<std::uint8_t> largest = DecodeBoth(input, 32768, expected);
    const std::size_t chosen = size >= 6 ? (copy[4] | copy[5] << 8) % 4096u : 7;
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{32}, std::size_t{143},
                                   std::size_t{144}, std::size_t{145}, std::size_t{300}, chosen}) {
        const std::vector<std::uint8_t> smaller = DecodeBoth(input, room, expected);
        Require(room == 0 || std::memcmp(smaller.data(), largest.data(), room) == 0);
    }

    // The measured length covers every byte the decoder reads: decoding
    // just that much gives the same output, and one byte less is too short.
    const std::optional<std::int32_t> length = pelloran::Lz77StreamLength(input);
    if (size < 4 || copy[3] >= 0x80) {
        Require(!length.has_value());
    }
    if (length.has_value()) {
        const std::size_t measured = static_cast<std::size_t>(*length);
        Require(measured >= 4 && measured <= size);
        Require(DecodeBoth(input.first(measured), 32768, expected) == largest);
        Require(expected == 0 ? measured == 4
                              : !pelloran::Lz77StreamLength(input.first(measured - 1)).has_value());
    }

    const std::vector<std::uint8_t> stream =
        pelloran::Lz77Compress(std::span<const std::uint8_t>(data, size));
    Require(stream.size() >= 4 && stream.size() % 4 == 0 && stream[0] == 0x10);
    CheckReferences(stream, size);
    std::vector<std::uint8_t> decoded(size, 0);
    Require(pelloran::Lz77Uncompress(stream, decoded) == static_cast<std::int32_t>(size));
    Require(size == 0 || std::memcmp(decoded.data(), data, size) == 0);
    // Only the word-alignment padding lies after the compressor's last block.
    const std::optional<std::int32_t> streamLength = pelloran::Lz77StreamLength(stream);
    Require(streamLength.has_value() && *streamLength <= static_cast<std::int32_t>(stream.size()) &&
            static_cast<std::int32_t>(stream.size()) - *streamLength < 4);
    return 0;
}
