#pragma once
// A float canvas to draw on, and the step from it to a small colour table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace art {

// Channels 0-255 (not premultiplied), alpha 0-1.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

Colour Rgb(int r, int g, int b, float a = 1);
Colour Mix(Colour from, Colour to, float t);
// above laid over below by its alpha.
Colour Over(Colour below, Colour above);
float Clamp01(float x);
float Smoothstep(float edge0, float edge1, float x);

// Value noise in 0-1, smooth between integer lattice points; the same seed
// gives the same picture on every run.
float Noise(float x, float y, std::uint32_t seed);
// Sum of octaves of Noise, each twice as fine and half as strong; 0-1.
float Fbm(float x, float y, int octaves, std::uint32_t seed);

struct Canvas {
    Canvas(int w, int h, Colour fill = Rgb(0, 0, 0, 0));
    Colour& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    const Colour& At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

    int width;
    int height;
    std::vector<Colour> pixels;  // top row first
};

// Sets every pixel to the mean of samples x samples evaluations of shade,
// taken in pixel coordinates (pixel (0, 0) covers 0-1 in both).
void Shade(Canvas& canvas, int samples, const std::function<Colour(float, float)>& shade);

// Lays colour over the canvas where inside holds, weighted by the share of
// samples x samples points per pixel that are inside (soft edges).
void Fill(Canvas& canvas, const std::function<bool(float, float)>& inside, Colour colour, int samples = 8);

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb8&) const = default;
};

struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<Rgb8> palette;
    std::vector<std::uint8_t> indices;  // top row first
};

// The canvas in at most `count` colours: the `fixed` entries first, then
// colours found by median cut among the pixels whose alpha is at least one
// half. Pixels below that get index 0. dither, in channel steps, is the
// spread of a 4 x 4 ordered dither added before the nearest colour is
// picked: it breaks up bands in wide gradients.
Indexed Quantise(const Canvas& canvas, std::size_t count, const std::vector<Rgb8>& fixed = {},
                 float dither = 0);

// Maps the canvas onto a given table by nearest colour, with the same
// transparency rule and dither as Quantise.
Indexed MapToPalette(const Canvas& canvas, const std::vector<Rgb8>& palette, float dither = 0);

}  // namespace art
