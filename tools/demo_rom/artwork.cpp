/*
 * Draws the demo pictures from nothing but a number and packs them, with their palettes, into
 * bytes. The number seeds a Random, whose draws fill a plain description (Creature or Person); the
 * painting code then lays shapes on the layers of a Canvas, which stores colour indices, draws the
 * dark edges and gives the pixels up as a Sprite. Palettes are built apart from the pixels, so the
 * two agree only through the shared index enums and, for people, by replaying the same draws. The
 * public functions at the end send number 0 to the egg, the Unown numbers to letters and the rest
 * to creatures, and picture and palette functions must branch alike. ToTiles, PaletteBytes and
 * FootprintBytes turn the results into packed bytes.
 */
#include "tools/demo_rom/artwork.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace pelloran::demo {
namespace {

// A small generator of our own, so the pictures are the same everywhere.
class Random {
public:
    // The multiplication and the two discarded draws pull neighbouring seeds apart. A state of 0
    // would stay 0 through the shifts in Next for ever, so it is replaced by 1.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u ^ 0x6D2B79F5u) {
        if (state_ == 0) state_ = 1;
        Next();
        Next();
    }
    // A xorshift step: it maps a non-zero state to another non-zero state. Each call moves the
    // state on, so the order and number of draws are part of the result: a draw added or moved
    // changes whatever is drawn after it.
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to n - 1. n must be above 0, as it is the divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    // Keeps the top 24 bits and divides by 2^24, so the result runs from 0 to just below 1.
    double Unit() { return static_cast<double>(Next() >> 8) / 16777216.0; }
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    // Chance(35) holds for the draws 0 to 34 out of 0 to 99, so 0 never holds and 100 always does.
    // It uses up one draw either way.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::uint32_t state_;
};

// --- Colours -------------------------------------------------------------

struct Hsl {
    // Values may stray outside these ranges while colours are being mixed, such as hue + 180;
    // ToGba wraps the hue and clamps the other two.
    double h, s, l;  // degrees, 0-1, 0-1
};

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// fmod keeps the sign of its first argument, so a negative hue needs a full turn added: -35 stays
// -35 and becomes 325.
double WrapHue(double h) {
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360.0 : h;
}

// Turns the colour into 15 bits, red in the lowest five, then green, then blue. White {0, 0, 1}
// has chroma 0 and m = 1, so each channel is 31 and the result is 0x7FFF.
std::uint16_t ToGba(Hsl c) {
    // The hue in sixths of the circle: the whole part picks which channel is strongest, and the
    // fraction sets the middle one.
    const double h = WrapHue(c.h) / 60.0;
    const double s = Clamp01(c.s);
    const double l = Clamp01(c.l);
    const double chroma = (1 - std::fabs(2 * l - 1)) * s;
    const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = chroma; g = x; break;
        case 1: r = x; g = chroma; break;
        case 2: g = chroma; b = x; break;
        case 3: g = x; b = chroma; break;
        case 4: r = x; b = chroma; break;
        default: r = chroma; b = x; break;
    }
    // Lifts the three channels together so that the middle between the strongest and the weakest
    // is the lightness.
    const double m = l - chroma / 2;
    const auto five = [](double v) { return static_cast<std::uint16_t>(std::lround(Clamp01(v) * 31)); };
    return static_cast<std::uint16_t>(five(r + m) | five(g + m) << 5 | five(b + m) << 10);
}

// Moves hue h towards target by at most amount degrees.
double HueToward(double h, double target, double amount) {
    // The wrapped difference is made signed so that the hue takes the shorter way round. From 20
    // towards 240 it is 220, which becomes -140; with amount 14 the hue moves to 6.
    double diff = WrapHue(target - h);
    if (diff > 180) diff -= 360;
    return WrapHue(h + std::clamp(diff, -amount, amount));
}

// Four shades of one colour: shadows lean towards blue, lights towards
// yellow, as painters do.
void PutRamp(Palette& palette, int first, int count, Hsl c) {
    // The light shades go part of the remaining way to white, so they can't pass it. Lightness 0.5
    // gives 0.33, 0.5, 0.69 and 0.86. A count of 3 leaves out the brightest shade, and count must
    // not go above 4.
    const Hsl shades[4] = {
        {HueToward(c.h, 240, 14), std::min(1.0, c.s * 1.05 + 0.05), c.l * 0.66},
        c,
        {HueToward(c.h, 60, 10), c.s * 0.95, c.l + (1 - c.l) * 0.38},
        {HueToward(c.h, 60, 16), c.s * 0.75, c.l + (1 - c.l) * 0.72},
    };
    // A two-shade ramp takes the shadow and the base.
    for (int k = 0; k < count; ++k) palette[static_cast<std::size_t>(first + k)] = ToGba(shades[k]);
}

// Entry 0 of each palette built here; index 0 is what a Canvas holds where nothing was painted.
const Hsl kBackground{160, 0.25, 0.86};
const Hsl kWhite{0, 0, 1};

// --- Drawing -------------------------------------------------------------

// The colour indices a shape is shaded with, from dark to bright.
struct Ramp {
    // These are palette indices, not colours: the same picture takes other colours when another
    // palette is put under it.
    std::uint8_t shadow, base, light, highlight;
    double depth = 1;  // below 1 the surface looks flatter: faces, hair
};
// With the same index in each band, the light makes no difference: for eyes, lines and other marks
// that must not be shaded.
constexpr Ramp Flat(std::uint8_t c) { return {c, c, c, c}; }

// Light from the upper left; (nx, ny) is the surface's slope at the pixel.
std::uint8_t Shade(const Ramp& ramp, double nx, double ny) {
    nx *= ramp.depth;
    ny *= ramp.depth;
    double d2 = nx * nx + ny * ny;
    // A slope longer than 1 has no real nz, so it is shortened to the rim. Polygons need this:
    // near a corner of their box both parts reach 0.85, and 0.85 squared twice is 1.445.
    if (d2 > 1) {
        const double k = 1 / std::sqrt(d2);
        nx *= k;
        ny *= k;
        d2 = 1;
    }
    const double nz = std::sqrt(1 - d2);
    // y grows downwards, so a negative ny faces up. A level spot (0, 0) gives 0.70 and the base
    // shade; (-0.45, -0.55), turned to the light, gives about 1.0 and the highlight; (0.6, 0.6)
    // gives about -0.23 and the shadow.
    const double light = -0.45 * nx - 0.55 * ny + 0.70 * nz;
    if (light > 0.96) return ramp.highlight;
    if (light > 0.74) return ramp.light;
    if (light > 0.22) return ramp.base;
    return ramp.shadow;
}

// The part of the picture a shape may touch, in shape units. Fill tests only pixels in it, so a
// Box smaller than its shape would cut the shape off.
struct Bounds {
    double x0, y0, x1, y1;
};

// The shapes share one form, which Canvas::Fill relies on as a template: Box bounds the work, and
// Inside tells whether a point is covered and sets the slope (nx, ny) for Shade. The slope counts
// only when Inside returns true. The angle is in radians, and the radii must not be 0.
struct Ellipse {
    double cx, cy, rx, ry, angle = 0;
    // The larger radius on both axes holds the ellipse at whatever angle it is turned to, at the
    // price of some pixels tested in vain.
    Bounds Box() const {
        const double r = std::max(rx, ry);
        return {cx - r, cy - r, cx + r, cy + r};
    }
    bool Inside(double x, double y, double& nx, double& ny) const {
        const double c = angle == 0 ? 1 : std::cos(angle), s = angle == 0 ? 0 : std::sin(angle);
        const double dx = x - cx, dy = y - cy;
        // The point is turned into the ellipse's own axes and scaled to a unit circle, where the
        // test is easy.
        const double u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
        if (u * u + v * v > 1) return false;
        // The slope is turned back to picture axes, so that a tilted ellipse is still lit from the
        // upper left.
        nx = u * c - v * s;
        ny = u * s + v * c;
        return true;
    }
};

// An egg: an ellipse taller above its centre than below.
struct Egg {
    double cx, cy, rx, top, bottom;
    Bounds Box() const { return {cx - rx, cy - top, cx + rx, cy + bottom}; }
    bool Inside(double x, double y, double& nx, double& ny) const {
        // The vertical radius depends on the side of the centre. Both halves are rx wide at cy, so
        // they join without a step: the egg {32, 36, 17, 23, 19} runs from y = 13 to 55.
        const double u = (x - cx) / rx, v = (y - cy) / (y < cy ? top : bottom);
        if (u * u + v * v > 1) return false;
        nx = u;
        ny = v;
        return true;
    }
};

struct Point {
    double x, y;
};

// A stroke from a to b whose radius goes from ra to rb, shaded as a tube.
struct Capsule {
    double ax, ay, bx, by, ra, rb;
    Bounds Box() const {
        const double r = std::max(ra, rb);
        return {std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r};
    }
    // Finds the nearest point of the line a-b and compares the distance with the radius there,
    // which makes the ends round. With radii 2.6 and 1.6 the radius halfway along is 2.1.
    bool Inside(double x, double y, double& nx, double& ny) const {
        const double ex = bx - ax, ey = by - ay;
        const double len2 = ex * ex + ey * ey;
        // When both ends coincide there is no direction to project on, and t = 0 makes the shape a
        // disc of radius ra.
        const double t = len2 > 0 ? std::clamp(((x - ax) * ex + (y - ay) * ey) / len2, 0.0, 1.0) : 0.0;
        const double dx = x - (ax + t * ex), dy = y - (ay + t * ey);
        const double r = ra + (rb - ra) * t;
        if (dx * dx + dy * dy > r * r) return false;
        nx = dx / r;
        ny = dy / r;
        return true;
    }
};


// A tube along a path of points, each with its own radius, shaded as one
// piece.
struct Stroke {
    // The two lists run in step: each point needs a radius at the same index.
    std::vector<Point> points;
    std::vector<double> radii;
    Bounds Box() const {
        Bounds b{1e9, 1e9, -1e9, -1e9};
        for (std::size_t k = 0; k < points.size(); ++k) {
            b.x0 = std::min(b.x0, points[k].x - radii[k]);
            b.y0 = std::min(b.y0, points[k].y - radii[k]);
            b.x1 = std::max(b.x1, points[k].x + radii[k]);
            b.y1 = std::max(b.y1, points[k].y + radii[k]);
        }
        return b;
    }
    bool Inside(double x, double y, double& nx, double& ny) const {
        // Where two pieces overlap at a bend, the slope comes from the one whose axis is nearer in
        // proportion to its radius. That lets the shading pass over the joint without a seam.
        double best = 1e9;
        // Written as k + 1 < size because size - 1 would wrap round for an empty list. Fewer than
        // two points cover nothing.
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Capsule piece{points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, radii[k], radii[k + 1]};
            double px = 0, py = 0;
            if (!piece.Inside(x, y, px, py)) continue;
            const double d = px * px + py * py;
            if (d < best) {
                best = d;
                nx = px;
                ny = py;
            }
        }
        // best is still 1e9 when no piece holds the point.
        return best <= 1;
    }
};

// A convex or concave polygon, shaded as if it bulged from its middle.
struct Polygon {
    std::vector<Point> points;
    Bounds Box() const {
        Bounds b{1e9, 1e9, -1e9, -1e9};
        for (const Point& p : points) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
        return b;
    }
    bool Inside(double x, double y, double& nx, double& ny) const {
        bool in = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // Counts the edges crossed on the way to the right of the point; an odd number means
            // inside. Comparing both ends with > counts a shared corner once and skips level
            // edges, so b.y - a.y is never 0 in the division.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        if (!in) return false;
        const Bounds b = Box();
        // The slope comes from the place in the bounding box, not from the edges: 0 in the middle
        // and 0.85 at the box's sides. The floor of 0.5 keeps a very thin polygon from dividing by
        // almost nothing.
        const double hw = std::max(0.5, (b.x1 - b.x0) / 2), hh = std::max(0.5, (b.y1 - b.y0) / 2);
        nx = 0.85 * (x - (b.x0 + b.x1) / 2) / hw;
        ny = 0.85 * (y - (b.y0 + b.y1) / 2) / hh;
        return true;
    }
};

// Mirror images about the picture's middle line (x = 32).
Ellipse Mirror(Ellipse e) {
    // FillBoth picks one of these overloads by the shape's type; a shape without one can't be used
    // there. A reflection also reverses the direction of turning, hence the negated angle.
    e.cx = 64 - e.cx;
    e.angle = -e.angle;
    return e;
}
Capsule Mirror(Capsule c) {
    // Each radius stays with its own end, so a taper is mirrored too.
    c.ax = 64 - c.ax;
    c.bx = 64 - c.bx;
    return c;
}
Polygon Mirror(Polygon p) {
    // This reverses the turning order of the corners, which the crossing count in Polygon::Inside
    // does not depend on.
    for (Point& q : p.points) q.x = 64 - q.x;
    return p;
}

// The palettes built here keep their darkest line colour at this entry, the icon palettes too, so
// Outline and DrawGlyph can write it without knowing which picture they are drawing.
constexpr std::uint8_t kOutline = 1;

// Pixels with the layer each was painted by; shapes on outlined layers get
// a dark edge wherever they meet the background or a shape behind them.
class Canvas {
public:
    explicit Canvas(int height) : Canvas(kSpriteWidth, height, 1) {}
    // A picture width x height pixels on which the shapes, drawn in the
    // units of a 64-wide picture, come out scale times their size: an icon
    // is a creature's front at half its size.
    Canvas(int width, int height, double scale)
        : width_(width),
          height_(height),
          scale_(scale),
          colour_(static_cast<std::size_t>(width * height), 0),
          layer_(colour_.size(), 0),
          outlined_{false} {}

    // Layers are numbered upwards from 1; 0 is the background. Outline takes a higher number as
    // being in front, so the order of these calls matters as much as the order of the Fill calls,
    // which settles who owns a pixel.
    int NewLayer(bool outlined) {
        outlined_.push_back(outlined);
        return static_cast<int>(outlined_.size()) - 1;
    }

    // Paints shape on layer; with clip >= 0 only over pixels of that layer.
    template <class Shape>
    void Fill(int layer, const Ramp& ramp, const Shape& shape, int clip = -1) {
        const Bounds b = shape.Box();
        // The box is scaled to pixels and cut to the canvas. A shape wholly outside leaves an
        // empty range, so shapes may hang over the edge freely.
        const int x0 = std::max(0, static_cast<int>(std::floor(b.x0 * scale_)));
        const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(b.x1 * scale_)));
        const int y0 = std::max(0, static_cast<int>(std::floor(b.y0 * scale_)));
        const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(b.y1 * scale_)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                double nx = 0, ny = 0;
                // Tests the centre of the pixel in shape units: at scale 0.5, pixel 3 asks about
                // 7.0. A pixel is either covered or not, so edges are hard, and a shape that slips
                // between centres leaves no trace.
                if (!shape.Inside((x + 0.5) / scale_, (y + 0.5) / scale_, nx, ny)) continue;
                const std::size_t at = Index(x, y);
                // clip looks at who owns the pixel now, and a painted pixel then changes owner. A
                // second shape clipped to the same layer therefore goes round the first one
                // instead of over it.
                if (clip >= 0 && layer_[at] != clip) continue;
                colour_[at] = Shade(ramp, nx, ny);
                layer_[at] = layer;
            }
        }
    }

    // A shape and its mirror image on the same layer.
    template <class Shape>
    void FillBoth(int layer, const Ramp& ramp, const Shape& shape, int clip = -1) {
        // The mirrored copy comes second, so it wins where the two overlap in the middle.
        Fill(layer, ramp, shape, clip);
        Fill(layer, ramp, Mirror(shape), clip);
    }

    // Single pixels, in the units of the shapes.
    void Set(int x, int y, std::uint8_t colour) {
        // Only the colour changes; the pixel keeps its layer, and a later Outline may still
        // overwrite it. Points outside the canvas are ignored.
        x = Scaled(x);
        y = Scaled(y);
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        colour_[Index(x, y)] = colour;
    }
    // Unlike Set and LayerAt this does not check the range, so the point must lie on the canvas.
    std::uint8_t At(int x, int y) const { return colour_[Index(Scaled(x), Scaled(y))]; }
    int LayerAt(int x, int y) const { return PixelLayer(Scaled(x), Scaled(y)); }

    void Outline() {
        // Must run after the last Fill. It judges by layers, which it does not change, and writes
        // to a copy of the colours, so edges do not spread from pixel to pixel.
        std::vector<std::uint8_t> out = colour_;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const int layer = layer_[Index(x, y)];
                if (layer == 0 || !outlined_[static_cast<std::size_t>(layer)]) continue;
                // Outside the canvas counts as layer 0, so a shape cut off by the picture's border
                // gets an edge there as well.
                const int around[4] = {PixelLayer(x - 1, y), PixelLayer(x + 1, y), PixelLayer(x, y - 1),
                                       PixelLayer(x, y + 1)};
                for (const int other : around) {
                    // Only the shape in front is edged, and within its own pixels: the line is one
                    // pixel wide instead of two and the silhouette doesn't grow.
                    if (other < layer) {
                        out[Index(x, y)] = kOutline;
                        break;
                    }
                }
            }
        }
        colour_ = std::move(out);
    }

    // Moves the pixels out, so the canvas is not to be used afterwards.
    Sprite Take() { return Sprite{height_, std::move(colour_), width_}; }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
    // floor, not a plain cast, so that points just outside stay outside: -1 at scale 0.5 becomes
    // -1, where a cast would give 0. At that scale two units share a pixel: 28 and 29 both become
    // 14.
    int Scaled(int v) const { return scale_ == 1 ? v : static_cast<int>(std::floor(v * scale_)); }
    int PixelLayer(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return layer_[Index(x, y)];
    }

    int width_;
    int height_;
    double scale_;
    // Must stay declared before layer_, because the constructor takes the size of layer_ from it.
    std::vector<std::uint8_t> colour_;
    std::vector<int> layer_;
    // One flag per layer, found by its number. The constructor puts in the first one, false, for
    // the background.
    std::vector<bool> outlined_;
};

// --- Letters -------------------------------------------------------------

// A 5 x 7 pixel font of our own for the Unown entries and the egg.
constexpr std::string_view kGlyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
// Rows stand in the order of kGlyphs, since SmoothGlyph uses a letter's position there as the
// index here.
constexpr const char* kFont[28][7] = {
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
};

// The glyph doubled with smoothed diagonals (each pixel becomes four, and a
// corner between two set neighbours is filled): 10 x 14.
std::vector<std::vector<bool>> SmoothGlyph(char c) {
    const auto index = kGlyphs.find(c);
    // Characters not in kGlyphs, lower-case letters among them, are drawn as the question mark,
    // entry 27.
    const auto& rows = kFont[index == std::string_view::npos ? 27 : index];
    const auto set = [&](int x, int y) { return x >= 0 && y >= 0 && x < 5 && y < 7 && rows[y][x] == '#'; };
    std::vector<std::vector<bool>> big(14, std::vector<bool>(10, false));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool p = set(x, y), a = set(x, y - 1), b = set(x + 1, y), l = set(x - 1, y), d = set(x, y + 1);
            // Each quarter looks at the two neighbours touching its corner (a above, b right, l
            // left, d below) and takes their value if they agree while the opposite ones differ.
            // An empty pixel with ink only above and to the left gets its upper left quarter
            // filled; a set pixel with ink only below and to the right loses it.
            big[2 * y][2 * x] = (l == a && l != d && a != b) ? a : p;
            big[2 * y][2 * x + 1] = (a == b && a != l && b != d) ? b : p;
            big[2 * y + 1][2 * x] = (d == l && d != b && l != a) ? l : p;
            big[2 * y + 1][2 * x + 1] = (b == d && b != a && d != l) ? d : p;
        }
    }
    return big;
}

// Paints the glyph scaled by scale with its top left at (left, top): the
// strokes bevelled with ramp and ringed by a border of width border.
void DrawGlyph(Canvas& canvas, char c, int left, int top, int scale, int border, const Ramp& ramp, bool mirrored) {
    const auto big = SmoothGlyph(c);
    const int w = 10 * scale, h = 14 * scale;
    const auto ink = [&](int x, int y) {
        // This check must come before the division, since -1 / scale rounds to 0 and would read
        // the first column.
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const int gx = mirrored ? 9 - x / scale : x / scale;
        return static_cast<bool>(big[static_cast<std::size_t>(y / scale)][static_cast<std::size_t>(gx)]);
    };
    for (int y = -border; y < h + border; ++y) {
        for (int x = -border; x < w + border; ++x) {
            if (ink(x, y)) {
                // Looking two pixels away makes the bevel two pixels wide. A pixel that is on both
                // a lit and a dark edge keeps the base shade, unless it is an upper left corner,
                // which takes the highlight.
                const bool litEdge = !ink(x - 1, y) || !ink(x, y - 1) || !ink(x - 2, y) || !ink(x, y - 2);
                const bool darkEdge = !ink(x + 1, y) || !ink(x, y + 1) || !ink(x + 2, y) || !ink(x, y + 2);
                const bool corner = !ink(x - 1, y) && !ink(x, y - 1);
                std::uint8_t colour = ramp.base;
                if (corner) colour = ramp.highlight;
                else if (darkEdge && !litEdge) colour = ramp.shadow;
                else if (litEdge && !darkEdge) colour = ramp.light;
                canvas.Set(left + x, top + y, colour);
                continue;
            }
            bool near = false;
            // Searches a small disc round the empty pixel for ink. The + 1 rounds it out: a border
            // of 1 includes the diagonal neighbours (2 <= 2), and a border of 2 includes (1, 2)
            // with 5 but not (2, 2) with 8.
            for (int dy = -border; dy <= border && !near; ++dy)
                for (int dx = -border; dx <= border && !near; ++dx)
                    if (dx * dx + dy * dy <= border * border + 1 && ink(x + dx, y + dy)) near = true;
            if (near) canvas.Set(left + x, top + y, kOutline);
        }
    }
}

// --- Creatures -----------------------------------------------------------

// Colour indices of the creature palettes.
enum : std::uint8_t {
    // The blocks must stay unbroken and run from dark to bright, as PutRamp writes neighbouring
    // entries: four for the body, three for the accent, two for the second colour. The icon table
    // in DrawCreatureIcon is laid out by these numbers too.
    kBodyShadow = 2, kBody = 3, kBodyLight = 4, kBodyShine = 5,
    kAccentShadow = 6, kAccent = 7, kAccentLight = 8,
    kSecondShadow = 9, kSecond = 10,
    kEyeWhite = 11, kPupil = 12, kMouth = 13, kIris = 14, kShine = 15,
};
constexpr Ramp kBodyRamp{kBodyShadow, kBody, kBodyLight, kBodyShine};
// The accent has three shades, so the light one serves as highlight as well; the second colour
// below has two and borrows the shine.
constexpr Ramp kAccentRamp{kAccentShadow, kAccent, kAccentLight, kAccentLight};
constexpr Ramp kSecondRamp{kSecondShadow, kSecond, kSecond, kShine};

// What a creature looks like, without its colours. Lengths are in units of the 64-wide picture, y
// downwards, and body and head are centred on x = 32.
struct Creature {
    int form = 0;  // 0 round body with the face on it, 1 head on a body, 2 floating with wings
    double bodyCy = 40, bodyRx = 16, bodyRy = 14;
    double faceCy = 40, faceRx = 16, faceRy = 14;  // the head, or the body itself
    int ears = 0;  // 0 none, 1 pointed, 2 round, 3 long, 4 horns, 5 antennae
    double earAngle = 0.6, earSize = 8;
    int tail = 0;  // 0 none, 1 curl, 2 bushy, 3 zigzag, 4 leaf
    // 1 for right, -1 for left, as seen from the front.
    double tailSide = 1;
    bool feet = true, arms = false, wings = false, cheeks = false, belly = false, gem = false;
    int eyes = 0;  // 0 beads, 1 big, 2 cross, 3 happy
    double eyeDx = 6, eyeY = 36, eyeSize = 2.5;
    int mouth = 0;  // 0 smile, 1 open, 2 fangs, 3 beak
    int frontMark = 0;  // 0 none, 1 side stripes, 2 spots
    int backMark = 0;   // 0 none, 1 stripes, 2 spots, 3 shell
};

// Front, back and icon each call this with the same number and so show the same creature. The
// draws must keep their order: one more in the middle would change the features drawn after it.
Creature MakeCreature(int number) {
    Random r(static_cast<std::uint32_t>(number) * 7919u + 17u);
    Creature c;
    // The second draw is made only if the first one fails, so 40 % are round, 42 % have a head on
    // a body (70 % of the other 60 %) and 18 % float.
    c.form = r.Below(10) < 4 ? 0 : (r.Below(10) < 7 ? 1 : 2);
    if (c.form == 0) {
        c.bodyRx = r.Between(13, 21);
        c.bodyRy = r.Between(11, 18);
        // Sets the underside of the body at y = 58 whatever its height, level with the feet, which
        // are centred at 58.5.
        c.bodyCy = 58 - c.bodyRy;
        c.faceCy = c.bodyCy - c.bodyRy * 0.2;
        c.faceRx = c.bodyRx;
        c.faceRy = c.bodyRy;
        c.eyeY = c.bodyCy - c.bodyRy * 0.3;
        c.eyeDx = c.bodyRx * r.Between(0.3, 0.42);
    } else {
        c.bodyRx = r.Between(10, 14);
        c.bodyRy = r.Between(8, 12);
        // A walking body ends at y = 57. A floating one ends higher, at 44 plus half its bodyRy,
        // which is 48 to 50.
        c.bodyCy = c.form == 1 ? 57 - c.bodyRy : 44 - c.bodyRy * 0.5;
        c.faceRx = r.Between(10, 14.5);
        c.faceRy = r.Between(9, 12);
        // The head reaches 0.55 of its own half height into the body, so there is no gap between
        // them: 5.5 units for a faceRy of 10.
        c.faceCy = c.bodyCy - c.bodyRy - c.faceRy * 0.45;
        c.eyeY = c.faceCy + c.faceRy * r.Between(-0.15, 0.1);
        c.eyeDx = c.faceRx * r.Between(0.36, 0.48);
    }
    c.eyeSize = r.Between(1.8, c.form == 0 ? 3.6 : 3.2);
    c.ears = r.Below(6);
    c.earAngle = r.Between(0.45, 0.95);
    c.earSize = r.Between(6, 11);
    c.tail = r.Below(5);
    c.tailSide = r.Chance(50) ? 1 : -1;
    c.feet = c.form != 2;
    c.arms = c.form == 1 ? r.Chance(75) : r.Chance(25);
    c.wings = c.form == 2 || r.Chance(10);
    // With wings, a bushy tail is replaced by the curl.
    if (c.wings && c.tail == 2) c.tail = 1;
    c.cheeks = r.Chance(35);
    c.belly = r.Chance(55);
    c.gem = r.Chance(15);
    // Half get beads, 30 % big eyes, and 10 % each the stern and the happy ones.
    c.eyes = r.Below(10) < 5 ? 0 : (r.Below(10) < 6 ? 1 : (r.Chance(50) ? 2 : 3));
    // The second draw can also give 0, so the smile comes to 62.5 % and each other mouth to 12.5
    // %.
    c.mouth = r.Below(10) < 5 ? 0 : r.Below(4);
    c.frontMark = r.Below(10) < 6 ? 0 : 1 + r.Below(2);
    c.backMark = r.Below(4);
    return c;
}

// Works out the left ear only; FillBoth adds the right one. It has to run before body and head are
// painted, as they hide the roots. The inner layer is not outlined, so the inside of an ear gets
// no line round it, and from behind it is left out.
void DrawEars(Canvas& canvas, const Creature& c, bool back) {
    const int layer = canvas.NewLayer(true);
    const int inner = canvas.NewLayer(false);
    // Horns stand more upright than ears at the same drawn angle.
    const double a = c.ears == 4 ? c.earAngle * 0.6 : c.earAngle;
    // Where the left ear meets the head, and the direction it points.
    const double dirX = -std::sin(a), dirY = -std::cos(a);
    // The root lies at 0.88 of the head's radius, a little inside the rim, so that no gap shows
    // once the head covers it.
    const double baseX = 32 + c.faceRx * 0.88 * dirX, baseY = c.faceCy + c.faceRy * 0.88 * dirY;
    const double len = c.earSize;
    switch (c.ears) {
        case 1: {  // pointed
            const double w = 0.32;
            // A point on the head's ellipse at the given angle from straight up, k of the way out
            // to the rim. The two base corners lie 0.32 radians to either side of the ear's
            // direction.
            const auto at = [&](double angle, double k) {
                return Point{32 - c.faceRx * k * std::sin(angle), c.faceCy - c.faceRy * k * std::cos(angle)};
            };
            const Point p0 = at(a - w, 0.8), p1 = at(a + w, 0.8);
            const Point tip{baseX + dirX * len * 1.2, baseY + dirY * len * 1.2};
            canvas.FillBoth(layer, kBodyRamp, Polygon{{p0, tip, p1}});
            if (!back) {
                // Draws a corner in towards the triangle's centre of gravity, which gives a
                // smaller triangle of nearly the same shape for the inside.
                const auto toward = [&](Point p, double k) {
                    const Point m{(p0.x + p1.x + tip.x) / 3, (p0.y + p1.y + tip.y) / 3};
                    return Point{m.x + (p.x - m.x) * k, m.y + (p.y - m.y) * k};
                };
                canvas.FillBoth(inner, kAccentRamp, Polygon{{toward(p0, 0.5), toward(tip, 0.55), toward(p1, 0.5)}}, layer);
            }
            break;
        }
        case 2: {  // round
            const Ellipse ear{baseX, baseY, len * 0.55, len * 0.55};
            canvas.FillBoth(layer, kBodyRamp, ear);
            if (!back) canvas.FillBoth(inner, kAccentRamp, Ellipse{baseX, baseY, len * 0.3, len * 0.3}, layer);
            break;
        }
        case 3: {  // long
            const double cx = baseX + dirX * len * 0.9, cy = baseY + dirY * len * 0.9;
            // Turned by -a, the tall axis lies along (dirX, dirY). The centre is 0.9 of len out
            // and the half length 1.05, so the lower end reaches back past the root.
            canvas.FillBoth(layer, kBodyRamp, Ellipse{cx, cy, len * 0.32, len * 1.05, -a});
            if (!back) canvas.FillBoth(inner, kAccentRamp, Ellipse{cx, cy + 1, len * 0.14, len * 0.75, -a}, layer);
            break;
        }
        case 4: {  // horns
            const double px = -dirY, py = dirX;  // across the horn
            const Point p0{baseX + px * 2.4, baseY + py * 2.4}, p1{baseX - px * 2.4, baseY - py * 2.4};
            // px is positive for the left horn, so the added 1.5 bends the tip towards the middle.
            const Point tip{baseX + dirX * len * 0.9 + px * 1.5, baseY + dirY * len * 0.9};
            canvas.FillBoth(layer, kSecondRamp, Polygon{{p0, tip, p1}});
            break;
        }
        case 5: {  // antennae
            const double tx = baseX + dirX * len * 1.1, ty = baseY + dirY * len * 1.1;
            // The stalk is less than two pixels wide, so it is drawn in the outline colour itself,
            // on the layer without edges.
            canvas.FillBoth(inner, Flat(kOutline), Capsule{baseX, baseY, tx, ty, 0.9, 0.7});
            canvas.FillBoth(layer, kSecondRamp, Ellipse{tx, ty, 2.6, 2.6});
            break;
        }
        default: break;
    }
}

// The side is a parameter of its own because the back view passes the opposite one. The layers are
// made on each call, so the tail lies behind or in front depending on when PaintCreature calls it.
void DrawTail(Canvas& canvas, const Creature& c, double side) {
    const int layer = canvas.NewLayer(true);
    const int tip = canvas.NewLayer(false);
    const double sx = 32 + side * c.bodyRx * 0.7, sy = c.bodyCy + c.bodyRy * 0.25;
    // Turns an outward offset into a picture position for either side, and holds it within 3 to 61
    // so that a tail on a wide body stays in the picture.
    const auto X = [&](double dx) { return std::clamp(sx + side * dx, 3.0, 61.0); };
    switch (c.tail) {
        case 1: {  // curl: a tapering stroke that bends up and back
            // Twelve short pieces approximate the curve while the radius falls from 4.4 to 2.0.
            // Painting them as one Stroke shades them as one tube.
            Stroke stroke{{{sx, sy}}, {4.4}};
            for (int k = 1; k <= 12; ++k) {
                const double t = k / 12.0;
                const double angle = t * 3.6;
                stroke.points.push_back({X(6 + 9 * std::sin(angle * 0.8)), sy - 14 * t + 3 * std::sin(angle)});
                stroke.radii.push_back(4.4 - 2.4 * t);
            }
            canvas.Fill(layer, kBodyRamp, stroke);
            const Point end = stroke.points.back();
            // Wider than the end of the tail but clipped to it, so it colours the full width of
            // the tip without widening it.
            canvas.Fill(tip, kAccentRamp, Ellipse{end.x, end.y, 3.4, 3.4}, layer);
            break;
        }
        case 2: {  // bushy
            const Ellipse e{X(c.bodyRx * 0.35 + 6), sy - 9, 6.5, 12.5, side * 0.4};
            canvas.Fill(layer, kBodyRamp, e);
            canvas.Fill(tip, kAccentRamp, Ellipse{e.cx + side * 2.5, e.cy - 9, 5.5, 5.5}, layer);
            break;
        }
        case 3: {  // zigzag
            const Stroke stroke{{{sx, sy}, {X(9), sy - 3}, {X(5), sy - 9}, {X(14), sy - 15}, {X(10), sy - 21}},
                                {3.2, 2.8, 2.8, 2.8, 3.2}};
            canvas.Fill(layer, kBodyRamp, stroke);
            const Point& a = stroke.points[3];
            const Point& b = stroke.points[4];
            canvas.Fill(tip, kAccentRamp, Capsule{a.x, a.y, b.x, b.y, 3.4, 3.4}, layer);
            break;
        }
        case 4: {  // leaf on a stalk
            const double ex = X(11), ey = sy - 13;
            // The stalk ends inside the leaf, which is painted after it on the same layer, so no
            // line parts the two.
            canvas.Fill(layer, kBodyRamp, Capsule{sx, sy, ex, ey + 3, 2.6, 1.6});
            canvas.Fill(layer, kSecondRamp, Ellipse{ex, ey - 3, 4.5, 7.5, side * 0.5});
            break;
        }
        default: break;
    }
}

void DrawWings(Canvas& canvas, const Creature& c) {
    const int layer = canvas.NewLayer(true);
    const double x = 32 - c.bodyRx - 2, y = c.bodyCy - c.bodyRy * 0.6;
    // Negative angles lean the left wing's top outwards. Both feathers share a layer and get one
    // outline together.
    canvas.FillBoth(layer, kAccentRamp, Ellipse{x, y, 5.5, 12, -0.7});
    canvas.FillBoth(layer, kAccentRamp, Ellipse{x + 2, y + 6, 4, 8, -1.1});
}

void DrawEye(Canvas& canvas, const Creature& c, double ex, bool left) {
    const int layer = canvas.NewLayer(false);
    const double ey = c.eyeY, s = c.eyeSize;
    // Points towards the nose, so irises and brows mirror each other. The shine is always placed
    // to the left, where the light comes from, which is why the eyes are not simply painted with
    // FillBoth.
    const double inward = left ? 1 : -1;
    switch (c.eyes) {
        case 1:  // big, with iris
            // From the largest ellipse to the smallest on one layer: each covers the middle of the
            // one before, so the order can't change.
            canvas.Fill(layer, Flat(kOutline), Ellipse{ex, ey, s + 1, s * 1.25 + 1});
            canvas.Fill(layer, Flat(kEyeWhite), Ellipse{ex, ey, s, s * 1.25});
            canvas.Fill(layer, Flat(kIris), Ellipse{ex + inward * s * 0.25, ey + s * 0.2, s * 0.7, s * 0.9});
            canvas.Fill(layer, Flat(kPupil), Ellipse{ex + inward * s * 0.3, ey + s * 0.3, s * 0.35, s * 0.5});
            canvas.Fill(layer, Flat(kShine), Ellipse{ex - s * 0.35, ey - s * 0.45, 0.9, 0.9});
            break;
        case 2:  // stern, with a brow
            canvas.Fill(layer, Flat(kOutline), Ellipse{ex, ey, s * 0.8, s});
            canvas.Fill(layer, Flat(kShine), Ellipse{ex - s * 0.25, ey - s * 0.4, 0.8, 0.8});
            // The outer end is the higher one, so the brow slopes down towards the nose.
            canvas.Fill(layer, Flat(kOutline),
                        Capsule{ex - inward * s * 1.3, ey - s * 1.9, ex + inward * s * 1.1, ey - s * 1.1, 0.8, 0.8});
            break;
        case 3:  // happy, closed
            canvas.Fill(layer, Flat(kOutline), Capsule{ex - s * 1.1, ey + s * 0.4, ex, ey - s * 0.5, 0.8, 0.8});
            canvas.Fill(layer, Flat(kOutline), Capsule{ex, ey - s * 0.5, ex + s * 1.1, ey + s * 0.4, 0.8, 0.8});
            break;
        default:  // beads
            canvas.Fill(layer, Flat(kOutline), Ellipse{ex, ey, s * 0.75, s});
            canvas.Fill(layer, Flat(kShine), Ellipse{ex - s * 0.25, ey - s * 0.4, 0.8, 0.8});
            break;
    }
}

void DrawFace(Canvas& canvas, const Creature& c) {
    DrawEye(canvas, c, 32 - c.eyeDx, true);
    DrawEye(canvas, c, 32 + c.eyeDx, false);
    const int layer = canvas.NewLayer(false);
    // Puts the mouth under the eyes by their size: eyes at 36 of size 2.5 give 36 + 3.25 + 2.5 =
    // 41.75.
    const double my = c.eyeY + c.eyeSize * 1.3 + 2.5;
    if (c.cheeks) {
        canvas.FillBoth(layer, Flat(kMouth), Ellipse{32 - c.eyeDx - c.eyeSize - 0.5, my - 0.5, 2.4, 1.6});
    }
    switch (c.mouth) {
        case 1:  // open
            canvas.Fill(layer, Flat(kOutline), Ellipse{32, my, 3.5, 3.2}, -1);
            canvas.Fill(layer, Flat(kMouth), Ellipse{32, my + 1.4, 2.2, 1.5});
            // Gives the dark upper half of the ellipse back to the face. Testing layer and colour
            // together leaves cheeks and tongue alone, as these are in kMouth. At half size a
            // pixel is visited more than once, which does no harm. The line drawn afterwards
            // closes the mouth at the top.
            for (int x = 28; x <= 36; ++x)  // the upper half stays face
                for (int y = static_cast<int>(my) - 4; y < static_cast<int>(my); ++y)
                    if (canvas.LayerAt(x, y) == layer && canvas.At(x, y) == kOutline) canvas.Set(x, y, kBody);
            canvas.Fill(layer, Flat(kOutline), Capsule{28.5, my, 35.5, my, 0.6, 0.6});
            break;
        case 3: {  // beak
            // A layer of its own with an edge, so the beak stands out from the face.
            const int beak = canvas.NewLayer(true);
            canvas.Fill(beak, kSecondRamp, Polygon{{{27.5, my - 2}, {36.5, my - 2}, {32, my + 4}}});
            break;
        }
        default:  // smile, with fangs when 2
            canvas.Fill(layer, Flat(kOutline), Capsule{29, my - 0.5, 31, my + 1, 0.6, 0.6});
            canvas.Fill(layer, Flat(kOutline), Capsule{31, my + 1, 32, my, 0.6, 0.6});
            canvas.Fill(layer, Flat(kOutline), Capsule{32, my, 33, my + 1, 0.6, 0.6});
            canvas.Fill(layer, Flat(kOutline), Capsule{33, my + 1, 35, my - 0.5, 0.6, 0.6});
            if (c.mouth == 2) {
                // Set after the line is drawn, since the fangs replace single pixels at or below
                // it.
                canvas.Set(29, static_cast<int>(my) + 1, kEyeWhite);
                canvas.Set(34, static_cast<int>(my) + 1, kEyeWhite);
            }
            break;
    }
    if (c.gem) {
        const int gem = canvas.NewLayer(true);
        const double gy = c.faceCy - c.faceRy * 0.62;
        canvas.Fill(gem, kSecondRamp, Polygon{{{32, gy - 3}, {35, gy}, {32, gy + 3}, {29, gy}}});
    }
}

// The creature's shapes, outlined; the canvas decides their size.
void PaintCreature(Canvas& canvas, const Creature& c, bool back) {
    // Shapes go from the farthest to the nearest, and each makes its layer just as it is reached,
    // so that paint order and layer numbers agree. From the front, tail and wings are farthest
    // away and come first.
    if (!back) {
        DrawTail(canvas, c, c.tailSide);
        if (c.wings) DrawWings(canvas, c);
    }
    DrawEars(canvas, c, back);
    const int feet = canvas.NewLayer(true);
    // From behind, the feet come before the body and are partly hidden by it; in the front view
    // they are painted after it, further down.
    if (c.feet && back) {
        canvas.FillBoth(feet, kBodyRamp, Ellipse{32 - c.bodyRx * 0.45, 58.5, 4.5, 3});
    }
    const int body = canvas.NewLayer(true);
    canvas.Fill(body, kBodyRamp, Ellipse{32, c.bodyCy, c.bodyRx, c.bodyRy});
    // Not outlined and clipped to the body, so markings lie flat on it and end at its rim.
    const int marks = canvas.NewLayer(false);
    if (!back && c.belly) {
        canvas.Fill(marks, kAccentRamp, Ellipse{32, c.bodyCy + c.bodyRy * 0.35, c.bodyRx * 0.62, c.bodyRy * 0.6},
                    body);
    }
    if (!back && c.frontMark == 1) {
        for (int k = 0; k < 3; ++k) {
            const double y = c.bodyCy - c.bodyRy * 0.1 + k * 3.2;
            // Starts one unit outside the body and is clipped, so the stripe reaches the rim.
            // Pixels the belly has taken no longer belong to the body, so stripes stop at the
            // belly.
            canvas.FillBoth(marks, Flat(kBodyShadow), Capsule{32 - c.bodyRx - 1, y, 32 - c.bodyRx * 0.6, y + 1, 1.2, 0.6},
                            body);
        }
    }
    if (!back && c.frontMark == 2) {
        canvas.FillBoth(marks, kSecondRamp, Ellipse{32 - c.bodyRx * 0.7, c.bodyCy + 1, 2, 2}, body);
        canvas.FillBoth(marks, kSecondRamp, Ellipse{32 - c.bodyRx * 0.5, c.bodyCy - c.bodyRy * 0.45, 1.6, 1.6}, body);
    }
    if (back && c.backMark == 1) {
        for (int k = 0; k < 3; ++k) {
            const double y = c.bodyCy - c.bodyRy * 0.55 + k * c.bodyRy * 0.4;
            canvas.Fill(marks, kAccentRamp, Capsule{32 - c.bodyRx * 0.5, y, 32 + c.bodyRx * 0.5, y, 1.6, 1.6}, body);
        }
    }
    if (back && c.backMark == 2) {
        canvas.FillBoth(marks, kSecondRamp, Ellipse{32 - c.bodyRx * 0.45, c.bodyCy - c.bodyRy * 0.2, 2.4, 2.4}, body);
        canvas.FillBoth(marks, kSecondRamp, Ellipse{32 - c.bodyRx * 0.2, c.bodyCy + c.bodyRy * 0.45, 2, 2}, body);
        canvas.Fill(marks, kSecondRamp, Ellipse{32, c.bodyCy - c.bodyRy * 0.55, 2.2, 2.2}, body);
    }
    if (back && c.backMark == 3) {
        const int shell = canvas.NewLayer(true);
        canvas.Fill(shell, kAccentRamp, Ellipse{32, c.bodyCy - 1, c.bodyRx * 0.78, c.bodyRy * 0.78}, body);
        // marks has a lower number than shell, so Outline takes the patch as lying behind and
        // draws a dark ring on the shell round it.
        canvas.Fill(marks, kAccentRamp, Ellipse{32, c.bodyCy - 1, c.bodyRx * 0.4, c.bodyRy * 0.4}, shell);
    }
    if (c.arms) {
        const int arms = canvas.NewLayer(true);
        canvas.FillBoth(arms, kBodyRamp, Ellipse{32 - c.bodyRx * 0.92, c.bodyCy + 1, 3, 5, 0.5});
    }
    if (c.feet && !back) {
        const int front = canvas.NewLayer(true);
        canvas.FillBoth(front, kBodyRamp, Ellipse{32 - c.bodyRx * 0.45, 58.5, 4.5, 3});
    }
    // A round creature has its face on the body, so it gets no head.
    if (c.form != 0) {
        const int head = canvas.NewLayer(true);
        canvas.Fill(head, kBodyRamp, Ellipse{32, c.faceCy, c.faceRx, c.faceRy});
        if (back && c.backMark == 1) {
            const int stripe = canvas.NewLayer(false);
            canvas.Fill(stripe, kAccentRamp, Capsule{32, c.faceCy - c.faceRy, 32, c.faceCy + c.faceRy * 0.3, 1.8, 1.2},
                        head);
        }
    }
    // Needs the body and head beneath it already painted, as eyes and mouth are not clipped to
    // them.
    if (!back) DrawFace(canvas, c);
    if (back) {
        // Seen from behind the tail is in front and on the other side.
        DrawTail(canvas, c, -c.tailSide);
        if (c.wings) DrawWings(canvas, c);
    }
    // Comes last: shapes painted later would have no edge.
    canvas.Outline();
}

Sprite DrawCreature(int number, bool back) {
    Canvas canvas(64);
    PaintCreature(canvas, MakeCreature(number), back);
    return canvas.Take();
}

Palette CreaturePalette(int number, bool shiny) {
    // A seed apart from MakeCreature's, so colours and shape vary independently. The hue must
    // remain the first draw, because IconColoursOf repeats it to find the matching icon colour.
    Random r(static_cast<std::uint32_t>(number) * 104729u + 5u);
    const double hue = r.Between(0, 360);
    const bool dark = r.Chance(12);
    // Braces evaluate their values from left to right, so the draws come in the order written;
    // function arguments would not promise that.
    Hsl body{hue, r.Between(0.45, 0.85), dark ? r.Between(0.3, 0.4) : r.Between(0.5, 0.66)};
    Hsl accent{45, 0.55, 0.82};  // a cream belly
    // The cream belly keeps its colour in the shiny palette; the other two accents turn with the
    // body.
    bool accentFollows = true;
    switch (r.Below(3)) {
        case 0: accentFollows = false; break;
        case 1: accent = {hue + (r.Chance(50) ? 35 : -35), body.s * 0.9, std::min(0.8, body.l + 0.15)}; break;
        default: accent = {hue + 180, 0.6, 0.6}; break;
    }
    Hsl second{hue + 120, 0.7, 0.55};
    switch (r.Below(3)) {
        case 0: second = {48, 0.85, 0.58}; break;
        case 1: second = {355, 0.75, 0.55}; break;
        default: break;
    }
    const Hsl iris{r.Between(0, 360), 0.7, 0.45};
    // The extra draws come after the ordinary ones, so both palettes start from the same colours.
    // A turn of 100 to 260 degrees leaves the hue at least 100 away from the original in either
    // direction. The iris is not turned.
    if (shiny) {
        const double turn = r.Between(100, 260);
        body.h += turn;
        second.h += turn;
        if (accentFollows) accent.h += turn;
        if (r.Chance(25)) body.l = std::min(0.8, body.l + 0.15);
    }
    // Starts with zeros; the lines below then fill the outline and the blocks of the creature
    // enum.
    Palette p{};
    p[0] = ToGba(kBackground);
    p[kOutline] = ToGba({body.h, body.s * 0.7, 0.13});
    PutRamp(p, kBodyShadow, 4, body);
    PutRamp(p, kAccentShadow, 3, accent);
    PutRamp(p, kSecondShadow, 2, second);
    p[kEyeWhite] = ToGba({body.h, 0.2, 0.95});
    p[kPupil] = ToGba({body.h + 200, 0.5, 0.1});
    p[kMouth] = ToGba({350, 0.7, 0.62});
    p[kIris] = ToGba(iris);
    p[kShine] = ToGba(kWhite);
    return p;
}

// --- The egg and the letters ---------------------------------------------

Sprite DrawEgg(bool back) {
    Canvas canvas(64);
    const int shell = canvas.NewLayer(true);
    canvas.Fill(shell, kBodyRamp, Egg{32, 36, 17, 23, 19});
    const int spots = canvas.NewLayer(false);
    const Ellipse dots[] = {{22, 24, 3, 2.5}, {41, 30, 3.5, 3}, {25, 47, 4, 3}, {40, 49, 2.5, 2}, {33, 17, 2.5, 2}};
    // Seen from behind the same spots lie the other way round.
    for (const Ellipse& e : dots) canvas.Fill(spots, kAccentRamp, back ? Mirror(e) : e, shell);
    // Writes colours only, so the shell's layers stay whole for Outline. Glyph and border cover x
    // 26 to 37 and y 25 to 40, inside the shell.
    if (!back) DrawGlyph(canvas, '?', 27, 26, 1, 1, Flat(kPupil), false);
    canvas.Outline();
    return canvas.Take();
}

Palette EggPalette(bool shiny) {
    // The egg uses the creature indices but has no second colour, mouth or iris; those entries
    // stay 0.
    Palette p{};
    p[0] = ToGba(kBackground);
    p[kOutline] = ToGba({30, 0.4, 0.16});
    PutRamp(p, kBodyShadow, 4, {45, 0.55, 0.8});
    PutRamp(p, kAccentShadow, 3, shiny ? Hsl{330, 0.6, 0.62} : Hsl{120, 0.45, 0.5});
    p[kPupil] = ToGba({30, 0.4, 0.25});
    p[kShine] = ToGba(kWhite);
    return p;
}

Sprite DrawLetter(char c, bool back) {
    // No layers and no Outline call here: DrawGlyph writes its own border.
    Canvas canvas(64);
    // 10 x 14 scaled by 4 is 40 x 56, centred, with a 2-pixel border.
    DrawGlyph(canvas, c, 12, 4, 4, 2, kBodyRamp, back);
    return canvas.Take();
}

Palette LetterPalette(bool shiny) {
    Palette p{};
    p[0] = ToGba(kBackground);
    const Hsl ink = shiny ? Hsl{175, 0.6, 0.42} : Hsl{248, 0.5, 0.45};
    p[kOutline] = ToGba({ink.h, 0.5, 0.12});
    // DrawLetter paints with the body ramp and the outline alone, so further entries are left at
    // 0.
    PutRamp(p, kBodyShadow, 4, ink);
    return p;
}

// --- Icons and footprints ------------------------------------------------

// Colour indices of the icon palettes: three hues of three shades each, so
// that an icon keeps its creature's colour in a palette shared with others.
enum : std::uint8_t {
    kIconHues = 2,  // 2-4, 5-7 and 8-10, each shadow, base, light
    kIconPale = 11,
    kIconPaleLight = 12,
    kIconWhite = 13,
    kIconMouth = 14,
    kIconPupil = 15,
};

struct IconScheme {
    double hues[3];
    Hsl outline, pale, white, mouth, pupil;
};
// Warm, cool, and green and pink; each colour tinted its palette's own way so
// that none is in two palettes.
const IconScheme kIconSchemes[kIconPalettes] = {
    {{355, 28, 50}, {15, 0.55, 0.15}, {28, 0.75, 0.84}, {40, 0.6, 0.95}, {345, 0.8, 0.62}, {5, 0.6, 0.08}},
    {{200, 228, 268}, {235, 0.55, 0.17}, {235, 0.45, 0.84}, {210, 0.5, 0.95}, {330, 0.55, 0.7}, {240, 0.6, 0.07}},
    {{120, 160, 320}, {140, 0.55, 0.13}, {55, 0.7, 0.8}, {80, 0.5, 0.94}, {8, 0.75, 0.58}, {150, 0.6, 0.06}},
};

constexpr std::uint8_t IconShade(int hue, int shade) {
    // The remainder lets a caller ask for the next hue without checking: after hue 2 comes 0. Hue
    // 1, shade 2 is 2 + 3 + 2 = 7.
    return static_cast<std::uint8_t>(kIconHues + 3 * (hue % 3) + shade);
}
constexpr Ramp IconRamp(int hue) {
    return {IconShade(hue, 0), IconShade(hue, 1), IconShade(hue, 2), IconShade(hue, 2)};
}

double CircularDistance(double a, double b) {
    // Takes the shorter way round the circle: 350 and 10 differ by 340 one way and 20 the other,
    // so 20.
    const double d = WrapHue(a - b);
    return std::min(d, 360 - d);
}

// The palette and the hue of an icon's body.
struct IconColours {
    // Both count from 0: an entry of kIconSchemes and one of its three hues.
    int palette;
    int hue;
};

IconColours IconColoursOf(int number) {
    if (number == 0) return {2, 0};             // cream with green spots
    if (UnownCharacter(number)) return {1, 1};  // the letters' blue ink
    // The first hue CreaturePalette draws: the body's.
    Random r(static_cast<std::uint32_t>(number) * 104729u + 5u);
    const double body = r.Between(0, 360);
    IconColours best{0, 0};
    for (int p = 0; p < kIconPalettes; ++p) {
        for (int h = 0; h < 3; ++h) {
            const double hue = kIconSchemes[p].hues[h];
            // A hue of 100 is 50 from the best of palette 0 and 100 from that of palette 1, but 20
            // from the 120 in palette 2, so the result is {2, 0}. On a tie the earlier one stays.
            if (CircularDistance(body, hue) < CircularDistance(body, kIconSchemes[best.palette].hues[best.hue])) {
                best = {p, h};
            }
        }
    }
    return best;
}

// The front picture's creature at half its size, its colours those of the
// icon palette: the body in its nearest hue, horns and leaves in the next.
Sprite DrawCreatureIcon(int number, const IconColours& colours) {
    Canvas canvas(32, 32, 0.5);
    PaintCreature(canvas, MakeCreature(number), false);
    Sprite icon = canvas.Take();
    // The next hue of the same palette; IconShade wraps it when the body has the last one.
    const int body = colours.hue, second = colours.hue + 1;
    // Each index of the creature palettes (outline, body, accent, second
    // colour, eye white, pupil, mouth, iris, shine) to its icon colour.
    const std::uint8_t toIcon[16] = {
        0,          kOutline,   IconShade(body, 0),   IconShade(body, 1),   IconShade(body, 2),   IconShade(body, 2),
        kIconPale,  kIconPale,  kIconPaleLight,       IconShade(second, 0), IconShade(second, 1), kIconWhite,
        kIconPupil, kIconMouth, IconShade(second, 1), kIconWhite,
    };
    // Recolouring comes after painting and outlining, so the drawing code needs no icon version.
    // The mask keeps the index within the 16 entries of the table.
    for (std::uint8_t& index : icon.indices) index = toIcon[index & 0xF];
    return icon;
}

Sprite DrawEggIcon() {
    Canvas canvas(32, 32, 0.5);
    const int shell = canvas.NewLayer(true);
    canvas.Fill(shell, Ramp{kIconPale, kIconPaleLight, kIconWhite, kIconWhite}, Egg{32, 36, 17, 23, 19});
    const int spots = canvas.NewLayer(false);
    // Slightly larger than the dots in DrawEgg: at half scale a radius of 3.5 units is 1.75
    // pixels.
    const Ellipse dots[] = {{22, 24, 3.5, 3}, {41, 30, 4, 3.5}, {25, 47, 4.5, 3.5}, {40, 49, 3, 2.5}};
    for (const Ellipse& e : dots) canvas.Fill(spots, IconRamp(0), e, shell);
    canvas.Outline();
    return canvas.Take();
}

Sprite DrawLetterIcon(char c) {
    // Scale 1, because DrawGlyph sets single pixels: at 0.5 its neighbouring pixels would fall on
    // each other.
    Canvas canvas(32, 32, 1);
    // 10 x 14 doubled is 20 x 28, centred, with a 1-pixel border.
    DrawGlyph(canvas, c, 6, 2, 2, 1, IconRamp(1), false);
    return canvas.Take();
}

// --- People --------------------------------------------------------------

enum : std::uint8_t {
    // As with the creatures, each block is unbroken and runs from dark to bright for PutRamp:
    // three shades for skin, hair and top, two for the lower clothes.
    kSkinShadow = 2, kSkin = 3, kSkinLight = 4,
    kHairShadow = 5, kHair = 6, kHairLight = 7,
    kTopShadow = 8, kTop = 9, kTopLight = 10,
    kBottomShadow = 11, kBottom = 12,
    kShoes = 13, kTrim = 14, kPaper = 15,
};
constexpr Ramp kSkinRamp{kSkinShadow, kSkin, kSkinLight, kSkinLight, 0.75};
constexpr Ramp kFaceRamp{kSkinShadow, kSkin, kSkinLight, kSkinLight, 0.5};
constexpr Ramp kHairRamp{kHairShadow, kHair, kHairLight, kHairLight, 0.8};
constexpr Ramp kTopRamp{kTopShadow, kTop, kTopLight, kTopLight};
constexpr Ramp kBottomRamp{kBottomShadow, kBottom, kBottom, kBottom};
// Colours with a single entry borrow a neighbour for their shading: shoes take the outline as
// shadow, and the trim takes the paper white as its light.
constexpr Ramp kShoeRamp{kOutline, kShoes, kShoes, kShoes};
constexpr Ramp kTrimRamp{kTrim, kTrim, kPaper, kPaper};

struct Person {
    int hair = 0;  // 0 short, 1 spiky, 2 long, 3 bun, 4 ponytail, 5 cap
    bool skirt = false, glasses = false, jacket = false;
    double armSpread = 0;
};

// Makes five draws whatever comes out. The palette functions count on this: they call it to bring
// the generator to the place where PersonPalette begins.
Person MakePerson(Random& r) {
    Person p;
    p.hair = r.Below(6);
    p.skirt = r.Chance(30);
    p.glasses = r.Chance(15);
    p.jacket = r.Chance(35);
    p.armSpread = r.Between(0, 2.5);
    return p;
}

// Goes on from where MakePerson left r. With a fresh generator the colours would change.
Palette PersonPalette(Random& r) {
    static const Hsl skins[] = {{28, 0.55, 0.78}, {25, 0.5, 0.68}, {22, 0.45, 0.55}, {20, 0.45, 0.42}, {30, 0.6, 0.72}};
    static const Hsl hairs[] = {{25, 0.35, 0.2}, {28, 0.55, 0.35}, {45, 0.75, 0.6}, {12, 0.7, 0.45}, {220, 0.5, 0.4},
                                {140, 0.4, 0.38}, {0, 0, 0.8}, {320, 0.55, 0.65}, {270, 0.4, 0.4}};
    Palette p{};
    p[0] = ToGba(kBackground);
    p[kOutline] = ToGba({240, 0.3, 0.12});
    // The bounds given to Below are the lengths of the two tables and must change with them.
    PutRamp(p, kSkinShadow, 3, skins[r.Below(5)]);
    PutRamp(p, kHairShadow, 3, hairs[r.Below(9)]);
    const double topHue = r.Between(0, 360);
    PutRamp(p, kTopShadow, 3, {topHue, r.Between(0.45, 0.8), r.Between(0.45, 0.6)});
    PutRamp(p, kBottomShadow, 2, {r.Chance(50) ? 220 : topHue + 150, r.Between(0.2, 0.5), r.Between(0.28, 0.45)});
    p[kShoes] = ToGba({r.Between(0, 360), 0.3, 0.3});
    p[kTrim] = ToGba({topHue + 180, 0.7, 0.55});
    p[kPaper] = ToGba(kWhite);
    return p;
}

Sprite DrawPerson(const Person& person) {
    Canvas canvas(64);
    const int behind = canvas.NewLayer(true);
    // Long hair and ponytail go on the lowest layer, so that head and shoulders cover most of
    // them.
    if (person.hair == 2) canvas.Fill(behind, kHairRamp, Ellipse{32, 22, 11, 14});
    if (person.hair == 4) canvas.Fill(behind, kHairRamp, Capsule{39, 10, 45, 26, 3.5, 2});
    const int legs = canvas.NewLayer(true);
    // With a skirt the bare legs start at 48, just above its hem at 50; trousers start under the
    // top, which ends at 44.
    const double legTop = person.skirt ? 48 : 43;
    const Ramp legRamp = person.skirt ? kSkinRamp : kBottomRamp;
    canvas.FillBoth(legs, legRamp, Capsule{27.5, legTop, 27.5, 57, person.skirt ? 2.2 : 3.3, person.skirt ? 2.0 : 3.0});
    const int shoes = canvas.NewLayer(true);
    canvas.FillBoth(shoes, kShoeRamp, Ellipse{26.5, 59, 4.2, 2.6});
    const int arms = canvas.NewLayer(true);
    const double handX = 18.5 - person.armSpread;
    canvas.FillBoth(arms, kSkinRamp, Ellipse{handX, 44.5, 2.6, 2.6});
    // Painted after the hand, so the sleeve covers the wrist. armSpread moves hand and sleeve end
    // outwards together.
    canvas.FillBoth(arms, kTopRamp, Capsule{22, 29, handX + 0.5, 41.5, 3.4, 2.8});
    const int torso = canvas.NewLayer(true);
    // The skirt comes before the top on the same layer: the top covers the waist, and no line is
    // drawn between them.
    if (person.skirt) canvas.Fill(torso, kBottomRamp, Polygon{{{24, 40}, {40, 40}, {44.5, 50}, {19.5, 50}}});
    canvas.Fill(torso, kTopRamp, Polygon{{{21, 26.5}, {43, 26.5}, {41, 44}, {23, 44}}});
    const int trim = canvas.NewLayer(false);
    if (person.jacket) {
        canvas.Fill(trim, Flat(kPaper), Polygon{{{28.5, 27}, {35.5, 27}, {32, 36}}}, torso);
        canvas.Fill(trim, Flat(kTrim), Capsule{32, 30, 32, 35, 0.8, 1.2}, torso);
    }
    if (!person.skirt) canvas.Fill(trim, Flat(kTrim), Capsule{23, 42.5, 41, 42.5, 1, 1}, torso);
    const int neck = canvas.NewLayer(true);
    canvas.Fill(neck, kSkinRamp, Capsule{32, 23, 32, 27, 2.6, 2.6});
    const int head = canvas.NewLayer(true);
    canvas.Fill(head, kFaceRamp, Ellipse{32, 17, 8.2, 8.6});
    const int hair = canvas.NewLayer(true);
    if (person.hair == 1) {
        for (int k = 0; k < 4; ++k) {
            // Roots at 24, 29.3, 34.6 and 39.9. The changing tip offset, from +1 to -0.8, leans
            // the outer spikes inwards; their lower ends vanish under the hair painted next.
            const double x = 24 + k * 5.3;
            canvas.Fill(hair, kHairRamp, Polygon{{{x - 3.5, 10}, {x + 1 - k * 0.6, 1.5}, {x + 3.5, 10}}});
        }
    }
    if (person.hair == 3) canvas.Fill(hair, kHairRamp, Ellipse{32, 5, 4.2, 3.8});
    canvas.Fill(hair, kHairRamp, Ellipse{32, 12, 9.4, 5.8});
    canvas.FillBoth(hair, kHairRamp, Polygon{{{23, 12}, {27, 12}, {23.8, 20}}});
    canvas.Fill(hair, kHairRamp, Polygon{{{29, 13}, {35, 13}, {31.5, 16}}});
    if (person.hair == 5) {
        // Has the highest number of the outlined layers, so its edge is drawn against hair and
        // head alike.
        const int cap = canvas.NewLayer(true);
        canvas.Fill(cap, kTrimRamp, Ellipse{32, 10, 9.6, 5.6, 0});
        canvas.Fill(cap, kTrimRamp, Capsule{22, 12.5, 42, 12.5, 1.6, 1.6});
    }
    const int face = canvas.NewLayer(false);
    canvas.FillBoth(face, Flat(kOutline), Capsule{28.5, 18.8, 28.5, 20.2, 0.65, 0.65});
    canvas.Fill(face, Flat(kSkinShadow), Capsule{30.8, 23, 33.2, 23, 0.5, 0.5});
    if (person.glasses) {
        // The casts give 28 and 35, so the frames span 25 to 30 and 32 to 37. The pixel at 31
        // closes the gap as the bridge.
        for (const double x : {28.5, 35.5}) {
            for (int y = 17; y <= 21; ++y) {
                for (int xx = static_cast<int>(x) - 3; xx <= static_cast<int>(x) + 2; ++xx) {
                    const bool edge = y == 17 || y == 21 || xx == static_cast<int>(x) - 3 || xx == static_cast<int>(x) + 2;
                    if (edge) canvas.Set(xx, y, kOutline);
                }
            }
        }
        canvas.Set(31, 18, kOutline);
        canvas.Set(32, 18, kOutline);
    }
    canvas.Outline();
    return canvas.Take();
}

// One frame of a person seen from behind; throw goes from 0 (arm down) to
// 3 (ball thrown).
Sprite DrawPersonBack(const Person& person, int frame) {
    Canvas canvas(64);
    struct Arm {
        Point elbow, hand;
        Point ball;
        double ballR;
    };
    // One pose per frame, found by index, so frame must be 0 to 3. In the last one the ball has
    // left the hand and is smaller.
    const Arm arm[4] = {
        {{47, 50}, {50, 60}, {51, 58}, 4.5},
        {{55, 40}, {56, 28}, {56.5, 22}, 5},
        {{50, 32}, {45, 18}, {44.5, 12}, 5},
        {{54, 44}, {59, 52}, {50, 9}, 3.2},
    };
    const Arm& a = arm[frame];
    // Both layers are made first and so have the lowest numbers in each frame. In frames 0 and 3
    // the arm is painted last all the same; its line against the body then falls on the body's
    // pixels, as Outline edges the higher layer.
    const int throwing = canvas.NewLayer(true);
    const int ball = canvas.NewLayer(true);
    const auto drawArm = [&] {
        canvas.Fill(throwing, kTopRamp, Capsule{44, 42, a.elbow.x, a.elbow.y, 5, 4});
        canvas.Fill(throwing, kSkinRamp, Capsule{a.elbow.x, a.elbow.y, a.hand.x, a.hand.y, 3.6, 3.2});
    };
    const auto drawBall = [&] {
        canvas.Fill(ball, Ramp{kShoes, kTrim, kTrim, kPaper}, Ellipse{a.ball.x, a.ball.y, a.ballR, a.ballR});
    };
    // Raised, the arm is behind the head; lowered, it is in front of the body.
    if (frame == 1 || frame == 2) {
        // The arm comes first so that the ball covers the hand.
        drawArm();
        drawBall();
    }
    const int hairBehind = canvas.NewLayer(true);
    const int ears = canvas.NewLayer(true);
    canvas.Fill(ears, kSkinRamp, Ellipse{15.5, 24, 3, 4});
    canvas.Fill(ears, kSkinRamp, Ellipse{40.5, 24, 3, 4});
    const int body = canvas.NewLayer(true);
    canvas.Fill(body, kTopRamp, Polygon{{{11, 40}, {45, 40}, {50, 64}, {6, 64}}});
    canvas.Fill(body, kTopRamp, Capsule{15, 43, 9, 64, 5, 4.5});
    canvas.Fill(body, kSkinRamp, Capsule{28, 30, 28, 38, 4.5, 4.5});
    if (person.jacket) {
        const int collar = canvas.NewLayer(true);
        canvas.Fill(collar, kTrimRamp, Capsule{20, 40.5, 36, 40.5, 2, 2});
    }
    const int head = canvas.NewLayer(true);
    canvas.Fill(head, kHairRamp, Ellipse{28, 22, 12.5, 13.5});
    // Painted after the body but clipped to it, so the hair falls over the back and leaves the
    // head alone.
    if (person.hair == 2) canvas.Fill(hairBehind, kHairRamp, Ellipse{28, 36, 13, 14}, body);
    if (person.hair == 2) canvas.Fill(head, kHairRamp, Polygon{{{16, 24}, {40, 24}, {41, 46}, {15, 46}}});
    if (person.hair == 3) canvas.Fill(head, kHairRamp, Ellipse{28, 7, 6, 5});
    if (person.hair == 4) {
        const int tail = canvas.NewLayer(true);
        canvas.Fill(tail, kHairRamp, Capsule{28, 34, 28, 50, 3.8, 2.4});
        canvas.Fill(tail, kTrimRamp, Ellipse{28, 34.5, 3.2, 2});
    }
    if (person.hair == 1) {
        for (int k = 0; k < 4; ++k) {
            const double x = 18 + k * 6.5;
            canvas.Fill(head, kHairRamp, Polygon{{{x - 4.5, 14}, {x, 3 + (k % 2) * 2.0}, {x + 4.5, 14}}});
        }
    }
    if (person.hair == 5) {
        const int cap = canvas.NewLayer(true);
        canvas.Fill(cap, kTrimRamp, Ellipse{28, 17, 13, 10});
        canvas.Fill(head, kHairRamp, Ellipse{28, 22, 12.5, 13.5}, head);
        canvas.Fill(cap, kTrimRamp, Capsule{19, 23, 37, 23, 2, 2}, cap);
    }
    if (frame == 0 || frame == 3) drawArm();
    if (frame == 0 || frame == 3) drawBall();
    canvas.Outline();
    return canvas.Take();
}

}  // namespace

// Rearranges rows of pixels into 8 x 8 tiles of 32 bytes, two pixels to a byte with the left one
// in the low half. Width and height must be multiples of 8. A 64 x 64 sprite gives 2048 bytes.
std::vector<std::uint8_t> ToTiles(const Sprite& sprite) {
    std::vector<std::uint8_t> tiles(static_cast<std::size_t>(sprite.width / 2 * sprite.height), 0);
    const int tileRow = 4 * sprite.width;  // the bytes of one row of tiles
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; x += 2) {
            // Row of tiles, tile, line in the tile, byte in the line. In a sprite 64 wide, the
            // pixel at x = 10, y = 9 goes to 256 + 32 + 4 + 1 = 293.
            const std::size_t at =
                static_cast<std::size_t>((y / 8) * tileRow + (x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            const std::size_t pixel = static_cast<std::size_t>(y * sprite.width + x);
            tiles[at] = static_cast<std::uint8_t>((sprite.indices[pixel] & 0xF) | (sprite.indices[pixel + 1] & 0xF) << 4);
        }
    }
    return tiles;
}

std::vector<std::uint8_t> PaletteBytes(const Palette& palette) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t colour : palette) {
        // Low byte first; the mask clears the unused top bit. White, 0x7FFF, becomes FF 7F.
        bytes.push_back(static_cast<std::uint8_t>(colour & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(colour >> 8 & 0x7F));
    }
    return bytes;
}

// Returns 0 for numbers that are no letter, so callers can use the result as a condition. 413 is B
// and 437, 24 further, is Z.
char UnownCharacter(int number) {
    if (number == 201) return 'A';
    if (number >= 413 && number <= 437) return static_cast<char>('B' + (number - 413));
    if (number == 438) return '!';
    if (number == 439) return '?';
    return 0;
}

Sprite MonsterFront(int number) {
    if (number == 0) return DrawEgg(false);
    if (const char c = UnownCharacter(number)) return DrawLetter(c, false);
    return DrawCreature(number, false);
}

Sprite MonsterBack(int number) {
    if (number == 0) return DrawEgg(true);
    if (const char c = UnownCharacter(number)) return DrawLetter(c, true);
    return DrawCreature(number, true);
}

// Branches as the picture functions do: the egg, letter and creature palettes each fill only the
// entries their own drawing uses.
Palette MonsterPalette(int number) {
    if (number == 0) return EggPalette(false);
    if (UnownCharacter(number)) return LetterPalette(false);
    return CreaturePalette(number, false);
}

Palette MonsterShinyPalette(int number) {
    if (number == 0) return EggPalette(true);
    if (UnownCharacter(number)) return LetterPalette(true);
    return CreaturePalette(number, true);
}

Sprite MonsterIcon(int number) {
    const IconColours colours = IconColoursOf(number);
    Sprite frame;
    if (number == 0) {
        frame = DrawEggIcon();
    } else if (const char c = UnownCharacter(number)) {
        frame = DrawLetterIcon(c);
    } else {
        frame = DrawCreatureIcon(number, colours);
    }
    // Keeps a copy of the frame, because the second half is read from frame while icon's own
    // vector grows.
    Sprite icon{64, frame.indices, 32};
    // The second frame: the first a row higher, its bottom row background.
    icon.indices.insert(icon.indices.end(), frame.indices.begin() + 32, frame.indices.end());
    // The copy without its top row has 992 pixels, so the total is 2016; this adds the missing 32
    // as background and makes it 2048.
    icon.indices.resize(32 * 64, 0);
    return icon;
}

// Uses the same choice as MonsterIcon, whose indices look right only with this palette.
int IconPaletteNumber(int number) { return IconColoursOf(number).palette; }

Palette IconPalette(int palette) {
    // A number out of range gets the nearest palette.
    const IconScheme& scheme = kIconSchemes[std::clamp(palette, 0, kIconPalettes - 1)];
    Palette p{};
    p[0] = ToGba(kBackground);
    p[kOutline] = ToGba(scheme.outline);
    for (int h = 0; h < 3; ++h) PutRamp(p, IconShade(h, 0), 3, {scheme.hues[h], 0.7, 0.55});
    p[kIconPale] = ToGba(scheme.pale);
    p[kIconPaleLight] = ToGba({scheme.pale.h, scheme.pale.s * 0.9, scheme.pale.l + (1 - scheme.pale.l) * 0.45});
    p[kIconWhite] = ToGba(scheme.white);
    p[kIconMouth] = ToGba(scheme.mouth);
    p[kIconPupil] = ToGba(scheme.pupil);
    return p;
}

Sprite MonsterFootprint(int number) {
    // The picture holds only 0 and 1, which is all FootprintBytes looks at.
    Random r(static_cast<std::uint32_t>(number) * 2017u + 29u);
    Canvas canvas(16, 16, 1);
    const int print = canvas.NewLayer(false);
    const Ramp ink = Flat(1);
    const double padY = r.Between(11.5, 12.5);
    canvas.Fill(print, ink, Ellipse{8, padY, r.Between(2.8, 3.8), r.Between(2.2, 2.8)});
    // The toes on an arc above the pad, apart from it: more of them, smaller.
    const int toes = 3 + r.Below(3);
    // The arc widens with the number of toes, so the gap between neighbours stays at 0.5 to 0.6
    // radians: three toes span 1.0 to 1.2.
    const double spread = r.Between(0.5, 0.6) * (toes - 1), reach = r.Between(6.6, 7.4);
    const double toe = r.Between(1.45, 1.8) - 0.15 * (toes - 3);
    const bool claws = r.Chance(35);
    for (int k = 0; k < toes; ++k) {
        // Runs evenly from minus half the spread to plus half. There are at least three toes, so
        // the divisor is never 0.
        const double a = spread * (static_cast<double>(k) / (toes - 1) - 0.5);
        const double dx = std::sin(a), dy = -std::cos(a);
        const double tx = 8 + reach * dx, ty = padY + reach * 0.85 * dy;
        canvas.Fill(print, ink, Ellipse{tx, ty, toe, toe * 1.25, a});
        if (claws) {
            // Starts near the toe's outer rim and goes 1.7 units further in the same direction.
            canvas.Fill(print, ink,
                        Capsule{tx + dx * toe, ty + dy * toe * 1.2, tx + dx * (toe + 1.7), ty + dy * (toe * 1.2 + 1.7),
                                0.5, 0.4});
        }
    }
    return canvas.Take();
}

// One bit per pixel in four 8 x 8 tiles: upper left, upper right, lower left, lower right. The
// lowest bit is the leftmost pixel, so x = 9, y = 2 sets bit 1 of byte 10. The sprite must be at
// least 16 x 16.
std::array<std::uint8_t, 32> FootprintBytes(const Sprite& print) {
    std::array<std::uint8_t, 32> bytes{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (print.indices[static_cast<std::size_t>(y * print.width + x)] == 0) continue;
            const std::size_t tile = static_cast<std::size_t>((y / 8) * 2 + x / 8);
            bytes[tile * 8 + static_cast<std::size_t>(y % 8)] |= static_cast<std::uint8_t>(1 << (x % 8));
        }
    }
    return bytes;
}

Sprite TrainerFront(int number) {
    Random r(static_cast<std::uint32_t>(number) * 31337u + 3u);
    return DrawPerson(MakePerson(r));
}

Palette TrainerPalette(int number) {
    Random r(static_cast<std::uint32_t>(number) * 31337u + 3u);
    // Called only for its draws; the result is not needed. Seed and call must match TrainerFront,
    // or the colours would no longer be the ones that follow this person's draws.
    MakePerson(r);
    return PersonPalette(r);
}

Sprite TrainerBack(int number, int frames) {
    // Another seed than the front picture's, so the same number shows a different person here.
    // TrainerBackPalette has to use this one.
    Random r(static_cast<std::uint32_t>(number) * 4099u + 11u);
    const Person person = MakePerson(r);
    Sprite all{64 * frames, {}};
    for (int frame = 0; frame < frames; ++frame) {
        // Frames are stacked from top to bottom, and the four poses repeat when more are asked
        // for.
        const Sprite one = DrawPersonBack(person, frame % 4);
        all.indices.insert(all.indices.end(), one.indices.begin(), one.indices.end());
    }
    return all;
}

Palette TrainerBackPalette(int number) {
    Random r(static_cast<std::uint32_t>(number) * 4099u + 11u);
    MakePerson(r);
    return PersonPalette(r);
}

}  // namespace pelloran::demo
