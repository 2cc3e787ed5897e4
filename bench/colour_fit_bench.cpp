// The colour reduction of an import (--fit) on sprites with too many
// colours: its time per picture, and its mean perceptual error (CIEDE2000,
// over the pixels that are not background) against ImageMagick's reduction
// of the same pixels to 15 colours without dithering, both results taken to
// the GBA's 15 bits. The counters: ours and ImageMagick's mean error, their
// ratio, and the seconds per picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/colour_fit.h"
#include "codec/image_file.h"
#include "tests/support/shaded_sprite.h"
#include "tests/support/temp_dir.h"

namespace {

using pelloran::PixelRole;

// A colour in CIELAB: l is lightness, a runs from green to red and b from blue to yellow. A grey
// has a and b close to 0.
struct CieLab {
    double l, a, b;
};

// Takes packed 0xRRGGBB through linear light and XYZ, scaled so that the D65 white is 1 on each
// axis. White, 0xFFFFFF, gives x = y = z = 1 and so l = 100, a = b = 0.
CieLab CieLabOf(std::uint32_t rgb) {
    const auto linear = [](std::uint32_t v) {
        // The mask keeps one channel, so the callers only shift and need not clear the higher
        // bits.
        const double c = static_cast<double>(v & 0xFF) / 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb >> 16), g = linear(rgb >> 8), b = linear(rgb);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Near black the cube root is too steep, so a straight line replaces it. The two meet at
    // 216/24389, where both give 24/116. For t = 0 the line gives 16/116, which makes l exactly 0.
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 colour difference, with kL = kC = kH = 1.
double Ciede2000(const CieLab& one, const CieLab& two) {
    constexpr double kPi = 3.14159265358979323846;
    const auto degrees = [](double radians) { return radians * 180 / kPi; };
    const auto radians = [](double deg) { return deg * kPi / 180; };
    const double c1 = std::hypot(one.a, one.b), c2 = std::hypot(two.a, two.b);
    const double cMean = (c1 + c2) / 2;
    // Stretches the a axis for dull colours: g is 0.5 when both chromas are 0 and falls towards 0
    // as the mean chroma passes 25.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cMean, 7) / (std::pow(cMean, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * two.a;
    const double cp1 = std::hypot(a1, one.b), cp2 = std::hypot(a2, two.b);
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(one.b, a1), h2 = hue(two.b, a2);
    const double dL = two.l - one.l, dC = cp2 - cp1;
    double dh = 0;
    // A grey has no hue, so the hue difference stays 0 when either chroma is 0.
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double lMean = (one.l + two.l) / 2, cpMean = (cp1 + cp2) / 2;
    // With a grey on one side the sum is already right, as the grey's hue is 0 and the other's
    // remains.
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::abs(h1 - h2) <= 180) {
            hMean = (h1 + h2) / 2;
        } else {
            // The mean must lie on the short arc: 350 and 20 sum to 370 and give 5, while 350 and
            // 4 sum to 354 and give 357.
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                     0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double rC = 2 * std::sqrt(std::pow(cpMean, 7) / (std::pow(cpMean, 7) + std::pow(25.0, 7)));
    const double sL = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sC = 1 + 0.045 * cpMean, sH = 1 + 0.015 * cpMean * t;
    // Couples the chroma and hue differences, with its largest angle at the blue hue of 275.
    const double rT = -std::sin(radians(2 * dTheta)) * rC;
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) + rT * (dC / sC) * (dH / sH));
}

std::uint32_t At15Bits(std::uint32_t rgb) { return pelloran::RgbOfGbaColour(pelloran::GbaColourOfRgb(rgb)); }

// rgb and role run in parallel, one entry per pixel.
struct TestPicture {
    std::vector<std::uint32_t> rgb;
    std::vector<PixelRole> role;
    std::vector<std::uint32_t> subject;  // the pixels that are not background, in order
};

// Shaded sprites of 17 to 64 colours at 15 bits, and a few of hundreds.
const std::vector<TestPicture>& Pictures() {
    static const std::vector<TestPicture> pictures = [] {
        std::vector<TestPicture> out;
        // Twelve of 17 to 64 colours from the first seeds that give so many,
        // then three of smooth shading.
        std::size_t shaded = 0;
        // A rejected picture still uses up its seed, and only accepted ones count towards the 15.
        for (std::uint32_t seed = 1; out.size() < 15; ++seed) {
            // shaded stops at 12, since smooth pictures add nothing to it, so every later picture
            // is smooth and skips the colour limits.
            const bool smooth = shaded == 12;
            const pelloran::ShadedSprite sprite = pelloran::MakeShadedSprite(
                seed, smooth ? 0 : 5 + static_cast<int>(seed % 11), 3 + static_cast<int>(seed % 3));
            TestPicture p;
            p.rgb = sprite.rgb;
            std::vector<bool> seen(0x8000, false);
            std::size_t colours = 0;
            for (const std::uint32_t c : sprite.rgb) {
                const std::uint16_t gba = pelloran::GbaColourOfRgb(c);
                // Compared at 15 bits, so a colour that differs from the background only in the
                // lost bits is background too.
                const bool background = gba == pelloran::GbaColourOfRgb(sprite.background);
                p.role.push_back(background ? PixelRole::Background : PixelRole::Subject);
                if (!background) p.subject.push_back(c);
                // Counts distinct 15-bit values, the background's included: 17 with a background
                // means 16 subject colours, one more than the 15 the fit is given.
                colours += seen[gba] ? 0 : 1;
                seen[gba] = true;
            }
            if (!smooth && (colours < 17 || colours > 64)) continue;
            shaded += smooth ? 0 : 1;
            out.push_back(std::move(p));
        }
        return out;
    }();
    return pictures;
}

// Pairs the pixels by index, so reduced needs at least as many entries as original. Only reduced
// is taken to 15 bits; the original keeps its full depth, so the rounding counts as error.
double SumOfErrors(const std::vector<std::uint32_t>& original, const std::vector<std::uint32_t>& reduced) {
    double sum = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        sum += Ciede2000(CieLabOf(original[i]), CieLabOf(At15Bits(reduced[i])));
    }
    return sum;
}

// ImageMagick's reduction of the subject pixels alone, as one row.
std::vector<std::uint32_t> ImageMagickReduction(const pelloran::testing::TempDir& dir,
                                                const std::vector<std::uint32_t>& subject) {
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t c : subject) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 255});
    }
    const auto png = pelloran::EncodeRgbaPng(static_cast<int>(subject.size()), 1, rgba);
    pelloran::testing::WriteFileBytes(dir / "in.png", std::string(png.begin(), png.end()));
    // The / of the path binds before the +, so each full path is built before it is put in quotes.
    const std::string command = "convert '" + dir / "in.png" + "' +dither -colors 15 '" + dir / "out.png" + "'";
    if (std::system(command.c_str()) != 0) return {};
    const auto image = pelloran::ReadImageFile(dir / "out.png");
    // An empty result stands for failure. The width must equal the pixel count, or the loop below
    // would pair the wrong pixels.
    if (!image || static_cast<std::size_t>(image->width) != subject.size()) return {};
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        out.push_back(image->indexed ? image->palette[image->indices[i]] : image->pixels[i]);
    }
    return out;
}

// Measures the errors once, ahead of the timed loop, so that the PNG work and the outside process
// stay out of the reported time.
void BM_FitColours(benchmark::State& state) {
    const std::vector<TestPicture>& pictures = Pictures();
    double ours = 0, theirs = 0, pixels = 0;
    bool imageMagick = true;
    {
        const pelloran::testing::TempDir dir;
        for (const TestPicture& p : pictures) {
            const pelloran::ColourFit fit = pelloran::FitColours(p.rgb, p.role, 15);
            std::vector<std::uint32_t> reduced;
            for (std::size_t i = 0; i < p.rgb.size(); ++i) {
                // Keeps the subject pixels in picture order, the order in which p.subject was
                // filled.
                if (p.role[i] == PixelRole::Subject) reduced.push_back(pelloran::RgbOfGbaColour(fit.colours[i]));
            }
            ours += SumOfErrors(p.subject, reduced);
            pixels += static_cast<double>(p.subject.size());
            const std::vector<std::uint32_t> other = ImageMagickReduction(dir, p.subject);
            // One failed picture is enough to make this false for good.
            imageMagick = imageMagick && !other.empty();
            if (!other.empty()) theirs += SumOfErrors(p.subject, other);
            state.counters["colours_" + std::to_string(&p - pictures.data())] =
                static_cast<double>(fit.subjectColours + 1);
        }
    }
    // After this call the timed loop below runs no iterations.
    if (!imageMagick) state.SkipWithError("ImageMagick's convert did not run (Debian package imagemagick)");
    for (auto _ : state) {
        for (const TestPicture& p : pictures) {
            benchmark::DoNotOptimize(pelloran::FitColours(p.rgb, p.role, 15));
        }
    }
    // Divides by the pixels of all pictures together, so larger subjects weigh more.
    state.counters["error_ours"] = ours / pixels;
    state.counters["error_imagemagick"] = theirs / pixels;
    state.counters["error_ratio"] = ours / theirs;
    // The rate is pictures times iterations over time, then inverted: 15 pictures in 10 iterations
    // taking 3 s are 50 per second, shown as 0.02.
    state.counters["seconds_per_picture"] =
        benchmark::Counter(static_cast<double>(pictures.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FitColours)->Unit(benchmark::kMillisecond);

}  // namespace
