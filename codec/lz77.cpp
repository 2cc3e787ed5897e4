#include "codec/lz77.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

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
// A literal costs its byte and its flag bit, a reference its word and its
// flag bit. Flag bytes come one per eight blocks, so the stream's length
// follows from the total of these costs alone.
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kReferenceBits = 17;

struct Match {
    int length = 0;
    int displacement = 0;
};

// The strings at earlier positions, each cut to at most kMaxReferenceLength
// bytes, in binary search trees by content, one tree for each hash of the
// first kMinMatch bytes: any match of use starts with the same bytes, so it
// is in the same tree, and the trees stay small. A new position goes in as
// its tree's root, splitting the old tree around it, so every node is newer
// than the nodes below it: a node that has left the window takes its whole
// subtree with it. Positions go in two behind the search, so a search from
// position p sees only positions up to p - 2 and never offers
// displacement 1.
//
// The longest match from a position is with one of its two neighbours in
// the order, and a search passes both of them. A position whose string
// equals a node's replaces that node: the newer one matches the same bytes
// from nearer, and later searches compare at most as many bytes as this one
// did.
class MatchTree {
public:
    explicit MatchTree(std::span<const std::uint8_t> data)
        : data_(data.data()), size_(data.size()), nodes_(std::min<std::size_t>(data.size(), kWindow)) {
        roots_.fill(-1);
    }

    // The longest match from position with a displacement of 2 to 4096 and
    // a length of 3 to kMaxReferenceLength, or one of length 0. Positions
    // must come in increasing order.
    Match Longest(std::size_t position) {
        Match best;
        if (position + kMinMatch > size_) {
            return best;
        }
        while (next_ + kMinDisplacement <= position) {
            Insert(next_++);
        }
        const std::size_t limit = std::min<std::size_t>(kMaxReferenceLength, size_ - position);
        const std::uint8_t* const current = data_ + position;
        const std::int64_t oldest = std::max<std::int64_t>(0, static_cast<std::int64_t>(position) - kWindow);
        std::int64_t node = roots_[Bucket(current)];
        std::size_t lowerCommon = 0;  // bytes shared with every node passed that lies below in the order
        std::size_t upperCommon = 0;  // and with every one above
        while (node >= oldest) {
            const std::uint8_t* const candidate = data_ + node;
            const std::size_t length = CommonLength(candidate, current, std::min(lowerCommon, upperCommon), limit);
            if (length > static_cast<std::size_t>(best.length)) {
                // Nodes further down are older, so the first of a length is the nearest.
                best.length = static_cast<int>(length);
                best.displacement = static_cast<int>(static_cast<std::int64_t>(position) - node);
                if (length == limit) {
                    break;
                }
            }
            const Node& n = nodes_[Slot(node)];
            if (candidate[length] < current[length]) {
                lowerCommon = length;
                node = n.greater;
            } else {
                upperCommon = length;
                node = n.less;
            }
        }
        if (best.length < kMinMatch) {
            best = Match{};
        }
        return best;
    }

private:
    static constexpr int kBucketBits = 12;

    struct Node {
        std::int32_t less;
        std::int32_t greater;
    };

    // How many bytes from a and b are equal, up to limit, given that the
    // first known are. b is the later position; while the data goes on far
    // enough after it the bytes are compared eight at a time.
    std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t known, std::size_t limit) const {
        std::size_t length = known;
        if (static_cast<std::size_t>(b - data_) + kMaxReferenceLength + 8 <= size_) {
            for (; length < limit; length += 8) {
                std::uint64_t x = 0;
                std::uint64_t y = 0;
                std::memcpy(&x, a + length, 8);
                std::memcpy(&y, b + length, 8);
                if (x != y) {
                    const int sameBits =
                        std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
                    return std::min(limit, length + static_cast<std::size_t>(sameBits / 8));
                }
            }
            return limit;
        }
        while (length < limit && a[length] == b[length]) {
            ++length;
        }
        return length;
    }

    static std::size_t Bucket(const std::uint8_t* at) {
        const std::uint32_t v = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                static_cast<std::uint32_t>(at[2]) << 16;
        return (v * 2654435761u) >> (32 - kBucketBits);
    }

    static std::size_t Slot(std::int64_t position) { return static_cast<std::size_t>(position) % kWindow; }

    void Insert(std::size_t position) {
        const std::size_t limit = std::min<std::size_t>(kMaxReferenceLength, size_ - position);
        const std::uint8_t* const current = data_ + position;
        // The first search to come is from position + 2; older nodes are of no more use.
        const std::int64_t oldest =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(position) + kMinDisplacement - kWindow);
        std::int32_t& root = roots_[Bucket(current)];
        std::int64_t node = root;
        root = static_cast<std::int32_t>(position);
        Node& added = nodes_[Slot(position)];
        // Where the next node found below, or above, the new one is hung.
        std::int32_t* lowerLink = &added.less;
        std::int32_t* upperLink = &added.greater;
        std::size_t lowerCommon = 0;
        std::size_t upperCommon = 0;
        while (true) {
            if (node < oldest) {
                *lowerLink = -1;
                *upperLink = -1;
                return;
            }
            const std::uint8_t* const candidate = data_ + node;
            const std::size_t length = CommonLength(candidate, current, std::min(lowerCommon, upperCommon), limit);
            Node& n = nodes_[Slot(node)];
            if (length == limit) {
                *lowerLink = n.less;
                *upperLink = n.greater;
                return;
            }
            // The node keeps its subtree on the far side from the new one;
            // the other is split next.
            if (candidate[length] < current[length]) {
                *lowerLink = static_cast<std::int32_t>(node);
                lowerLink = &n.greater;
                lowerCommon = length;
                node = n.greater;
            } else {
                *upperLink = static_cast<std::int32_t>(node);
                upperLink = &n.less;
                upperCommon = length;
                node = n.less;
            }
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    // Indexed by position modulo the window; a slot is only read for a node
    // still within the window, and then no newer position has taken it.
    std::vector<Node> nodes_;
    std::array<std::int32_t, std::size_t{1} << kBucketBits> roots_;
    std::size_t next_ = 0;  // the first position not yet in a tree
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
    const std::size_t size = data.size();
    // The longest match from each position; every shorter length from 3 up
    // is there too, at the same displacement.
    std::vector<std::uint8_t> length(size, 0);
    std::vector<std::uint16_t> displacement(size, 0);
    MatchTree tree(data);
    for (std::size_t i = 0; i < size; ++i) {
        const Match m = tree.Longest(i);
        length[i] = static_cast<std::uint8_t>(m.length);
        displacement[i] = static_cast<std::uint16_t>(m.displacement);
    }

    // The cheapest parse, from the end back. Only the costs of the data from
    // the next kMaxReferenceLength positions on are ever needed, so they are
    // kept in a ring, each twice, kRing apart, so that those following any
    // position lie side by side. length[i] is overwritten with the length
    // chosen at i, 0 for a literal. Of equal costs a reference wins over a
    // literal and the longest reference over shorter ones: fewer blocks to
    // decode.
    constexpr std::size_t kRing = 32;
    static_assert(kRing > kMaxReferenceLength);
    std::array<std::uint32_t, 2 * kRing> bits{};
    for (std::size_t i = size; i-- > 0;) {
        const std::uint32_t* const after = &bits[i % kRing];  // after[l]: the cost from i + l on
        const int longest = length[i];
        std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
        for (int l = kMinMatch; l <= kMaxReferenceLength; ++l) {
            least = std::min(least, l <= longest ? after[l] : std::numeric_limits<std::uint32_t>::max());
        }
        std::uint32_t best = kLiteralBits + after[1];
        int chosen = 0;
        if (longest >= kMinMatch && kReferenceBits + least <= best) {
            best = kReferenceBits + least;
            chosen = longest;
            while (after[chosen] != least) {
                --chosen;
            }
        }
        bits[i % kRing] = best;
        bits[i % kRing + kRing] = best;
        length[i] = static_cast<std::uint8_t>(chosen);
    }

    StreamWriter writer(size);
    for (std::size_t i = 0; i < size;) {
        if (length[i] == 0) {
            writer.Literal(data[i]);
            ++i;
        } else {
            writer.Reference(Match{length[i], displacement[i]});
            i += length[i];
        }
    }
    return writer.Finish();
}

}  // namespace pelloran
