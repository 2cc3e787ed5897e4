// The ten theme pictures. Each is stretched over its control, the
// background to about 241 x 434 and the panel backdrops to 220 x 169, 89 or
// 41, so they are soft gradients and large shapes: fine detail would only
// smear. Only the edges of a background show (the 8-pixel margin round the
// side bar and the strip under it), so what matters most lies there. Panel
// backdrops sit behind black labels and white text boxes and stay light,
// except the garnet theme's, whose labels are white.

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <cstdio>
#include <string>

#include "art.h"
#include "canvas.h"
#include "files.h"

namespace art {

namespace {

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx;
    const float dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// A paw print centred on (cx, cy), about 2 * size across, turned by angle.
bool InPaw(float x, float y, float cx, float cy, float size, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float u = ((x - cx) * c + (y - cy) * s) / size;
    const float v = (-(x - cx) * s + (y - cy) * c) / size;
    if (InEllipse(u, v, 0, 0.35f, 0.55f, 0.45f)) {
        return true;
    }
    const float toes[4][2] = {{-0.72f, -0.22f}, {-0.27f, -0.62f}, {0.27f, -0.62f}, {0.72f, -0.22f}};
    for (const auto& t : toes) {
        if (InEllipse(u, v, t[0], t[1], 0.2f, 0.25f)) {
            return true;
        }
    }
    return false;
}

bool Save(const std::string& folder, const char* name, const Indexed& image, int bitCount, bool rle4 = false) {
    const std::string path = folder + "/" + name;
    std::printf("%s: %d x %d, %d-bit%s\n", path.c_str(), image.width, image.height, bitCount,
                rle4 ? ", RLE4" : "");
    if (rle4) {
        int runs = 0;
        int literals = 0;
        EncodeRle4(image, &runs, &literals);
        std::printf("  %d encoded runs, %d absolute runs\n", runs, literals);
    }
    return WriteFile(path, BitmapFile(image, bitCount, rle4));
}

// ---------------------------------------------------------------- Blue Wash

// Watercolour: the pigment density follows a slow noise field, and pools a
// little darker where a wash dried along a contour.
Colour Wash(float x, float y, float size, std::uint32_t seed, Colour thin, Colour thick, float base,
            float spread, float fallOff) {
    const float u = x / size;
    const float v = y / size;
    const float n = Fbm(u * 2.5f + 3.1f, v * 2.5f + 1.7f, 4, seed);
    float d = base + spread * (n - 0.5f) * 2 + fallOff * (0.5f - v);
    const float rim = std::exp(-std::pow((n - 0.56f) / 0.025f, 2.0f));
    d += 0.12f * rim;
    return Mix(thin, thick, Clamp01(d));
}

Canvas BlueWashBackground() {
    Canvas c(64, 64);
    Shade(c, 4, [](float x, float y) {
        return Wash(x, y, 64, 11, Rgb(170, 204, 234), Rgb(46, 96, 164), 0.55f, 0.35f, 0.3f);
    });
    return c;
}

Canvas BlueWashBackdrop() {
    Canvas c(64, 64);
    Shade(c, 4, [](float x, float y) {
        return Wash(x, y, 64, 23, Rgb(242, 247, 252), Rgb(196, 220, 242), 0.35f, 0.35f, 0.2f);
    });
    return c;
}

// ---------------------------------------------------------------- Neko Mania

Canvas NekoBackground() {
    Canvas c(24, 24);
    Shade(c, 4, [](float, float y) { return Mix(Rgb(252, 214, 228), Rgb(214, 204, 244), y / 24); });
    const Colour face = Rgb(255, 248, 242);
    const Colour inner = Rgb(246, 176, 198);
    const Colour ink = Rgb(104, 80, 110);
    // Ears, then the head over their bases.
    Fill(c, [](float x, float y) { return y > 3 && y < 12 && std::abs(x - 6.5f) < (y - 3) * 0.55f; }, face);
    Fill(c, [](float x, float y) { return y > 3 && y < 12 && std::abs(x - 17.5f) < (y - 3) * 0.55f; }, face);
    Fill(c, [](float x, float y) { return y > 5.5f && y < 11 && std::abs(x - 6.6f) < (y - 5.5f) * 0.4f; }, inner);
    Fill(c, [](float x, float y) { return y > 5.5f && y < 11 && std::abs(x - 17.4f) < (y - 5.5f) * 0.4f; }, inner);
    Fill(c, [](float x, float y) { return InEllipse(x, y, 12, 13.5f, 8.0f, 6.5f); }, face);
    Fill(c, [](float x, float y) { return InEllipse(x, y, 8.8f, 12.8f, 1.0f, 1.3f); }, ink);
    Fill(c, [](float x, float y) { return InEllipse(x, y, 15.2f, 12.8f, 1.0f, 1.3f); }, ink);
    Fill(c, [](float x, float y) { return y > 14.6f && y < 16 && std::abs(x - 12) < (16 - y) * 0.8f; }, inner);
    Fill(c, [](float x, float y) { return InEllipse(x, y, 6.8f, 15.6f, 1.4f, 0.8f); }, Rgb(250, 196, 212, 0.7f));
    Fill(c, [](float x, float y) { return InEllipse(x, y, 17.2f, 15.6f, 1.4f, 0.8f); }, Rgb(250, 196, 212, 0.7f));
    // Paw prints along the foot of the picture, where the strip under the side bar shows it.
    const Colour paw = Rgb(238, 164, 196);
    for (int i = 0; i < 4; ++i) {
        const float px = 3.0f + 6.0f * static_cast<float>(i);
        const float py = i % 2 == 0 ? 21.3f : 20.6f;
        Fill(c, [px, py](float x, float y) { return InPaw(x, y, px, py, 1.8f, 0.2f); }, paw);
    }
    return c;
}

Canvas NekoBackdrop() {
    Canvas c(64, 64);
    Shade(c, 4, [](float x, float y) {
        return Mix(Rgb(255, 248, 244), Rgb(250, 238, 246), Clamp01((x + y) / 128));
    });
    const Colour paw = Rgb(248, 224, 234);
    const float paws[][4] = {{12, 14, 7, -0.3f}, {36, 8, 6, 0.25f}, {54, 28, 7, -0.15f},
                             {26, 40, 6.5f, 0.35f}, {10, 56, 6, -0.2f}, {46, 54, 7, 0.1f}};
    for (const auto& p : paws) {
        Fill(c, [&p](float x, float y) { return InPaw(x, y, p[0], p[1], p[2], p[3]); }, paw);
    }
    return c;
}

// ---------------------------------------------------------------- '95 Sucks

// Two colours only: a teal desktop with a grey task bar along the foot (the
// strip under the side bar, where the credits line sits), and panels of
// dialog grey with a checker so faint it reads as texture.
Indexed Desktop() {
    Indexed image;
    image.width = 20;
    image.height = 18;
    image.palette = {{0, 128, 128}, {192, 192, 192}};
    image.indices.assign(20 * 18, 0);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint8_t& p = image.indices[static_cast<std::size_t>(y * 20 + x)];
            p = y >= 15 ? 1 : 0;
        }
    }
    return image;
}

Indexed DialogFace() {
    Indexed image;
    image.width = 20;
    image.height = 18;
    image.palette = {{192, 192, 192}, {200, 200, 200}};
    image.indices.assign(20 * 18, 0);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.indices[static_cast<std::size_t>(y * 20 + x)] = (x + y) % 2 == 0 ? 1 : 0;
        }
    }
    return image;
}

// ---------------------------------------------------------------- Bloody Garnet

// Whether (x, y) lies inside the convex polygon, corners in either turning order.
bool InConvex(float x, float y, std::initializer_list<std::array<float, 2>> corners) {
    const std::array<float, 2>* prev = corners.end() - 1;
    int sign = 0;
    for (const std::array<float, 2>& c : corners) {
        const float cross = ((*prev)[0] - x) * (c[1] - y) - ((*prev)[1] - y) * (c[0] - x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) {
            return false;
        }
        if (s != 0) {
            sign = s;
        }
        prev = &c;
    }
    return true;
}

// A cut stone seen from the side: three crown facets over three pavilion
// facets, each its own flat shade as if lit from the upper left.
std::optional<float> GemLight(float x, float y) {
    constexpr std::array<float, 2> t1{8, 5}, t2{16, 5};
    constexpr std::array<float, 2> g0{3, 10}, g1{9, 10}, g2{15, 10}, g3{21, 10};
    constexpr std::array<float, 2> culet{12, 20.5f};
    if (InConvex(x, y, {t1, g0, g1})) {
        return 0.78f;
    }
    if (InConvex(x, y, {t1, g1, g2, t2})) {
        return 1.0f;
    }
    if (InConvex(x, y, {t2, g2, g3})) {
        return 0.55f;
    }
    if (InConvex(x, y, {g0, g1, culet})) {
        return 0.62f;
    }
    if (InConvex(x, y, {g1, g2, culet})) {
        return 0.8f;
    }
    if (InConvex(x, y, {g2, g3, culet})) {
        return 0.3f;
    }
    return std::nullopt;
}

Canvas GarnetBackground() {
    Canvas c(24, 24);
    Shade(c, 4, [](float x, float y) {
        if (const std::optional<float> light = GemLight(x, y)) {
            return Mix(Rgb(70, 6, 20), Rgb(214, 70, 96), *light);
        }
        // A faint glow behind the stone, falling to near black at the edges.
        const float r = Length(x - 12, y - 12) / 14;
        return Mix(Rgb(92, 12, 30), Rgb(28, 3, 10), Clamp01(r));
    });
    return c;
}

Canvas GarnetBackdrop() {
    Canvas c(64, 64);
    Shade(c, 4, [](float x, float y) {
        // A dark fall with one broad sheen across it, like light in a stone.
        const Colour base = Mix(Rgb(80, 11, 28), Rgb(42, 5, 15), y / 64);
        const float sheen = (x * 0.7f + y - 44) / 16;
        return Mix(base, Rgb(112, 18, 40), 0.45f * std::exp(-sheen * sheen));
    });
    return c;
}

// ---------------------------------------------------------------- Chii

// A soft cloud: a few round puffs whose edges fade out.
float Cloud(float x, float y, float cx, float cy, float scale) {
    const float puffs[][3] = {{0, 0, 1.0f}, {-1.1f, 0.3f, 0.75f}, {1.1f, 0.25f, 0.8f}, {0.45f, -0.45f, 0.7f},
                              {-0.5f, -0.3f, 0.6f}, {2.0f, 0.5f, 0.5f}, {-1.9f, 0.55f, 0.45f}};
    float cover = 0;
    for (const auto& p : puffs) {
        const float d = Length((x - cx) / scale - p[0], ((y - cy) / scale - p[1]) * 1.4f) / p[2];
        cover = std::max(cover, 1 - Smoothstep(0.6f, 1.05f, d));
    }
    // Flat bottoms, as clouds have.
    return cover * (1 - Smoothstep(0.45f, 0.75f, (y - cy) / scale));
}

float HillTop(float x, float base, float amplitude, float phase, float width) {
    return base - amplitude * (0.6f * std::sin(x / width + phase) + 0.4f * std::sin(x / (width * 0.47f) + phase * 2.3f));
}

Colour Hill(float y, float top, Colour crest, Colour foot, float depth) {
    return Mix(crest, foot, Clamp01((y - top) / depth));
}

Colour ChiiScene(float x, float y) {
    // Sky: blue overhead, warming to peach at the horizon.
    const float v = y / 300;
    Colour c = v < 0.62f ? Mix(Rgb(146, 192, 236), Rgb(214, 226, 244), Smoothstep(0, 0.62f, v))
                         : Mix(Rgb(214, 226, 244), Rgb(252, 228, 216), Smoothstep(0.62f, 0.8f, v));
    // A low sun, more glow than disc.
    const float sun = Length(x - 296, y - 118);
    c = Mix(c, Rgb(255, 240, 214), 0.55f * std::exp(-sun * sun / (2 * 60.0f * 60.0f)));
    c = Mix(c, Rgb(255, 248, 228), 1 - Smoothstep(17, 21, sun));
    const float clouds = std::max({Cloud(x, y, 92, 64, 26), Cloud(x, y, 250, 42, 18), Cloud(x, y, 354, 150, 14)});
    c = Mix(c, Rgb(255, 253, 250), 0.9f * clouds);
    // Three rows of hills, paler with distance.
    const float far = HillTop(x, 196, 14, 0.4f, 58);
    if (y > far) {
        c = Hill(y, far, Rgb(188, 214, 222), Rgb(170, 202, 208), 60);
    }
    const float mid = HillTop(x, 226, 18, 2.1f, 72);
    if (y > mid) {
        c = Hill(y, mid, Rgb(178, 224, 168), Rgb(146, 204, 150), 60);
    }
    const float near = HillTop(x, 258, 16, 4.0f, 96);
    if (y > near) {
        c = Hill(y, near, Rgb(150, 212, 132), Rgb(112, 184, 110), 50);
    }
    return c;
}

Canvas ChiiBackground() {
    Canvas c(400, 300);
    Shade(c, 3, ChiiScene);
    return c;
}

Canvas ChiiBackdrop() {
    Canvas c(64, 64);
    Shade(c, 4, [](float x, float y) {
        Colour s = Mix(Rgb(234, 243, 252), Rgb(253, 243, 236), Smoothstep(0, 64, y));
        s = Mix(s, Rgb(255, 255, 255), 0.8f * std::max(Cloud(x, y, 18, 16, 7), Cloud(x, y, 48, 30, 6)));
        const float hill = HillTop(x, 58, 3, 1.0f, 12);
        if (y > hill) {
            s = Mix(s, Rgb(226, 242, 222), 0.9f);
        }
        return s;
    });
    return c;
}

}  // namespace

bool MakeThemes(const std::string& folder) {
    bool ok = true;
    ok &= Save(folder, "10.bmp", Quantise(BlueWashBackground(), 256), 8);
    ok &= Save(folder, "11.bmp", Quantise(BlueWashBackdrop(), 256), 8);
    ok &= Save(folder, "20.bmp", Quantise(NekoBackground(), 256), 8);
    ok &= Save(folder, "21.bmp", Quantise(NekoBackdrop(), 256), 8);
    ok &= Save(folder, "30.bmp", Desktop(), 1);
    ok &= Save(folder, "31.bmp", DialogFace(), 1);
    ok &= Save(folder, "40.bmp", Quantise(GarnetBackground(), 16), 4, true);
    ok &= Save(folder, "41.bmp", Quantise(GarnetBackdrop(), 16, {}, 4), 4, true);
    ok &= Save(folder, "50.bmp", Quantise(ChiiBackground(), 256, {}, 3), 8);
    ok &= Save(folder, "51.bmp", Quantise(ChiiBackdrop(), 256), 8);
    return ok;
}

}  // namespace art
