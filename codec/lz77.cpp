#include "codec/lz77.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace pelloran {

std::int32_t PostInc(std::int32_t& variable, std::int32_t step) {
    const std::int32_t taken = variable;
    // Wraps instead of overflowing; the decoder's own positions never get near
    // the limit, but callers outside it may pass anything.
    variable = static_cast<std::int32_t>(static_cast<std::uint32_t>(variable) +
                                         static_cast<std::uint32_t>(step));
    return taken;
}

namespace {

constexpr int kMaxReferenceLength = 18;
constexpr int kGroupBlocks = 8;
// The most one group can read (flag byte and eight words) and write.
constexpr std::int32_t kGroupSourceBytes = 1 + 2 * kGroupBlocks;
constexpr std::int32_t kGroupOutputBytes = kGroupBlocks * kMaxReferenceLength;

// Copies count bytes from displacement bytes back, as the byte-by-byte copy
// would, writing nothing past to + count: bytes there may be the caller's and
// must keep their content.
inline void CopyBack(std::uint8_t* to, std::int32_t displacement, std::int32_t count) {
    if (displacement < 8) {
        if (count < 8) {
            for (std::int32_t k = 0; k < count; ++k) {
                to[k] = to[k - displacement];
            }
            return;
        }
        // The output repeats every displacement bytes. Once its first 8 bytes
        // are out, the rest equals the bytes a multiple of displacement back
        // that is at least 8, which the wide copy below can take.
        std::uint64_t run = 0;
        switch (displacement) {
            case 1:
                run = to[-1] * 0x0101010101010101u;
                break;
            case 2: {
                std::uint16_t unit = 0;
                std::memcpy(&unit, to - 2, 2);
                run = unit * 0x0001000100010001u;
                break;
            }
            case 4: {
                std::uint32_t unit = 0;
                std::memcpy(&unit, to - 4, 4);
                run = unit * 0x0000000100000001u;
                break;
            }
            default:
                for (std::int32_t k = 0; k < 8; ++k) {
                    to[k] = to[k - displacement];
                }
                std::memcpy(&run, to, 8);
                break;
        }
        std::memcpy(to, &run, 8);
        to += 8;
        count -= 8;
        displacement = (8 + displacement - 1) / displacement * displacement;
    }
    // From here displacement >= 8, so an 8-byte chunk never reaches into the
    // chunk being stored: every byte read has been written by then.
    const std::uint8_t* const from = to - displacement;
    std::uint64_t chunk = 0;
    if (count >= 8) {
        std::int32_t k = 0;
        for (; k + 8 <= count; k += 8) {
            std::memcpy(&chunk, from + k, 8);
            std::memcpy(to + k, &chunk, 8);
        }
        if (k < count) {
            // The last chunk overlaps bytes already stored; it stores them again unchanged.
            std::memcpy(&chunk, from + count - 8, 8);
            std::memcpy(to + count - 8, &chunk, 8);
        }
        return;
    }
    // Under 8 bytes source and target do not overlap at all.
    if (count >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        for (std::int32_t k = 0; k < count; ++k) {
            to[k] = from[k];
        }
    }
}

struct DecoderState {
    std::int32_t sourcePosition = 4;
    std::int32_t outputPosition = 0;
    std::int32_t remaining = 0;
    std::int32_t word = 0;
};

// A reference with every access checked: a copy index outside the
// destination moves neither the output nor writes, a target past its end
// only writes nothing. Returns true when the count reaches zero.
bool CheckedReference(std::uint8_t* d, std::int32_t destinationLength, DecoderState& state,
                      std::int32_t copyPosition, std::int32_t length) {
    for (std::int32_t k = 0; k < length; ++k) {
        const std::int32_t from = PostInc(copyPosition, 1);
        if (from >= 0 && from < destinationLength) {
            const std::int32_t to = PostInc(state.outputPosition, 1);
            if (to < destinationLength) {
                d[to] = d[from];
            }
        }
        PostInc(state.remaining, -1);
        if (state.remaining == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The decoder mirrors the BIOS routine step by step, but an access outside
// either buffer drops the rest of its step instead of faulting, and decoding
// carries on. A group that cannot reach the end of either buffer is decoded
// without those checks, and its references are copied in wide chunks; only
// a reference reaching before the start of the output takes the checked
// path there. Near the ends every access is checked. The steps taken are the
// same either way.
//
// Why int32 positions cannot overflow: size < 2^23 (the header's top byte is
// below 0x80), every block counts at least one byte, and a block moves the
// source position by at most 2 plus 1 per group, so no position exceeds
// 4 + 3 * 2^23.
std::int32_t Lz77Uncompress(std::span<const std::uint8_t> source,
                            std::span<std::uint8_t> destination) {
    // Both lengths clamped to int32 so that the comparisons below stay in
    // one signed type; positions never reach the clamp anyway.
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
    const std::int32_t size = header / 256;
    DecoderState state;
    state.remaining = size;
    // A group starting at or before these positions stays inside both buffers.
    const std::int32_t lastFastSource = sourceLength - kGroupSourceBytes;
    const std::int32_t lastFastOutput = destinationLength - kGroupOutputBytes;

    while (state.remaining > 0) {
        if (state.sourcePosition <= lastFastSource && state.outputPosition <= lastFastOutput) {
            const std::uint8_t* in = s + state.sourcePosition;
            std::uint8_t* out = d + state.outputPosition;
            std::int32_t remaining = state.remaining;
            std::int32_t word = state.word;
            // The flag byte on top and a marker bit below it: after eight
            // shifts only the marker is left.
            std::uint32_t flags = static_cast<std::uint32_t>(*in++) << 24 | 0x00800000u;
            for (; flags != 0x80000000u; flags <<= 1) {
                if ((flags & 0x80000000u) == 0) {
                    *out++ = *in++;
                    if (--remaining == 0) {
                        return size;
                    }
                    continue;
                }
                word = in[0] << 8 | in[1];
                in += 2;
                const std::int32_t length = (word >> 12) + 3;
                const std::int32_t displacement = (word & 0x0FFF) + 1;
                if (displacement <= out - d) {
                    const std::int32_t count = std::min(length, remaining);
                    CopyBack(out, displacement, count);
                    out += count;
                    remaining -= count;
                    if (remaining == 0) {
                        return size;
                    }
                } else {
                    state.outputPosition = static_cast<std::int32_t>(out - d);
                    state.remaining = remaining;
                    if (CheckedReference(d, destinationLength, state,
                                         state.outputPosition - displacement, length)) {
                        return size;
                    }
                    out = d + state.outputPosition;
                    remaining = state.remaining;
                }
            }
            state.sourcePosition = static_cast<std::int32_t>(in - s);
            state.outputPosition = static_cast<std::int32_t>(out - d);
            state.remaining = remaining;
            state.word = word;
            continue;
        }

        // Flags are always 0 here after the previous group's eight shifts,
        // so a flag byte past the end gives eight literals.
        std::uint8_t flags = 0;
        const std::int32_t flagIndex = PostInc(state.sourcePosition, 1);
        if (flagIndex < sourceLength) {
            flags = s[flagIndex];
        }
        for (int block = 0; block < kGroupBlocks; ++block) {
            if ((flags & 0x80) != 0) {
                if (state.sourcePosition + 1 < sourceLength) {
                    state.word = s[state.sourcePosition] * 256 + s[state.sourcePosition + 1];
                }
                PostInc(state.sourcePosition, 2);
                const std::int32_t length = state.word / 4096 + 3;
                const std::int32_t displacement = (state.word & 0x0FFF) + 1;
                const std::int32_t copyPosition = state.outputPosition - displacement;

                if (copyPosition >= 0 && state.outputPosition <= destinationLength - length) {
                    // Every copy and output index of this block is in range.
                    const std::int32_t count = std::min(length, state.remaining);
                    CopyBack(d + state.outputPosition, displacement, count);
                    PostInc(state.outputPosition, count);
                    PostInc(state.remaining, -count);
                    if (state.remaining == 0) {
                        return size;
                    }
                } else if (CheckedReference(d, destinationLength, state, copyPosition, length)) {
                    return size;
                }
            } else {
                const std::int32_t from = PostInc(state.sourcePosition, 1);
                if (from < sourceLength) {
                    const std::int32_t to = PostInc(state.outputPosition, 1);
                    if (to < destinationLength) {
                        d[to] = s[from];
                    }
                }
                PostInc(state.remaining, -1);
                if (state.remaining == 0) {
                    return size;
                }
            }
            flags = static_cast<std::uint8_t>(flags << 1);
        }
    }
    return size;
}

std::optional<std::int32_t> Lz77StreamLength(std::span<const std::uint8_t> source) {
    if (source.size() < 4 || source[3] >= 0x80) {
        return std::nullopt;
    }
    // Every count step runs whatever the destination holds, so the source
    // bytes a stream takes depend on the source alone.
    std::size_t remaining = source[1] | source[2] << 8 | static_cast<std::size_t>(source[3]) << 16;
    std::size_t at = 4;
    while (remaining > 0) {
        if (at >= source.size()) {
            return std::nullopt;
        }
        std::uint32_t flags = source[at++];
        for (int block = 0; block < kGroupBlocks && remaining > 0; ++block, flags <<= 1) {
            if ((flags & 0x80) != 0) {
                if (source.size() - at < 2) {
                    return std::nullopt;
                }
                const std::size_t length = static_cast<std::size_t>(source[at] >> 4) + 3;
                at += 2;
                remaining -= std::min(length, remaining);
            } else {
                if (at >= source.size()) {
                    return std::nullopt;
                }
                ++at;
                --remaining;
            }
        }
    }
    return static_cast<std::int32_t>(at);
}

namespace {

constexpr int kMinMatch = 3;
constexpr int kWindow = 4096;
constexpr int kMinDisplacement = 2;  // 1 would make the BIOS VRAM routine read a byte it has not stored yet
constexpr int kHashBits = 13;
constexpr int kMaxChain = 256;

struct Match {
    int length = 0;
    int displacement = 0;
};

class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> data) : data_(data) {
        head_.fill(-1);
        previous_.fill(-1);
    }

    // Adds positions up to (not including) end to the chains.
    void InsertUpTo(std::size_t end) {
        while (inserted_ < end) {
            if (inserted_ + kMinMatch <= data_.size()) {
                const std::uint32_t h = Hash(inserted_);
                previous_[inserted_ % kWindow] = head_[h];
                head_[h] = static_cast<std::int32_t>(inserted_);
            }
            ++inserted_;
        }
    }

    Match Find(std::size_t position) {
        InsertUpTo(position);
        Match best;
        if (position + kMinMatch > data_.size()) {
            return best;
        }
        const int limit =
            static_cast<int>(std::min<std::size_t>(kMaxReferenceLength, data_.size() - position));
        const std::int64_t pos = static_cast<std::int64_t>(position);
        std::int32_t candidate = head_[Hash(position)];
        for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
            const std::int64_t displacement = pos - candidate;
            if (displacement > kWindow) {
                break;
            }
            if (displacement >= kMinDisplacement) {
                int length = 0;
                while (length < limit &&
                       data_[static_cast<std::size_t>(candidate) + static_cast<std::size_t>(length)] ==
                           data_[position + static_cast<std::size_t>(length)]) {
                    ++length;
                }
                if (length > best.length) {
                    best.length = length;
                    best.displacement = static_cast<int>(displacement);
                    if (length == limit) {
                        break;
                    }
                }
            }
            candidate = previous_[static_cast<std::size_t>(candidate) % kWindow];
        }
        if (best.length < kMinMatch) {
            best = Match{};
        }
        return best;
    }

private:
    std::uint32_t Hash(std::size_t position) const {
        const std::uint32_t v = static_cast<std::uint32_t>(data_[position]) |
                                static_cast<std::uint32_t>(data_[position + 1]) << 8 |
                                static_cast<std::uint32_t>(data_[position + 2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> data_;
    std::size_t inserted_ = 0;
    std::array<std::int32_t, 1u << kHashBits> head_{};
    // Indexed by position modulo the window: an entry is only followed while
    // it is within the window, and then it has not been overwritten yet.
    std::array<std::int32_t, kWindow> previous_{};
};

class StreamWriter {
public:
    explicit StreamWriter(std::size_t size) {
        out_.reserve(4 + size + size / 8 + 8);
        out_.push_back(0x10);
        out_.push_back(static_cast<std::uint8_t>(size));
        out_.push_back(static_cast<std::uint8_t>(size >> 8));
        out_.push_back(static_cast<std::uint8_t>(size >> 16));
    }

    void Literal(std::uint8_t value) {
        StartBlock();
        out_.push_back(value);
        ++blocks_;
    }

    void Reference(const Match& match) {
        const std::size_t flagIndex = StartBlock();
        out_[flagIndex] = static_cast<std::uint8_t>(out_[flagIndex] | (0x80 >> blocks_));
        const int word = (match.length - kMinMatch) << 12 | (match.displacement - 1);
        out_.push_back(static_cast<std::uint8_t>(word >> 8));
        out_.push_back(static_cast<std::uint8_t>(word));
        ++blocks_;
    }

    std::vector<std::uint8_t> Finish() {
        // GBA data is kept word-aligned; the padding lies beyond the announced size.
        while (out_.size() % 4 != 0) {
            out_.push_back(0);
        }
        return std::move(out_);
    }

private:
    // Opens a new group when the current one is full; returns its flag byte's index.
    std::size_t StartBlock() {
        if (blocks_ == kGroupBlocks) {
            blocks_ = 0;
            flagIndex_ = out_.size();
            out_.push_back(0);
        }
        return flagIndex_;
    }

    std::vector<std::uint8_t> out_;
    std::size_t flagIndex_ = 0;
    int blocks_ = kGroupBlocks;  // blocks in the current group; full means none open
};

}  // namespace

std::vector<std::uint8_t> Lz77Compress(std::span<const std::uint8_t> data) {
    StreamWriter writer(data.size());
    MatchFinder finder(data);
    // Lazy matching: a match is put off by one byte when the next position
    // offers a longer one.
    std::size_t position = 0;
    Match current = finder.Find(0);
    while (position < data.size()) {
        if (current.length < kMinMatch) {
            writer.Literal(data[position]);
            ++position;
            current = finder.Find(position);
            continue;
        }
        if (current.length < kMaxReferenceLength) {
            const Match next = finder.Find(position + 1);
            if (next.length > current.length) {
                writer.Literal(data[position]);
                ++position;
                current = next;
                continue;
            }
        }
        writer.Reference(current);
        position += static_cast<std::size_t>(current.length);
        current = finder.Find(position);
    }
    return writer.Finish();
}

}  // namespace pelloran
