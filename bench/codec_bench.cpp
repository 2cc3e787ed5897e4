// Decoder speed against a plain decoder with no bounds handling, on
// compressed sprite-like pictures and palettes; the compressor on the same
// inputs; and the tile rearrangement.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/bitmap.h"
#include "codec/lz77.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Advances the caller's seed by one linear congruential step and returns its upper 24 bits,
// because the low bits of such a generator repeat after short periods. Unsigned overflow wraps, so
// a given seed yields the same data on every run: seed 1 becomes 1015568748 and returns 3967065.
std::uint32_t Next(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// 4-bpp tiles of a 64-pixel-wide sprite: a lumpy outlined body with a few
// shaded colours and a couple of details, on a transparent background.
Bytes SpriteTiles(int rows, std::uint32_t seed) {
    // cx falls between 28 and 36. With seed 1 the first draw, 3967065, is a multiple of 9, so cx
    // is 28. The order of the draws is part of the picture: an extra one here changes what
    // follows.
    const double cx = 32 + static_cast<double>(Next(seed) % 9) - 4;
    const double cy = rows / 2.0;
    const double rx = 20 + static_cast<double>(Next(seed) % 8);
    const double ry = rows * 0.35;
    double lumps[4];
    for (double& l : lumps) {
        // At most 99 / 400 each, so edge below stays above 0.5 and can be divided by.
        l = static_cast<double>(Next(seed) % 100) / 400.0;
    }
    std::vector<std::uint8_t> pixels(64 * static_cast<std::size_t>(rows), 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            const double angle = std::atan2(dy, dx);
            const double edge = 1.0 + lumps[0] * std::sin(3 * angle) + lumps[1] * std::cos(5 * angle);
            const double r = std::sqrt(dx * dx + dy * dy) / edge;
            std::uint8_t colour = 0;
            if (r < 0.9) {
                // Shading bands from top-left, with a few stray dots.
                const int band = static_cast<int>((dx + dy + 2.0) * 1.5);
                // Inside the body dx + dy stays above -2, so band is not negative and the colour
                // stays within 3 to 6. At the centre band is 3, which gives colour 6.
                colour = static_cast<std::uint8_t>(3 + band % 4);
                if (Next(seed) % 23 == 0) {
                    colour = 7;
                }
                // Tested after the stray dots, so a dot cannot break up the eye.
                if (std::abs(dx + 0.3) < 0.12 && std::abs(dy + 0.4) < 0.08) {
                    colour = 15;  // an eye
                }
            } else if (r < 1.0) {
                colour = 1;  // outline
            }
            pixels[static_cast<std::size_t>(y * 64 + x)] = colour;
        }
    }
    Bytes tiles(pixels.size() / 2);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 64; x += 2) {
            // Eight tiles of 32 bytes make a tile row of 256 bytes, and each tile line takes 4.
            // Pixel x = 10, y = 9 lands at 256 + 32 + 4 + 1 = 293. This needs rows to be a
            // multiple of 8; a partial tile row would be addressed past the end of tiles.
            const std::size_t at =
                static_cast<std::size_t>((y / 8) * 256 + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            const std::size_t p = static_cast<std::size_t>(y * 64 + x);
            // The left pixel goes into the low half of the byte: colours 1 and 6 become 0x61.
            tiles[at] = static_cast<std::uint8_t>(pixels[p] | pixels[p + 1] << 4);
        }
    }
    return tiles;
}

Bytes Palette(std::uint32_t seed) {
    Bytes p(32);
    for (std::size_t k = 0; k < 16; ++k) {
        // Entry 0 is fixed and takes no draw, so the seed advances 15 times. Colours keep 15 bits
        // and are stored low byte first, 0x7FFF as FF 7F.
        const std::uint32_t colour = k == 0 ? 0x7FFF : Next(seed) & 0x7FFF;
        p[2 * k] = static_cast<std::uint8_t>(colour);
        p[2 * k + 1] = static_cast<std::uint8_t>(colour >> 8);
    }
    return p;
}

// The BIOS algorithm with no checks at all: only safe on well-formed data.
void ReferenceDecode(const std::uint8_t* source, std::uint8_t* destination) {
    // The size is the upper three bytes of the little-endian header, the first byte being shifted
    // out: 10 00 08 00 gives 0x00080010 >> 8 = 2048. The cast keeps the top byte from being
    // shifted into the sign of an int.
    const std::uint32_t size = (source[0] | source[1] << 8 | source[2] << 16 |
                                static_cast<std::uint32_t>(source[3]) << 24) >> 8;
    const std::uint8_t* s = source + 4;
    std::uint8_t* d = destination;
    std::uint8_t* const end = destination + size;
    while (d < end) {
        std::uint8_t flags = *s++;
        // Flags are read from the highest bit down. The second test of d ends the last group early
        // when the picture is complete before its eight blocks are used.
        for (int block = 0; block < 8 && d < end; ++block, flags = static_cast<std::uint8_t>(flags << 1)) {
            if ((flags & 0x80) != 0) {
                // The pair is big-endian: the top four bits hold the length less 3, the other
                // twelve the distance less 1. 0x3005 copies 6 bytes from 6 back.
                const int word = s[0] << 8 | s[1];
                s += 2;
                const std::uint8_t* from = d - (word & 0xFFF) - 1;
                // Must go byte by byte, because the copy may read what it has just written: 0xF000
                // has distance 1 and repeats the last byte 18 times. A block copy would break such
                // runs.
                for (int length = (word >> 12) + 3; length > 0 && d < end; --length) {
                    *d++ = *from++;
                }
            } else {
                *d++ = *s++;
            }
        }
    }
}

struct Sample {
    Bytes raw;
    Bytes source;  // the compressed stream at the start of a zeroed 64 KiB buffer
    double ratio;
};

Sample MakeSample(const Bytes& raw) {
    Sample sample{raw, Bytes(65536, 0), 0};
    const Bytes stream = pelloran::Lz77Compress(raw);
    // The copy checks no bounds, so a stream must fit the 64 KiB buffer; the largest raw sample is
    // 4096 bytes.
    std::copy(stream.begin(), stream.end(), sample.source.begin());
    sample.ratio = static_cast<double>(raw.size()) / static_cast<double>(stream.size());
    return sample;
}

// The samples are built together on the first call, which the benchmarks make before their timed
// loops. The index is not checked and must be 0 to 2, as the DenseRange registrations below
// ensure.
const Sample& SampleFor(int which) {
    static const Sample samples[] = {
        MakeSample(SpriteTiles(64, 1)),
        MakeSample(SpriteTiles(128, 2)),
        MakeSample(Palette(3)),
    };
    return samples[which];
}

void Report(benchmark::State& state, const Sample& sample) {
    // Counts decoded bytes, not compressed ones, so the decoders' rates can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sample.raw.size()));
    state.counters["ratio"] = sample.ratio;
}

void BM_Lz77Uncompress(benchmark::State& state) {
    const Sample& sample = SampleFor(static_cast<int>(state.range(0)));
    Bytes destination(32768, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pelloran::Lz77Uncompress(sample.source, destination));
        benchmark::ClobberMemory();
    }
    // Checked after the loop to stay out of the timing. Only the start of the destination is
    // compared, since the buffer is longer than the picture.
    if (!std::equal(sample.raw.begin(), sample.raw.end(), destination.begin())) {
        state.SkipWithError("decoded bytes differ");
    }
    Report(state, sample);
}

void BM_ReferenceDecode(benchmark::State& state) {
    const Sample& sample = SampleFor(static_cast<int>(state.range(0)));
    Bytes destination(32768, 0);
    for (auto _ : state) {
        ReferenceDecode(sample.source.data(), destination.data());
        // Exposing the pointer lets ClobberMemory treat the buffer as observed, so the decoder's
        // stores cannot be optimised away.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    if (!std::equal(sample.raw.begin(), sample.raw.end(), destination.begin())) {
        state.SkipWithError("decoded bytes differ");
    }
    Report(state, sample);
}

// Source and destination exactly as long as the stream and the picture, as
// when a stream is checked before an import: the last groups lie near both
// ends and take the checked path.
void BM_Lz77UncompressExact(benchmark::State& state) {
    const Sample& sample = SampleFor(static_cast<int>(state.range(0)));
    const std::optional<std::int32_t> length = pelloran::Lz77StreamLength(sample.source);
    if (!length) {
        state.SkipWithError("stream cut short");
        return;
    }
    // The view ends at the stream's own length and leaves out the buffer's zero padding.
    const std::span<const std::uint8_t> stream(sample.source.data(), static_cast<std::size_t>(*length));
    Bytes destination(sample.raw.size(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pelloran::Lz77Uncompress(stream, destination));
        benchmark::ClobberMemory();
    }
    // The sizes are equal here, so whole vectors can be compared.
    if (destination != sample.raw) {
        state.SkipWithError("decoded bytes differ");
    }
    Report(state, sample);
}

// 0: 64x64 sprite, 1: 64x128 sprite, 2: palette.
BENCHMARK(BM_Lz77Uncompress)->ArgName("sample")->DenseRange(0, 2);
BENCHMARK(BM_Lz77UncompressExact)->ArgName("sample")->DenseRange(0, 2);
BENCHMARK(BM_ReferenceDecode)->ArgName("sample")->DenseRange(0, 2);

// Compression of one picture: the time per picture and the stream's size,
// which is what a ROM has room for.
void BM_Lz77Compress(benchmark::State& state) {
    const Sample& sample = SampleFor(static_cast<int>(state.range(0)));
    std::size_t compressed = 0;
    for (auto _ : state) {
        const Bytes stream = pelloran::Lz77Compress(sample.raw);
        compressed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["bytes"] = static_cast<double>(compressed);
    Report(state, sample);
}

// Long runs of one byte, where a match finder that walks every earlier
// equal position would slow down to a crawl.
void BM_Lz77CompressRun(benchmark::State& state) {
    const Bytes raw(static_cast<std::size_t>(state.range(0)), 0);
    std::size_t compressed = 0;
    for (auto _ : state) {
        const Bytes stream = pelloran::Lz77Compress(raw);
        compressed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["bytes"] = static_cast<double>(compressed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// 0: 64x64 sprite, 1: 64x128 sprite, 2: palette.
BENCHMARK(BM_Lz77Compress)->ArgName("sample")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lz77CompressRun)->ArgName("bytes")->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The argument is the picture's size in tile bytes. A 64-pixel row takes 32 of them, so 2048 makes
// 64 rows and 4096 makes 128.
void BM_TilesToRows(benchmark::State& state) {
    const std::int32_t n = static_cast<std::int32_t>(state.range(0));
    const Bytes tiles = SpriteTiles(n / 32, 4);
    Bytes pixels(32768, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pelloran::TilesToRows(tiles, n, pixels));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

BENCHMARK(BM_TilesToRows)->Arg(2048)->Arg(4096);

}  // namespace
