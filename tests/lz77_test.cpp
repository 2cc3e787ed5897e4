#include "codec/lz77.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelloran {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Marks destination bytes that nothing has written. The hand-made decode cases put no 0xEE in
// their streams, so there a byte with this value means that the decoder left it alone.
constexpr std::uint8_t kUntouched = 0xEE;

// ---------------------------------------------------------------- PostInc

struct PostIncCase {
    std::int32_t start;
    std::int32_t step;
    std::int32_t after;
};

// The last case steps past the largest 32-bit value and expects the smallest one. Signed overflow
// is undefined in plain C++ addition, so PostInc may not rely on that to wrap.
TEST(PostIncTest, ReturnsOldValueThenAddsStep) {
    const std::vector<PostIncCase> cases = {
        {5, 1, 6},
        {5, 2, 7},
        {0, -1, -1},
        {std::numeric_limits<std::int32_t>::max(), 1, std::numeric_limits<std::int32_t>::min()},
    };
    for (const PostIncCase& c : cases) {
        std::int32_t variable = c.start;
        EXPECT_EQ(PostInc(variable, c.step), c.start) << c.start << " + " << c.step;
        EXPECT_EQ(variable, c.after) << c.start << " + " << c.step;
    }
}

// ---------------------------------------------------------------- decoder

struct DecodeCase {
    // Also names the generated test, so it has to be unique in its suite and made of letters,
    // digits or underscores.
    std::string name;
    Bytes source;
    Bytes expected;  // whole destination afterwards; kUntouched where nothing was written
    // What the call returns: the size the header announces, even where less was written. Headers
    // with a top byte of 0x80 or 0xFF and sources under four bytes give 0 instead.
    std::int32_t result;
};

Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One whole group without a header: a flag byte of eight clear bits, then the eight literals it
// announces. Each case puts its own four header bytes in front.
const Bytes kEightLiterals = {0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
const Bytes kEightLiteralsOut = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};

// GoogleTest finds this function through the type's namespace and prints a failing parameter by
// name instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WritesExactlyTheExpectedBytes) {
    const DecodeCase& c = GetParam();
    // The expected vector also sets the size of the destination. Trailing kUntouched bytes in it
    // are spare room, and a vector shorter than the announced size stands for a destination that
    // is too small.
    Bytes destination(c.expected.size(), kUntouched);
    EXPECT_EQ(Lz77Uncompress(c.source, destination), c.result);
    EXPECT_EQ(destination, c.expected);
}

// A header is a type byte and a little-endian size of three bytes. Flag bits are read from the
// top: clear for a literal, set for a two-byte word with length minus 3 in its top four bits and
// displacement minus 1 in the other twelve. In OverlappingReferenceRepeatsLastByte, flag 0x40
// gives the literal 0x41 and then word 0x6000: length 9, displacement 1, so ten bytes of 0x41. In
// WordPastEndKeepsPreviousWord, word 0x0001 copies three bytes, and using it again for the missing
// word copies the last three of the eight.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeTest,
    ::testing::Values(
        DecodeCase{"EightLiterals", Concat({0x10, 0x08, 0x00, 0x00}, kEightLiterals),
                   Concat(kEightLiteralsOut, {kUntouched, kUntouched}), 8},
        DecodeCase{"TypeByteZeroIgnored", Concat({0x00, 0x08, 0x00, 0x00}, kEightLiterals),
                   kEightLiteralsOut, 8},
        DecodeCase{"TypeByte20Ignored", Concat({0x20, 0x08, 0x00, 0x00}, kEightLiterals),
                   kEightLiteralsOut, 8},
        DecodeCase{"OverlappingReferenceRepeatsLastByte",
                   {0x10, 0x0A, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00},
                   Concat(Filled(10, 0x41), {kUntouched, kUntouched}), 10},
        DecodeCase{"SizeEndsInsideReference",
                   {0x10, 0x05, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00},
                   Concat(Filled(5, 0x41), Filled(3, kUntouched)), 5},
        DecodeCase{"SizeZero", {0x10, 0x00, 0x00, 0x00, 0x00, 0x41}, Filled(4, kUntouched), 0},
        DecodeCase{"TopByte80Overflows", Concat({0x10, 0x08, 0x00, 0x80}, kEightLiterals),
                   Filled(8, kUntouched), 0},
        DecodeCase{"TopByteFFOverflows", Concat({0x10, 0x08, 0x00, 0xFF}, kEightLiterals),
                   Filled(8, kUntouched), 0},
        DecodeCase{"SourceShorterThanHeader", {0x10, 0x08, 0x00}, Filled(4, kUntouched), 0},
        DecodeCase{"EmptySource", {}, Filled(4, kUntouched), 0},
        // Word 0x0000 first: copy index -1 is dropped without moving the
        // output, then bytes 0 and 1 copy onto themselves, so the literal
        // that follows lands at index 2.
        DecodeCase{"ZeroWordAsFirstBlock",
                   {0x10, 0x04, 0x00, 0x00, 0x80, 0x00, 0x00, 0x41},
                   {kUntouched, kUntouched, 0x41, kUntouched}, 4},
        // Displacement 3 from output 1: two bytes before the start are
        // dropped but counted; the later literal moves up by two.
        DecodeCase{"ReferenceBeforeStartShiftsLaterOutput",
                   {0x10, 0x05, 0x00, 0x00, 0x40, 0x41, 0x00, 0x02, 0x43},
                   {0x41, 0x41, 0x43, kUntouched, kUntouched}, 5},
        DecodeCase{"WordPastEndKeepsPreviousWord",
                   {0x10, 0x08, 0x00, 0x00, 0x30, 0x41, 0x42, 0x00, 0x01},
                   {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, kUntouched}, 8},
        DecodeCase{"WordHalfPastEndKeepsPreviousWord",
                   {0x10, 0x08, 0x00, 0x00, 0x30, 0x41, 0x42, 0x00, 0x01, 0xF0},
                   {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, kUntouched}, 8},
        DecodeCase{"FlagPastEndDecodesLiteralsThatWriteNothing", {0x10, 0x03, 0x00, 0x00},
                   Filled(4, kUntouched), 3},
        DecodeCase{"SourceRunsOutMidGroup", {0x10, 0x05, 0x00, 0x00, 0x00, 0x41},
                   {0x41, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}, 5},
        DecodeCase{"ReferencePastDestinationEnd",
                   {0x10, 0x0A, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00}, {0x41, 0x41}, 10},
        DecodeCase{"LiteralsPastDestinationEnd", Concat({0x10, 0x08, 0x00, 0x00}, kEightLiterals),
                   {0x41, 0x42, 0x43}, 8},
        DecodeCase{"EmptyDestination", Concat({0x10, 0x08, 0x00, 0x00}, kEightLiterals), {}, 8}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

// A stream of 01 02 followed by length-18, displacement-2 references until
// at least size bytes are produced.
Bytes AlternatingStream(std::uint32_t size) {
    // Only the low 24 bits of size reach the header; 40000 is stored as 40 9C 00.
    Bytes s = {0x10, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
               static_cast<std::uint8_t>(size >> 16)};
    // Flag 0x3F is 00111111: two literals and then six references, which is why the group counter
    // starts at 2 and not at 0.
    s.insert(s.end(), {0x3F, 0x01, 0x02});
    std::uint32_t produced = 2;
    int blocksInGroup = 2;
    while (produced < size) {
        // A new flag byte goes in only when another reference is due, so no group without blocks
        // ends the stream.
        if (blocksInGroup == 8) {
            s.push_back(0xFF);
            blocksInGroup = 0;
        }
        // Word 0xF001 means length 15 + 3 = 18 and displacement 1 + 1 = 2. For size 40000 this
        // runs 2223 times and produces 40016 bytes, so the last reference reaches 16 bytes past
        // the announced size.
        s.insert(s.end(), {0xF0, 0x01});
        produced += 18;
        ++blocksInGroup;
    }
    return s;
}

TEST(DecodeLimitsTest, SizeBeyondDestinationFillsItAndReturnsHeaderSize) {
    const Bytes source = AlternatingStream(40000);
    // The span covers 32768 bytes of a longer buffer: the tail must stay.
    Bytes buffer(32768 + 64, kUntouched);
    // The result stays 40000 though only 32768 bytes fit, so a caller cannot take it as the number
    // of bytes written.
    EXPECT_EQ(Lz77Uncompress(source, std::span(buffer).first(32768)), 40000);
    for (std::size_t i = 0; i < 32768; ++i) {
        ASSERT_EQ(buffer[i], i % 2 == 0 ? 0x01 : 0x02) << "index " << i;
    }
    EXPECT_EQ(Bytes(buffer.begin() + 32768, buffer.end()), Filled(64, kUntouched));
}

// Gives the same bytes for the same n and seed. Unsigned arithmetic wraps at 32 bits by
// definition, and each byte is taken from the top of the state because the low bits of such a
// generator repeat after short periods.
Bytes PseudoRandom(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    for (std::uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

// Output never depends on how much room follows it, so a smaller
// destination holds a prefix of a larger one's result, for valid streams
// and garbage alike. Sizes are picked around group and reference edges.
TEST(DecodeLimitsTest, SmallerDestinationGetsPrefixOfFullOutput) {
    Bytes garbage = PseudoRandom(3000, 7);
    garbage[0] = 0x10;
    garbage[1] = 0x00;
    garbage[2] = 0x20;  // 8192 bytes
    garbage[3] = 0x00;
    Bytes text;
    for (int i = 0; i < 300; ++i) {
        text.push_back(static_cast<std::uint8_t>("sprite "[i % 7]));
        text.push_back(static_cast<std::uint8_t>(i % 13));
    }
    const std::vector<std::pair<std::string, Bytes>> streams = {
        {"compressed", Lz77Compress(text)},
        {"garbage", garbage},
        {"alternating", AlternatingStream(5000)},
    };
    for (const auto& [name, stream] : streams) {
        // Larger than the announced size of each stream, 8192 at most, so full holds the complete
        // output with kUntouched behind it. A room beyond that size is then expected to show the
        // same marker bytes.
        Bytes full(9000, kUntouched);
        const std::int32_t size = Lz77Uncompress(stream, full);
        // 17 to 19 lie around the longest reference, 143 to 145 around a group of eight such
        // references (8 * 18 = 144), 599 to 601 around the 600 bytes of the text, and 4095 to 4097
        // around the largest displacement.
        for (const std::size_t room :
             {0, 1, 2, 3, 17, 18, 19, 20, 143, 144, 145, 599, 600, 601, 4095, 4096, 4097, 8999}) {
            // The 32 bytes behind the span belong to the same buffer, so a copy that runs too far
            // lands in them and fails the comparison.
            Bytes buffer(room + 32, kUntouched);
            EXPECT_EQ(Lz77Uncompress(stream, std::span(buffer).first(room)), size) << name;
            Bytes expected(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(room));
            expected.resize(room + 32, kUntouched);
            EXPECT_EQ(buffer, expected) << name << " into " << room << " bytes";
        }
    }
}

// Literal-only groups cut at every length: exactly the literals whose bytes
// lie before the cut are written, and the announced size is still returned.
TEST(DecodeLimitsTest, CutSourceWritesOnlyLiteralsBeforeCut) {
    constexpr std::size_t kLiterals = 100;
    // kLiterals has to be a constant that fits in a byte, since a brace list does not narrow a
    // variable size_t. The whole stream is 4 header bytes, 13 flag bytes and 100 literals: 117
    // bytes.
    Bytes stream = {0x10, kLiterals, 0x00, 0x00};
    std::vector<std::size_t> literalIndex;
    for (std::size_t i = 0; i < kLiterals; ++i) {
        if (i % 8 == 0) {
            stream.push_back(0x00);
        }
        // Recorded before the push, so it is the index where this literal will stand. Flag bytes
        // push it ahead of i: literal 0 is at 5 and literal 8 at 14.
        literalIndex.push_back(stream.size());
        stream.push_back(static_cast<std::uint8_t>(i + 1));
    }
    // Cuts start at 4 because a source shorter than the header returns 0 instead of the announced
    // size.
    for (std::size_t cut = 4; cut <= stream.size(); ++cut) {
        Bytes destination(kLiterals + 8, kUntouched);
        EXPECT_EQ(Lz77Uncompress(std::span(stream).first(cut), destination), 100);
        Bytes expected(kLiterals + 8, kUntouched);
        for (std::size_t i = 0; i < kLiterals && literalIndex[i] < cut; ++i) {
            expected[i] = static_cast<std::uint8_t>(i + 1);
        }
        ASSERT_EQ(destination, expected) << "source cut at " << cut;
    }
}

// The same odd steps inside a group that lies well within both buffers,
// where the decoder takes no per-byte checks: trailing source bytes and a
// large destination put every group there.
TEST(DecodeLimitsTest, RoomyBuffersKeepTheSameSteps) {
    const Bytes padding(32, 0x00);
    // In the second case the first group counts 1 + 3 + 6 = 10 bytes but leaves the output at
    // index 8, since two copies were dropped. Flag 0x80 with word 0x0001 then copies indices 6, 7
    // and 8, which gives 0x47, 0x48, 0x47 and brings the count to 13.
    const std::vector<DecodeCase> cases = {
        // Copy index -1 dropped, then bytes 0 and 1 onto themselves; the
        // literals after it start at index 2.
        {"ZeroWordAsFirstBlock",
         Concat({0x10, 0x06, 0x00, 0x00, 0x80, 0x00, 0x00, 0x41, 0x42, 0x43}, padding),
         {kUntouched, kUntouched, 0x41, 0x42, 0x43}, 6},
        // Two bytes before the start dropped but counted, then literals in
        // the same group and a reference in the next one.
        {"ReferenceBeforeStartThenMoreBlocks",
         Concat({0x10, 0x0D, 0x00, 0x00, 0x40, 0x41, 0x00, 0x02, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                 0x80, 0x00, 0x01},
                padding),
         {0x41, 0x41, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x47, 0x48, 0x47, kUntouched}, 13},
        {"SizeEndsInsideReference",
         Concat({0x10, 0x05, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00}, padding),
         Concat(Filled(5, 0x41), Filled(3, kUntouched)), 5},
    };
    for (const DecodeCase& c : cases) {
        Bytes destination(400, kUntouched);
        EXPECT_EQ(Lz77Uncompress(c.source, destination), c.result) << c.name;
        Bytes expected = c.expected;
        expected.resize(400, kUntouched);
        EXPECT_EQ(destination, expected) << c.name;
    }
}

// References of every length at displacements on both sides of 8, ending
// at the announced size or one byte short of their length: each copies
// exactly as one byte at a time would and writes nothing after its end.
TEST(DecodeLimitsTest, ReferencesCopyExactlyTheirBytes) {
    for (const int displacement : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 96}) {
        for (int length = 3; length <= 18; ++length) {
            for (const int cut : {0, 1}) {
                // At most 96 + 18 = 114, so one header byte holds it. With cut 1 the announced
                // size stops the reference one byte early; length 3 then yields two bytes.
                const std::size_t size = 96 + static_cast<std::size_t>(length - cut);
                Bytes stream = {0x10, static_cast<std::uint8_t>(size), 0x00, 0x00};
                Bytes expected;
                for (int i = 0; i < 96; ++i) {
                    if (i % 8 == 0) {
                        stream.push_back(0x00);
                    }
                    // 29 is odd, so the 96 values all differ and a copy from a wrong displacement
                    // shows at its first byte.
                    stream.push_back(static_cast<std::uint8_t>(i * 29 + 1));
                    expected.push_back(stream.back());
                }
                // For length 18 and displacement 17 this is 15 << 12 | 16 = 0xF010. The 96
                // literals fill twelve whole groups, so the reference needs a flag byte of its
                // own, 0x80.
                const int word = (length - 3) << 12 | (displacement - 1);
                stream.insert(stream.end(), {0x80, static_cast<std::uint8_t>(word >> 8),
                                             static_cast<std::uint8_t>(word)});
                stream.resize(stream.size() + 32, 0x00);
                // Reads from the vector it is extending, one byte at a time, so a displacement
                // shorter than the length picks up bytes that this same loop has added.
                for (std::size_t i = 96; i < size; ++i) {
                    expected.push_back(expected[i - static_cast<std::size_t>(displacement)]);
                }
                expected.resize(400, kUntouched);
                Bytes destination(400, kUntouched);
                EXPECT_EQ(Lz77Uncompress(stream, destination), static_cast<std::int32_t>(size));
                ASSERT_EQ(destination, expected)
                    << "displacement " << displacement << ", length " << length << ", cut " << cut;
            }
        }
    }
}

// ---------------------------------------------------------------- compressor

struct Reference {
    int length;
    int displacement;
};

// Walks a stream as the BIOS would; fails the test on a malformed one.
std::vector<Reference> ReferencesIn(const Bytes& stream, std::size_t& end) {
    std::vector<Reference> refs;
    const std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    std::size_t at = 4;
    std::size_t produced = 0;
    while (produced < size) {
        EXPECT_LT(at, stream.size());
        const std::uint8_t flags = stream.at(at++);
        // The second condition stops inside a group, as the remaining flag bits of the last group
        // announce nothing.
        for (int bit = 7; bit >= 0 && produced < size; --bit) {
            if ((flags >> bit & 1) != 0) {
                const int word = stream.at(at) << 8 | stream.at(at + 1);
                at += 2;
                const Reference r{(word >> 12) + 3, (word & 0xFFF) + 1};
                EXPECT_LE(static_cast<std::size_t>(r.displacement), produced);
                refs.push_back(r);
                produced += static_cast<std::size_t>(r.length);
            } else {
                ++at;
                ++produced;
            }
        }
    }
    EXPECT_EQ(produced, size) << "a reference runs past the announced size";
    end = at;
    return refs;
}

// 4-bpp tiles of a sprite-like picture: an outlined blob of a few colours on
// a transparent background, with a little shading noise.
Bytes SpriteTiles(int rows, std::uint32_t seed) {
    std::vector<std::uint8_t> pixels(64 * static_cast<std::size_t>(rows));
    const int centreRow = rows / 2;  // a whole row, as the picture was first drawn
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = (x - 32) / 24.0;
            const double dy = (y - centreRow) / (rows * 0.4);
            const double r = dx * dx + dy * dy;
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t colour = 0;
            if (r < 0.85) {
                // y * 3 / rows is 0, 1 or 2, which gives three bands of colours 2 to 4, and about
                // one pixel in sixteen is one higher. Colours thus stay at 5 or below and fit in
                // four bits.
                colour = static_cast<std::uint8_t>(2 + (y * 3 / rows) + ((seed >> 28) == 0 ? 1 : 0));
            } else if (r < 1.0) {
                colour = 1;
            }
            pixels[static_cast<std::size_t>(y * 64 + x)] = colour;
        }
    }
    Bytes tiles(pixels.size() / 2);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 64; x += 2) {
            // A tile takes 32 bytes and a row of eight tiles 256. Pixels 10 and 11 of row 9 go to
            // 256 + 32 + 4 + 1 = 293, the left one in the low four bits.
            const std::size_t at = static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            tiles[at] = static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * 64 + x)] |
                                                  pixels[static_cast<std::size_t>(y * 64 + x + 1)] << 4);
        }
    }
    return tiles;
}

struct CompressCase {
    std::string name;
    Bytes data;
    std::size_t maxCompressed;  // catches a compressor that stops finding matches
};

void PrintTo(const CompressCase& c, std::ostream* os) { *os << c.name; }

class CompressTest : public ::testing::TestWithParam<CompressCase> {};

TEST_P(CompressTest, RoundTripsAsValidPaddedStreamWithoutDisplacementOne) {
    const CompressCase& c = GetParam();
    const Bytes stream = Lz77Compress(c.data);
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream.size() % 4, 0u);
    EXPECT_EQ(stream[0], 0x10);
    EXPECT_LE(stream.size(), c.maxCompressed);

    Bytes decoded(c.data.size() + 16, kUntouched);
    EXPECT_EQ(Lz77Uncompress(stream, decoded), static_cast<std::int32_t>(c.data.size()));
    decoded.resize(c.data.size());
    EXPECT_EQ(decoded, c.data);

    std::size_t end = 0;
    for (const Reference& r : ReferencesIn(stream, end)) {
        ASSERT_GE(r.displacement, 2) << "the VRAM-safe form never uses displacement 1";
    }
    // Rounds end up to a multiple of four: an end of 13 calls for a stream of exactly 16 bytes.
    EXPECT_EQ((end + 3) / 4 * 4, stream.size()) << "only padding may follow the last block";
    for (std::size_t i = end; i < stream.size(); ++i) {
        EXPECT_EQ(stream[i], 0) << "padding byte " << i;
    }
}

Bytes Run(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes Periodic(std::size_t n, std::size_t period) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>((i % period) * 37);
    }
    return out;
}

// A repeat 4096 bytes back, the farthest a reference reaches, and one just
// beyond it.
Bytes FarRepeats() {
    Bytes block = PseudoRandom(64, 3);
    Bytes out = block;
    const Bytes gap = PseudoRandom(4096 - 64, 4);
    out.insert(out.end(), gap.begin(), gap.end());
    out.insert(out.end(), block.begin(), block.end());
    const Bytes gap2 = PseudoRandom(4097 - 64, 5);
    out.insert(out.end(), gap2.begin(), gap2.end());
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// ZeroRun needs two literals and 56 references: 4 + 2 + 112 + 8 flag bytes = 126, padded to 128
// and under its limit of 140. FarRepeats as literals alone would take 4 + 8257 + 1033 = 9294
// bytes, above its limit of 9239, so the repeat 4096 bytes back has to be found. Random leaves
// room for one flag byte per eight literals, as little in it repeats.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CompressTest,
    ::testing::Values(CompressCase{"Empty", {}, 4},
                      CompressCase{"OneByte", {0x7A}, 8},
                      CompressCase{"TwoEqualBytes", {5, 5}, 8},
                      CompressCase{"ThreeEqualBytes", {5, 5, 5}, 8},
                      CompressCase{"ZeroRun", Run(1000, 0), 140},
                      CompressCase{"RunOfFF", Run(16384, 0xFF), 2100},
                      CompressCase{"PeriodTwo", Periodic(999, 2), 140},
                      CompressCase{"PeriodFive", Periodic(5000, 5), 650},
                      CompressCase{"Random", PseudoRandom(16384, 1), 16384 + 2048 + 8},
                      CompressCase{"FarRepeats", FarRepeats(), 8257 + 1032 - 50},
                      CompressCase{"Sprite64x64", SpriteTiles(64, 11), 1100},
                      CompressCase{"Sprite64x128", SpriteTiles(128, 12), 2000}),
    [](const ::testing::TestParamInfo<CompressCase>& param) { return param.param.name; });

// ---------------------------------------------------------------- shortest streams

// The cost of a parse in bits: a literal is its byte and its flag bit, a
// reference its word and its flag bit. The stream takes 4 + ceil(bits / 8)
// bytes up to its last block, as every eight blocks share a flag byte.
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kReferenceBits = 17;

std::int32_t StreamLengthFor(std::uint32_t bits) { return static_cast<std::int32_t>(4 + (bits + 7) / 8); }

// The fewest bits any parse of data can take, trying every displacement
// from 2 to 4096 and every length from 3 to 18 at every position.
std::uint32_t FewestBits(const Bytes& data) {
    const std::size_t n = data.size();
    std::vector<std::uint32_t> best(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        best[i] = kLiteralBits + best[i + 1];
        for (std::size_t d = 2; d <= std::min<std::size_t>(i, 4096); ++d) {
            for (std::size_t l = 1; l <= 18 && i + l <= n && data[i + l - 1] == data[i + l - 1 - d]; ++l) {
                if (l >= 3) {
                    best[i] = std::min(best[i], kReferenceBits + best[i + l]);
                }
            }
        }
    }
    return best[0];
}

// Copies of a pattern over the letters a to h, each copy in bytes of its
// own, so that no match reaches from one copy into another.
Bytes Copies(std::string_view pattern, int count) {
    Bytes out;
    for (int k = 0; k < count; ++k) {
        for (const char c : pattern) {
            out.push_back(static_cast<std::uint8_t>(k * 8 + (c - 'a')));
        }
    }
    return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes with no pair repeated, so no three bytes repeat either: pairs
// (k mod 128, 128 + k / 128) in turn, whose two kinds of neighbouring pairs
// start in different halves of the byte range.
Bytes DistinctPairs(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = i / 2;
        out[i] = static_cast<std::uint8_t>(i % 2 == 0 ? k % 128 : 128 + k / 128);
    }
    return out;
}

// Three bytes the filler never holds, then filler, then the same three:
// the repeat lies gap + 3 bytes back.
Bytes RepeatAcross(std::size_t gap) {
    const Bytes mark = {0xF0, 0xF1, 0xF2};
    return Concat(Concat(mark, DistinctPairs(gap)), mark);
}

struct ShortestCase {
    std::string name;
    Bytes data;
    std::int32_t length;  // of the shortest stream up to its last block
};

void PrintTo(const ShortestCase& c, std::ostream* os) { *os << c.name; }

class ShortestStreamTest : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestStreamTest, TakesTheFewestBytesPossible) {
    const ShortestCase& c = GetParam();
    const Bytes stream = Lz77Compress(c.data);
    EXPECT_EQ(Lz77StreamLength(stream), c.length);
    Bytes decoded(c.data.size(), kUntouched);
    EXPECT_EQ(Lz77Uncompress(stream, decoded), static_cast<std::int32_t>(c.data.size()));
    EXPECT_EQ(decoded, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ShortestStreamTest,
    ::testing::Values(
        // In "abcdef defgh abcdefgh" the last eight bytes take two
        // references, abc and defgh (34 bits); the longest first, abcdef,
        // leaves g and h as literals (35 bits). Each copy: 6 literals, def
        // and 2 literals, then those two references: 123 bits. Eight copies
        // make 123 bytes; longest-first makes 124.
        ShortestCase{"ShorterReferenceFirstLeavesNoLiterals", Copies("abcdefdefghabcdefgh", 8),
                     StreamLengthFor(8 * (6 * 9 + 17 + 2 * 9 + 2 * 17))},
        // After 27 literals with no three bytes repeated, the last 21 bytes
        // take abc and then the 18 from d on (34 bits). Putting abc off
        // because bcde follows costs a literal, bcde and the rest (43 bits).
        ShortestCase{"LiteralToReachLongerReferenceLoses", Text("abc1bcde2defghijklmnopqrstuabcdefghijklmnopqrstu"),
                     StreamLengthFor(27 * 9 + 2 * 17)},
        // The first two bytes of a run have no displacement 2 to copy from.
        ShortestCase{"RunStartsWithTwoLiterals", Run(20, 7), StreamLengthFor(2 * 9 + 17)},
        // Displacement 1 could copy from the third byte on; displacement 2
        // only from the fourth, as the third would copy the first.
        ShortestCase{"RunAfterAnotherByteStartsWithThreeLiterals", Concat({1}, Run(21, 2)),
                     StreamLengthFor(3 * 9 + 17 + 9)},
        ShortestCase{"RepeatAtTheFarthestDisplacement", RepeatAcross(4093), StreamLengthFor(4096 * 9 + 17)},
        ShortestCase{"RepeatOneBeyondTheFarthestDisplacement", RepeatAcross(4094), StreamLengthFor(4100 * 9)}),
    [](const ::testing::TestParamInfo<ShortestCase>& param) { return param.param.name; });

// Against FewestBits on every kind of short input: random ones over small
// alphabets, runs, runs broken by one byte, and short periods. The stream
// must cost exactly the fewest bits, decode to the data and never use
// displacement 1.
TEST(ShortestStreamTest, CostsExactlyTheFewestBitsOnShortInputs) {
    std::vector<Bytes> inputs;
    std::uint32_t seed = 1;
    for (std::size_t n = 0; n <= 60; ++n) {
        for (const std::uint32_t alphabet : {1u, 2u, 3u, 4u}) {
            for (int copy = 0; copy < 3; ++copy) {
                Bytes data = PseudoRandom(n, seed++);
                for (std::uint8_t& b : data) {
                    b = static_cast<std::uint8_t>(b % alphabet);
                }
                inputs.push_back(data);
            }
        }
        Bytes broken = Filled(n, 5);
        if (n > 0) {
            broken[n / 2] = 6;
        }
        inputs.push_back(broken);
        for (const std::size_t period : {2, 3, 5}) {
            inputs.push_back(Periodic(n, period));
        }
    }
    for (const std::size_t n : {150, 300}) {
        for (const std::uint32_t alphabet : {2u, 3u, 16u}) {
            Bytes data = PseudoRandom(n, seed++);
            for (std::uint8_t& b : data) {
                b = static_cast<std::uint8_t>(b % alphabet);
            }
            inputs.push_back(data);
        }
    }

    for (const Bytes& data : inputs) {
        const Bytes stream = Lz77Compress(data);
        std::size_t end = 0;
        const std::vector<Reference> refs = ReferencesIn(stream, end);
        std::size_t copied = 0;
        for (const Reference& r : refs) {
            ASSERT_GE(r.displacement, 2) << ::testing::PrintToString(data);
            copied += static_cast<std::size_t>(r.length);
        }
        const std::uint32_t bits =
            static_cast<std::uint32_t>(kLiteralBits * (data.size() - copied) + kReferenceBits * refs.size());
        ASSERT_EQ(bits, FewestBits(data)) << ::testing::PrintToString(data);
        EXPECT_EQ(static_cast<std::int32_t>(end), StreamLengthFor(bits));
        EXPECT_EQ(stream.size(), (end + 3) / 4 * 4);

        Bytes decoded(data.size(), kUntouched);
        Lz77Uncompress(stream, decoded);
        ASSERT_EQ(decoded, data);
    }
}

// ---------------------------------------------------------------- stream length

struct LengthCase {
    std::string name;
    Bytes source;
    std::optional<std::int32_t> length;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class StreamLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(StreamLengthTest, CountsTheBytesTheDecoderTakes) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(Lz77StreamLength(c.source), c.length);
}

// The decoder returns the announced size even for a cut stream, but the length function gives no
// value as soon as a byte it needs is missing. SecondGroup counts 4 + 1 + 8 bytes up to the end of
// the first group and 1 + 1 for the second: 15.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamLengthTest,
    ::testing::Values(
        LengthCase{"EightLiterals", Concat({0x10, 0x08, 0x00, 0x00}, kEightLiterals), 13},
        LengthCase{"TypeByteIgnored", Concat({0x00, 0x08, 0x00, 0x00}, kEightLiterals), 13},
        // The flag byte's six low bits are never used.
        LengthCase{"LastGroupHasUnusedFlagBits", {0x10, 0x0A, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00}, 8},
        LengthCase{"TrailingBytesNotCounted",
                   {0x10, 0x0A, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00, 0x41, 0xFF, 0x00, 0x00}, 8},
        LengthCase{"SizeEndsInsideReference",
                   {0x10, 0x05, 0x00, 0x00, 0x40, 0x41, 0x60, 0x00, 0x42}, 8},
        LengthCase{"SecondGroup", Concat(Concat({0x10, 0x09, 0x00, 0x00}, kEightLiterals), {0x00, 0x49}),
                   15},
        // The reference reaches before the output's start: its bytes are
        // still counted, so the length does not change.
        LengthCase{"ReferenceBeforeStart", {0x10, 0x04, 0x00, 0x00, 0x80, 0x00, 0x00, 0x41, 0x42}, 8},
        LengthCase{"SizeZeroIsHeaderOnly", {0x10, 0x00, 0x00, 0x00, 0x00, 0x41}, 4},
        LengthCase{"LiteralMissing", {0x10, 0x08, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
                   std::nullopt},
        LengthCase{"FlagByteMissing", Concat({0x10, 0x09, 0x00, 0x00}, kEightLiterals), std::nullopt},
        LengthCase{"WordHalfMissing", {0x10, 0x0A, 0x00, 0x00, 0x40, 0x41, 0x60}, std::nullopt},
        LengthCase{"OnlyHeader", {0x10, 0x03, 0x00, 0x00}, std::nullopt},
        LengthCase{"TopByte80", Concat({0x10, 0x08, 0x00, 0x80}, kEightLiterals), std::nullopt},
        LengthCase{"ShorterThanHeader", {0x10, 0x00, 0x00}, std::nullopt},
        LengthCase{"Empty", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<LengthCase>& param) { return param.param.name; });

// Compressed streams measure up to their last block, which the test's own
// walk finds: only padding follows, decoding just that much gives the data
// back, and every shorter prefix is too short.
TEST(StreamLengthTest, CompressedStreamsEndAtTheirLastBlock) {
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"OneByte", {0x7A}},
        {"ZeroRun", Bytes(1000, 0)},
        {"PeriodFive", Periodic(999, 5)},
        {"Random", PseudoRandom(777, 9)},
        {"Sprite64x64", SpriteTiles(64, 11)},
    };
    for (const auto& [name, data] : inputs) {
        const Bytes stream = Lz77Compress(data);
        std::size_t end = 0;
        ReferencesIn(stream, end);
        ASSERT_EQ(Lz77StreamLength(stream), static_cast<std::int32_t>(end)) << name;

        Bytes decoded(data.size(), kUntouched);
        Lz77Uncompress(std::span(stream).first(end), decoded);
        EXPECT_EQ(decoded, data) << name;
        // Prefixes under four bytes lack a full header; longer ones lack a flag byte, a literal or
        // part of a word.
        for (std::size_t cut = 0; cut < end; ++cut) {
            ASSERT_EQ(Lz77StreamLength(std::span(stream).first(cut)), std::nullopt)
                << name << " cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace pelloran
