#pragma once
// Pictures with more colours than a palette holds, brought down to the
// palette's size: the colours chosen to keep the picture as close to what
// the artist drew as a few colours can, judged in OKLab, a colour space in
// which equal distances look about equally different. Sprites are pixel
// art, so nothing is dithered: each colour becomes one colour.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelloran {

// What a pixel is to the fit: part of the picture (its colour may change),
// the background (its colour stays as it is), or transparent (its colour
// means nothing and is not looked at).
enum class PixelRole : std::uint8_t { Subject, Background, Hidden };

// A 15-bit GBA colour (red in bits 0-4, green 5-9, blue 10-14) as the export
// shows it: each 5-bit value v as (v * 255) / 31, in 0x00RRGGBB.
std::uint32_t RgbOfGbaColour(std::uint16_t colour);

// The 15-bit colour of 0x00RRGGBB: the top five bits of each channel.
std::uint16_t GbaColourOfRgb(std::uint32_t rgb);

// An 8-bit sRGB colour in OKLab: lightness L about 0 to 1, a and b about
// -0.4 to 0.4.
struct Oklab {
    float l = 0, a = 0, b = 0;
};
Oklab OklabOf(std::uint32_t rgb);

struct ColourFit {
    // One 15-bit colour per pixel: the fitted colour of a subject pixel,
    // the pixel's own (taken to 15 bits) for the others.
    std::vector<std::uint16_t> colours;
    // The subject's different 15-bit colours before the fit.
    std::size_t subjectColours = 0;
    // The largest difference of one channel of one subject pixel between
    // its 8-bit value and its fitted colour as the export shows it.
    int largestChange = 0;
};

// Brings the subject pixels (rgb: 0x00RRGGBB, one per pixel; role: one per
// pixel) down to at most limit different 15-bit colours, none of them
// reserved (such as the background's colour, which would make a pixel of
// the subject transparent). Colours already few enough, none reserved, stay
// as they are. The same pixels always give the same colours.
ColourFit FitColours(std::span<const std::uint32_t> rgb, std::span<const PixelRole> role, std::size_t limit,
                     std::span<const std::uint16_t> reserved = {});

struct PaletteFit {
    // One palette index per pixel: 0 for the background and transparent
    // pixels, the index of the nearest of the palette's candidates for
    // the subject.
    std::vector<std::uint8_t> indices;
    // Pixels times squared OKLab distance, summed over the subject.
    double error = 0;
    int largestChange = 0;  // as ColourFit's, with the pixels' indices shown in the palette
};

// Each subject pixel given the index, from firstIndex to the palette's end,
// of the palette's colour nearest to its own in OKLab (the lowest such
// index on a tie).
PaletteFit NearestInPalette(std::span<const std::uint32_t> rgb, std::span<const PixelRole> role,
                            std::span<const std::uint16_t> palette, std::size_t firstIndex = 1);

}  // namespace pelloran
