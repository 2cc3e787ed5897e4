#include "codec/lz77.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

}  // namespace

// The decoder mirrors the BIOS routine step by step, but an access outside
// either buffer drops the rest of its step instead of faulting, and decoding
// carries on. Where a whole block is known to stay inside both buffers the
// checks are skipped; the steps taken are the same.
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
    std::int32_t sourcePosition = 4;
    std::int32_t outputPosition = 0;
    const std::int32_t size = header / 256;
    std::int32_t remaining = size;
    std::uint8_t flags = 0;
    std::int32_t word = 0;

    while (remaining > 0) {
        const std::int32_t flagIndex = PostInc(sourcePosition, 1);
        if (flagIndex < sourceLength) {
            flags = s[flagIndex];
        }
        for (int block = 0; block < kGroupBlocks; ++block) {
            if ((flags & 0x80) != 0) {
                if (sourcePosition + 1 < sourceLength) {
                    word = s[sourcePosition] * 256 + s[sourcePosition + 1];
                }
                PostInc(sourcePosition, 2);
                const std::int32_t length = word / 4096 + 3;
                const std::int32_t displacementField = word & 0x0FFF;
                std::int32_t copyPosition = outputPosition - displacementField - 1;

                if (copyPosition >= 0 && outputPosition <= destinationLength - length) {
                    // Every copy and output index of this block is in range.
                    const std::int32_t count = std::min(length, remaining);
                    for (std::int32_t k = 0; k < count; ++k) {
                        const std::int32_t from = PostInc(copyPosition, 1);
                        d[PostInc(outputPosition, 1)] = d[from];
                    }
                    PostInc(remaining, -count);
                    if (remaining == 0) {
                        return size;
                    }
                } else {
                    for (std::int32_t k = 0; k < length; ++k) {
                        const std::int32_t from = PostInc(copyPosition, 1);
                        if (from >= 0 && from < destinationLength) {
                            const std::int32_t to = PostInc(outputPosition, 1);
                            if (to < destinationLength) {
                                d[to] = d[from];
                            }
                        }
                        PostInc(remaining, -1);
                        if (remaining == 0) {
                            return size;
                        }
                    }
                }
            } else {
                const std::int32_t from = PostInc(sourcePosition, 1);
                if (from < sourceLength) {
                    const std::int32_t to = PostInc(outputPosition, 1);
                    if (to < destinationLength) {
                        d[to] = s[from];
                    }
                }
                PostInc(remaining, -1);
                if (remaining == 0) {
                    return size;
                }
            }
            flags = static_cast<std::uint8_t>(flags << 1);
        }
    }
    return size;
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
