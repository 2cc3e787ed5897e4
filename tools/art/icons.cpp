// The program's icon: a framed little picture cut into tiles, with a
// magnifier whose lens shows the picture's pixels enlarged. Each size has
// its own pixel-fitted layout, so edges fall on whole pixels.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "art.h"
#include "canvas.h"
#include "files.h"

namespace art {

namespace {

struct Layout {
    int size;
    float x0, y0, x1, y1;  // frame, outside edge
    float frame;           // frame width
    float tile;            // grid spacing inside the frame; 0 for none
    float lensX, lensY, lensRadius, ring;  // centre on a pixel corner, so enlarged pixels fill whole ones
    float handleX, handleY, handleWidth, handleRim;
    bool highlight;
};

constexpr Layout kLayouts[] = {
    {16, 0, 1, 12, 13, 1, 0, 10, 10, 4.6f, 1.2f, 15.2f, 15.2f, 2.6f, 0, false},
    {32, 1, 2, 24, 25, 1, 7, 21, 20, 7.5f, 2, 30.6f, 29.6f, 4.4f, 1, true},
    {48, 2, 3, 36, 37, 2, 10, 32, 31, 11, 3, 45.6f, 44.6f, 6.4f, 1.5f, true},
};

const Colour kInk = Rgb(38, 42, 72);
const Colour kWood = Rgb(206, 124, 54);

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return Length(px - (ax + t * dx), py - (ay + t * dy));
}

// The little picture inside the frame: sky, sun and a hill, with the tile
// grid drawn faintly over it, and a flower of a few pixels under the lens
// (only the lens shows it). It goes on past the frame, where the lens may
// look.
Colour Picture(const Layout& l, float x, float y) {
    const float ix0 = l.x0 + l.frame;
    const float iy0 = l.y0 + l.frame;
    const float ix1 = l.x1 - l.frame;
    const float iy1 = l.y1 - l.frame;
    const float u = (x - ix0) / (ix1 - ix0);
    const float v = (y - iy0) / (iy1 - iy0);
    Colour c = Mix(Rgb(104, 174, 238), Rgb(196, 230, 252), v);
    const float sun = Length(u - 0.3f, v - 0.3f);
    if (sun < 0.17f) {
        c = Mix(Rgb(255, 222, 112), Rgb(255, 188, 56), sun / 0.17f);
    }
    const float hill = 0.62f - 0.16f * std::sin(u * 3.0f + 0.2f);
    if (v > hill) {
        c = Mix(Rgb(132, 206, 96), Rgb(62, 150, 72), std::min(1.0f, (v - hill) / 0.3f));
    }
    // The flower, pixel by pixel round the one at the lens centre.
    const int fx = static_cast<int>(std::floor(x - l.lensX + 0.5f));
    const int fy = static_cast<int>(std::floor(y - l.lensY + 0.5f));
    if (fx == 0 && fy == 0) {
        return Rgb(255, 224, 84);
    }
    if (std::abs(fx) + std::abs(fy) == 1) {
        return Rgb(240, 84, 116);
    }
    if (l.size > 16 && fx == 0 && fy == 2) {
        return Rgb(40, 112, 56);
    }
    if (l.tile > 0) {
        const float gx = std::fmod(x - ix0, l.tile);
        const float gy = std::fmod(y - iy0, l.tile);
        if ((gx < 1 && x - ix0 > 1) || (gy < 1 && y - iy0 > 1)) {
            c = Mix(c, Rgb(255, 255, 255), 0.45f);
        }
    }
    return c;
}

Colour IconColour(const Layout& l, float x, float y) {
    Colour c{0, 0, 0, 0};
    if (x >= l.x0 && x < l.x1 && y >= l.y0 && y < l.y1) {
        const bool inside = x >= l.x0 + l.frame && x < l.x1 - l.frame && y >= l.y0 + l.frame && y < l.y1 - l.frame;
        c = inside ? Picture(l, x, y) : kInk;
    }
    // The handle runs from the ring out to the corner.
    const float along = (l.lensRadius - 0.5f) / std::sqrt(2.0f);
    const float handle = SegmentDistance(x, y, l.lensX + along, l.lensY + along, l.handleX, l.handleY);
    if (handle <= l.handleWidth / 2) {
        c = handle <= l.handleWidth / 2 - l.handleRim && l.handleRim > 0 ? kWood : kInk;
        if (l.handleRim == 0) {
            c = Mix(kInk, kWood, 0.35f);
        }
    }
    const float dx = x - l.lensX;
    const float dy = y - l.lensY;
    const float r = Length(dx, dy);
    if (r <= l.lensRadius) {
        c = kInk;
        const float glass = l.lensRadius - l.ring;
        if (r <= glass) {
            // Twice enlarged, whole pixels of the picture show as blocks.
            const float mx = std::floor(l.lensX + dx / 2 + 0.5f);
            const float my = std::floor(l.lensY + dy / 2 + 0.5f);
            c = Mix(Picture(l, mx, my), Rgb(236, 248, 255), 0.2f);
            if (l.highlight) {
                const float angle = std::atan2(dy, dx);
                if (r > glass * 0.55f && r < glass * 0.8f && angle > -2.6f && angle < -1.75f) {
                    c = Mix(c, Rgb(255, 255, 255), 0.75f);
                }
            }
        }
    }
    return c;
}

// The sixteen colours of the 4-bit pictures, picked by hand so that the
// small flower keeps its pink; black first for the masked pixels.
const std::vector<Rgb8> kSixteen = {
    {0, 0, 0},       {38, 42, 72},    {104, 174, 238}, {150, 202, 245}, {196, 230, 252}, {214, 234, 250},
    {255, 214, 96},  {248, 182, 64},  {132, 206, 96},  {96, 178, 84},   {62, 150, 72},   {170, 220, 160},
    {206, 124, 54},  {240, 84, 116},  {200, 235, 205}, {255, 255, 255},
};

Canvas DrawIcon(const Layout& l) {
    Canvas c(l.size, l.size);
    // At 16 pixels soft edges only blur: one sample per pixel keeps them hard.
    Shade(c, l.size == 16 ? 1 : 8, [&l](float x, float y) { return IconColour(l, x, y); });
    return c;
}

bool Save(const std::string& folder, const char* name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return WriteFile(path, bytes);
}

}  // namespace

bool MakeIcons(const std::string& folder) {
    const Canvas small = DrawIcon(kLayouts[0]);
    const Canvas medium = DrawIcon(kLayouts[1]);
    const Canvas large = DrawIcon(kLayouts[2]);
    bool ok = true;
    ok &= Save(folder, "AAA.ico",
               IconFile({{small, 4, kSixteen},
                         {medium, 4, kSixteen},
                         {large, 4, kSixteen},
                         {small, 8, {}},
                         {medium, 8, {}},
                         {large, 8, {}},
                         {medium, 32, {}},
                         {large, 32, {}}}));
    ok &= Save(folder, "program.ico", IconFile({{medium, 4, kSixteen}}));
    ok &= Save(folder, "pelloran-16.png", PngFile(small));
    ok &= Save(folder, "pelloran-32.png", PngFile(medium));
    ok &= Save(folder, "pelloran-48.png", PngFile(large));
    return ok;
}

}  // namespace art
