/*
 * Paints shapes and shading callbacks onto a float RGBA pixel grid, then reduces that grid to
 * palette indices. Shade overwrites pixels while Fill blends onto what is there, so a background
 * has to be shaded before shapes are laid over it. Quantise counts the colours of the opaque
 * pixels, has them split into boxes to make a table, and passes that table to MapToPalette, which
 * dithers each pixel and looks up its nearest entry. Nothing is kept between calls, and noise is a
 * pure hash of position and seed.
 */
#include "canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace art {

Colour Rgb(int r, int g, int b, float a) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), a};
}

// Colours are weighted by alpha, then divided by the combined alpha to leave them unpremultiplied.
// Red 200 at alpha 0.5 over red 100 at alpha 0.5 gives alpha 0.75 and red (100 + 25) / 0.75, about
// 167. Two fully clear inputs return early, as that division would be by zero.
Colour Over(Colour below, Colour above) {
    const float a = above.a + below.a * (1 - above.a);
    if (a <= 0) {
        return {0, 0, 0, 0};
    }
    const auto mix = [&](float s, float t) { return (s * above.a + t * below.a * (1 - above.a)) / a; };
    return {mix(above.r, below.r), mix(above.g, below.g), mix(above.b, below.b), a};
}

Colour Mix(Colour from, Colour to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// The edges must differ, since their gap is the divisor. The cubic is flat at both ends, which
// hides the seams between neighbouring noise cells.
float Smoothstep(float edge0, float edge1, float x) {
    const float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

namespace {

// Hashes a lattice point to 0-1. The casts to unsigned make negative coordinates and overflow wrap
// predictably, and only 24 bits are kept because a float holds that many exactly.
float Lattice(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

}  // namespace

float Noise(float x, float y, std::uint32_t seed) {
    // Floor rather than a plain cast, so negative positions work too: -0.25 lies in cell -1 at
    // fraction 0.75, where truncation would give cell 0 and a negative fraction.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = Smoothstep(0, 1, x - fx);
    const float ty = Smoothstep(0, 1, y - fy);
    const float top = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * tx;
    const float bottom =
        Lattice(ix, iy + 1, seed) + (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

float Fbm(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0;
    float weight = 0.5f;
    float total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so the layers do not repeat one pattern at different
        // scales.
        sum += weight * Noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        total += weight;
        x *= 2;
        y *= 2;
        weight *= 0.5f;
    }
    // Dividing by the weights used keeps the result in 0-1: three octaves weigh 0.5 + 0.25 + 0.125
    // = 0.875. At least one octave is needed, or this divides zero by zero.
    return sum / total;
}

Canvas::Canvas(int w, int h, Colour fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}

void Shade(Canvas& canvas, int samples, const std::function<Colour(float, float)>& shade) {
    const float step = 1.0f / static_cast<float>(samples);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            Colour sum{0, 0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of a regular subgrid: with samples = 2 they fall
                    // 0.25 and 0.75 into the pixel on each axis.
                    const Colour c = shade(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                                           static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            // Averaged premultiplied, so clear samples do not darken an edge.
            const float n = static_cast<float>(samples * samples);
            // Colour is divided by the summed alpha but alpha by the sample count. One opaque red
            // sample and three clear ones give pure red at alpha 0.25.
            canvas.At(x, y) = sum.a > 0 ? Colour{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / n} : Colour{0, 0, 0, 0};
        }
    }
}

void Fill(Canvas& canvas, const std::function<bool(float, float)>& inside, Colour colour, int samples) {
    const float step = 1.0f / static_cast<float>(samples);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    hits += inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                                   static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step)
                                ? 1
                                : 0;
                }
            }
            // Pixels the shape misses are left exactly as they were.
            if (hits == 0) {
                continue;
            }
            // Coverage scales the alpha: 16 hits out of 64 with colour alpha 0.8 lay the colour on
            // at 0.2. The blend below is the same formula as in Over.
            const float a = colour.a * static_cast<float>(hits) / static_cast<float>(samples * samples);
            Colour& d = canvas.At(x, y);
            const float outA = a + d.a * (1 - a);
            const auto over = [&](float s, float t) { return (s * a + t * d.a * (1 - a)) / outA; };
            d = {over(colour.r, d.r), over(colour.g, d.g), over(colour.b, d.b), outA};
        }
    }
}

namespace {

constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Clamps before rounding, because dither can push a channel below 0 or above 255 and the cast
// would wrap it.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

Rgb8 Dithered(const Colour& c, int x, int y, float dither) {
    // The offsets run from -0.46875 to +0.46875 and sum to zero over a 4 x 4 tile, so dithering
    // does not shift the average brightness. With dither 16 a channel moves by at most 7.5.
    const float offset = (static_cast<float>(kBayer[static_cast<std::size_t>((y & 3) * 4 + (x & 3))]) + 0.5f) / 16.0f - 0.5f;
    const float d = offset * dither;
    return {ToByte(c.r + d), ToByte(c.g + d), ToByte(c.b + d)};
}

int Distance(Rgb8 p, Rgb8 q) {
    // Green counts most and blue least, roughly as the eye weighs them.
    const int dr = p.r - q.r;
    const int dg = p.g - q.g;
    const int db = p.b - q.b;
    // The squared distance is enough for comparing and stays in integers; its maximum, 9 * 255 *
    // 255, fits an int easily.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The palette must have 1 to 256 entries, as the index is returned in a byte. On a tie the earlier
// entry wins, so fixed colours beat equal ones found later.
std::uint8_t Nearest(const std::vector<Rgb8>& palette, Rgb8 c) {
    std::size_t best = 0;
    int bestDistance = Distance(palette[0], c);
    for (std::size_t i = 1; i < palette.size(); ++i) {
        const int d = Distance(palette[i], c);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

struct Weighted {
    Rgb8 colour;
    long count;
};

using Box = std::vector<Weighted>;

int Channel(const Rgb8& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// The channel with the widest spread in the box, and that spread.
std::pair<int, int> WidestChannel(const Box& box) {
    int bestChannel = 0;
    // Starting below zero lets a box of one colour, with spread 0, still report a channel. Ties go
    // to red, then green.
    int bestRange = -1;
    for (int k = 0; k < 3; ++k) {
        int lo = 255;
        int hi = 0;
        for (const Weighted& w : box) {
            lo = std::min(lo, Channel(w.colour, k));
            hi = std::max(hi, Channel(w.colour, k));
        }
        if (hi - lo > bestRange) {
            bestRange = hi - lo;
            bestChannel = k;
        }
    }
    return {bestChannel, bestRange};
}

// Keys are 0xRRGGBB, so a box lists distinct colours with their pixel counts. The result can be
// shorter than count when the picture has fewer colours.
std::vector<Rgb8> MedianCut(const std::map<std::uint32_t, long>& histogram, std::size_t count) {
    std::vector<Box> boxes(1);
    for (const auto& [key, n] : histogram) {
        boxes[0].push_back({{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                             static_cast<std::uint8_t>(key)},
                            n});
    }
    if (boxes[0].empty() || count == 0) {
        return {};
    }
    while (boxes.size() < count) {
        // Split the box whose spread, weighted by how many pixels it holds, is largest.
        std::size_t pick = boxes.size();
        double pickScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2) {
                continue;
            }
            long pixels = 0;
            for (const Weighted& w : boxes[i]) {
                pixels += w.count;
            }
            // The square root stops large flat areas from taking the whole table. Spread 100 over
            // 400 pixels scores 2000, while spread 50 over 2500 pixels scores 2500 and is split
            // first.
            const double score = static_cast<double>(WidestChannel(boxes[i]).second) * std::sqrt(static_cast<double>(pixels));
            if (score > pickScore) {
                pickScore = score;
                pick = i;
            }
        }
        // Distinct colours always differ in some channel, so no pick means every box is down to a
        // single colour.
        if (pick == boxes.size()) {
            break;
        }
        Box box = std::move(boxes[pick]);
        const int channel = WidestChannel(box).first;
        std::sort(box.begin(), box.end(), [channel](const Weighted& p, const Weighted& q) {
            return Channel(p.colour, channel) < Channel(q.colour, channel);
        });
        long total = 0;
        for (const Weighted& w : box) {
            total += w.count;
        }
        long running = 0;
        std::size_t cut = 1;
        // Cuts where half the pixels are reached, not half the colours. Stopping one short of the
        // end leaves a colour for the second box: counts 1, 1, 10 cut after the second entry,
        // counts 10, 1, 1 after the first.
        for (std::size_t i = 0; i + 1 < box.size(); ++i) {
            running += box[i].count;
            cut = i + 1;
            if (2 * running >= total) {
                break;
            }
        }
        boxes[pick] = Box(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(cut));
        boxes.push_back(Box(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end()));
    }
    std::vector<Rgb8> palette;
    for (const Box& box : boxes) {
        double r = 0;
        double g = 0;
        double b = 0;
        double n = 0;
        for (const Weighted& w : box) {
            // The entry is the mean over pixels: three with red 10 and one with red 50 give 20.
            const double c = static_cast<double>(w.count);
            r += w.colour.r * c;
            g += w.colour.g * c;
            b += w.colour.b * c;
            n += c;
        }
        palette.push_back({static_cast<std::uint8_t>(std::lround(r / n)), static_cast<std::uint8_t>(std::lround(g / n)),
                           static_cast<std::uint8_t>(std::lround(b / n))});
    }
    return palette;
}

}  // namespace

Indexed MapToPalette(const Canvas& canvas, const std::vector<Rgb8>& palette, float dither) {
    Indexed out;
    out.width = canvas.width;
    out.height = canvas.height;
    out.palette = palette;
    out.indices.resize(canvas.pixels.size(), 0);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const Colour& c = canvas.At(x, y);
            // Pixels that fail this test keep the 0 set by resize, whatever colour entry 0 holds.
            if (c.a >= 0.5f) {
                out.indices[static_cast<std::size_t>(y * canvas.width + x)] = Nearest(palette, Dithered(c, x, y, dither));
            }
        }
    }
    return out;
}

// The table is built from undithered colours; dither acts only in the final mapping. fixed must
// not be longer than count, because the subtraction below is unsigned.
Indexed Quantise(const Canvas& canvas, std::size_t count, const std::vector<Rgb8>& fixed, float dither) {
    std::map<std::uint32_t, long> histogram;
    for (const Colour& c : canvas.pixels) {
        if (c.a >= 0.5f) {
            const std::uint32_t key = (std::uint32_t{ToByte(c.r)} << 16) | (std::uint32_t{ToByte(c.g)} << 8) | ToByte(c.b);
            ++histogram[key];
        }
    }
    std::vector<Rgb8> palette = fixed;
    for (const Rgb8& c : MedianCut(histogram, count - fixed.size())) {
        palette.push_back(c);
    }
    // A wholly transparent canvas without fixed colours yields no entries, yet its pixels all
    // carry index 0, so one black entry is added for them to refer to.
    if (palette.empty()) {
        palette.push_back({});
    }
    return MapToPalette(canvas, palette, dither);
}

}  // namespace art
