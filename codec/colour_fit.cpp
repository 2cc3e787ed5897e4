/*
 * Brings the subject pixels of a picture to a small set of 15-bit colours, with closeness measured
 * as squared distance in OKLab. FitColours counts the subject's pixels per 15-bit colour and, when
 * there are too many colours or a reserved one among them, sends the weighted points through a
 * median cut, a refinement in free OKLab and a second one on real 15-bit colours. NearestInPalette
 * takes a finished palette instead and picks an index per subject pixel. Both read one OKLab table
 * of the 15-bit colours, built at its first use, and match per colour, not per pixel.
 */
#include "codec/colour_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace pelloran {

namespace {

struct Lab {
    double l = 0, a = 0, b = 0;
};

// Left squared: comparing distances needs no root, and the error totals are sums of squares.
double Distance2(const Lab& x, const Lab& y) {
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

double LinearOf(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }

double SrgbOf(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The weights in each of the first three rows sum to 1, so a grey gives l = m = s, which the last
// step turns into a and b of about 0; white gives a lightness of about 1.
Lab LabOfLinear(double r, double g, double b) {
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The 8-bit sRGB channels (0 to 255, not rounded) of an OKLab colour.
std::array<double, 3> SrgbOfLab(const Lab& c) {
    const double l = std::pow(c.l + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
    const double m = std::pow(c.l - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
    const double s = std::pow(c.l - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
    const std::array<double, 3> linear{4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                                       -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                                       -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
    std::array<double, 3> out{};
    // A mean of real colours can lie outside what sRGB can show, so the linear channels are held
    // to 0 to 1 before the curve is applied.
    for (std::size_t k = 0; k < 3; ++k) out[k] = 255 * SrgbOf(std::clamp(linear[k], 0.0, 1.0));
    return out;
}

const std::array<double, 256>& LinearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t v = 0; v < t.size(); ++v) t[v] = LinearOf(static_cast<double>(v) / 255);
        return t;
    }();
    return table;
}

// Bits 24 to 31 are ignored. The table spares a call of pow for each channel.
Lab LabOfRgb(std::uint32_t rgb) {
    const auto& linear = LinearTable();
    return LabOfLinear(linear[(rgb >> 16) & 0xFF], linear[(rgb >> 8) & 0xFF], linear[rgb & 0xFF]);
}

// Every 15-bit colour in OKLab, worked out once for the run.
const std::vector<Lab>& GbaLabTable() {
    static const std::vector<Lab> table = [] {
        std::vector<Lab> t(0x8000);
        // Built from the colours as the export shows them, so distances compare what is seen on
        // screen. An index must stay below 0x8000, which is why palette values from a caller are
        // masked before they are looked up.
        for (std::size_t c = 0; c < t.size(); ++c) t[c] = LabOfRgb(RgbOfGbaColour(static_cast<std::uint16_t>(c)));
        return t;
    }();
    return table;
}

// Equal to 8 * v5 plus 7 * v5 / 31 rounded down, which adds 0 to 7. The top five bits of the
// result are therefore v5 again: 12 shows as 98, and 98 >> 3 is 12.
int Shown(int v5) { return v5 * 255 / 31; }

// The largest difference of a channel between an 8-bit colour and a 15-bit
// one as the export shows it.
int ChannelChange(std::uint32_t rgb, std::uint16_t colour) {
    const std::uint32_t shown = RgbOfGbaColour(colour);
    int largest = 0;
    for (const int shift : {16, 8, 0}) {
        // Both channels become int before the subtraction, since an unsigned difference would wrap
        // when the shown value is the larger.
        largest = std::max(
            largest, std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((shown >> shift) & 0xFF)));
    }
    return largest;
}

// A colour of the picture as the fit sees it: where it lies, and how many
// pixels have it.
struct Point {
    std::uint16_t colour = 0;
    Lab lab;
    double weight = 0;
};

// Weighted sums of a group of points, from which its mean and its squared
// error follow.
struct Sums {
    double w = 0, l = 0, a = 0, b = 0, squares = 0;
    void Add(const Point& p) {
        w += p.weight;
        l += p.weight * p.lab.l;
        a += p.weight * p.lab.a;
        b += p.weight * p.lab.b;
        squares += p.weight * (p.lab.l * p.lab.l + p.lab.a * p.lab.a + p.lab.b * p.lab.b);
    }
    Lab Mean() const { return w > 0 ? Lab{l / w, a / w, b / w} : Lab{}; }
    // The weighted squares less the squared sums over the weight. Two points of weight 1 at l 0.2
    // and 0.6 have squares 0.40 and l 0.8, so 0.40 - 0.64 / 2 = 0.08, the same as 2 * 0.2 * 0.2.
    // Rounding can take this just below zero, hence the max.
    double Error() const { return w > 0 ? std::max(0.0, squares - (l * l + a * a + b * b) / w) : 0; }
};

// Median cut, with each cut where it leaves the least squared error: the
// group with the most error is cut across its widest axis, until there are
// count groups. The groups' means are where the refinement starts.
std::vector<Lab> FirstCentres(std::vector<Point> points, std::size_t count) {
    struct Group {
        std::size_t begin, end;
        double error;
    };
    const auto sumsOf = [&](std::size_t begin, std::size_t end) {
        Sums s;
        for (std::size_t i = begin; i < end; ++i) s.Add(points[i]);
        return s;
    };
    std::vector<Group> groups{{0, points.size(), sumsOf(0, points.size()).Error()}};
    while (groups.size() < count) {
        std::size_t worst = groups.size();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // A group of one point cannot be cut. The value groups.size() stands for none found
            // yet, and a tie in error goes to the earlier group.
            if (groups[g].end - groups[g].begin > 1 &&
                (worst == groups.size() || groups[g].error > groups[worst].error)) {
                worst = g;
            }
        }
        if (worst == groups.size()) break;
        Group& group = groups[worst];
        const auto begin = points.begin() + static_cast<std::ptrdiff_t>(group.begin);
        const auto end = points.begin() + static_cast<std::ptrdiff_t>(group.end);
        // The axis along which the group spreads most.
        const Lab mean = sumsOf(group.begin, group.end).Mean();
        std::array<double, 3> spread{};
        for (auto p = begin; p != end; ++p) {
            spread[0] += p->weight * (p->lab.l - mean.l) * (p->lab.l - mean.l);
            spread[1] += p->weight * (p->lab.a - mean.a) * (p->lab.a - mean.a);
            spread[2] += p->weight * (p->lab.b - mean.b) * (p->lab.b - mean.b);
        }
        const auto axis = static_cast<std::size_t>(std::max_element(spread.begin(), spread.end()) - spread.begin());
        const auto along = [axis](const Point& p) { return axis == 0 ? p.lab.l : axis == 1 ? p.lab.a : p.lab.b; };
        // Equal positions are ordered by colour, because std::sort promises no order for equals
        // and the cut, and so the palette, would otherwise depend on the library.
        std::sort(begin, end, [&](const Point& x, const Point& y) {
            return along(x) != along(y) ? along(x) < along(y) : x.colour < y.colour;
        });
        // The cut that leaves the least error in the two halves.
        const std::size_t n = group.end - group.begin;
        // Running sums, where before[i] covers the first i points. Each possible cut is then
        // judged in constant time, the right half being the whole less the left.
        std::vector<Sums> before(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            before[i + 1] = before[i];
            before[i + 1].Add(points[group.begin + i]);
        }
        const Sums& all = before[n];
        std::size_t cut = 1;
        double best = -1;
        // Starts at 1 and ends at n - 1, so neither half is empty. For equal weights at 0.1, 0.2,
        // 0.8 and 0.9, cutting after one or three points leaves an error of about 0.287, after two
        // only 0.01, so cut becomes 2.
        for (std::size_t i = 1; i < n; ++i) {
            const Sums& left = before[i];
            const Sums right{all.w - left.w, all.l - left.l, all.a - left.a, all.b - left.b,
                             all.squares - left.squares};
            const double error = left.Error() + right.Error();
            if (best < 0 || error < best) {
                best = error;
                cut = i;
            }
        }
        // Worked out while group.end still marks the old end. The push_back must come last: it may
        // move the vector's storage, after which the reference group no longer holds.
        const Group second{group.begin + cut, group.end, sumsOf(group.begin + cut, group.end).Error()};
        group.end = group.begin + cut;
        group.error = sumsOf(group.begin, group.end).Error();
        groups.push_back(second);
    }
    std::vector<Lab> centres;
    for (const Group& g : groups) centres.push_back(sumsOf(g.begin, g.end).Mean());
    return centres;
}

// Serves both free OKLab centres and 15-bit palettes, with labOf giving the position of either.
// The lowest index wins a tie. An empty list would also give 0, so callers pass at least one
// centre.
template <typename Centre>
std::size_t Nearest(const Lab& lab, const std::vector<Centre>& centres, const auto& labOf) {
    std::size_t nearest = 0;
    double best = -1;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        const double d = Distance2(lab, labOf(centres[k]));
        if (best < 0 || d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

// The 15-bit colour nearest to an OKLab colour, of the eight around it, and
// never the reserved one.
std::uint16_t GbaColourNear(const Lab& lab, std::span<const std::uint16_t> reserved) {
    const std::vector<Lab>& table = GbaLabTable();
    const std::array<double, 3> srgb = SrgbOfLab(lab);
    std::array<int, 3> low{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Held to 30 so that the upper neighbour is at most 31. Both neighbours are needed because
        // shown values are rounded down: 12 shows as 98, and 98 * 31 / 255 is 11.9, so low is 11
        // and the exact colour is the upper corner.
        low[k] = std::clamp(static_cast<int>(srgb[k] * 31 / 255), 0, 30);
    }
    std::optional<std::uint16_t> nearest;
    double best = 0;
    // The three bits of corner choose the lower or upper neighbour for red, green and blue. The
    // eight colours all differ, so fewer than eight reserved ones always leave one to return.
    for (int corner = 0; corner < 8; ++corner) {
        const auto colour = static_cast<std::uint16_t>((low[0] + (corner & 1)) | (low[1] + (corner >> 1 & 1)) << 5 |
                                                       (low[2] + (corner >> 2 & 1)) << 10);
        if (std::find(reserved.begin(), reserved.end(), colour) != reserved.end()) continue;
        const double d = Distance2(lab, table[colour]);
        if (!nearest || d < best) {
            best = d;
            nearest = colour;
        }
    }
    return *nearest;
}

// Lloyd's refinement of the centres over the points, until nothing moves.
void Refine(const std::vector<Point>& points, std::vector<Lab>& centres) {
    // Starts with an index that no centre has, so the first round always counts as moved and the
    // means are taken at least once.
    std::vector<std::size_t> owner(points.size(), centres.size());
    const auto self = [](const Lab& c) -> const Lab& { return c; };
    for (int round = 0; round < 64; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::size_t k = Nearest(points[i].lab, centres, self);
            moved = moved || k != owner[i];
            owner[i] = k;
        }
        if (!moved) break;
        std::vector<Sums> sums(centres.size());
        for (std::size_t i = 0; i < points.size(); ++i) sums[owner[i]].Add(points[i]);
        for (std::size_t k = 0; k < centres.size(); ++k) {
            // A centre that serves no point has no mean and stays where it is; the empty Mean
            // would put it at black.
            if (sums[k].w > 0) centres[k] = sums[k].Mean();
        }
    }
}

// The palette that the continuous centres give at 15 bits, refined again
// with the colours held to 15 bits, and any place left by two centres
// falling on one colour given to the point worst served.
std::vector<std::uint16_t> GbaPalette(const std::vector<Point>& points, const std::vector<Lab>& centres,
                                      std::size_t limit, std::span<const std::uint16_t> reserved) {
    const std::vector<Lab>& table = GbaLabTable();
    const auto labOf = [&](std::uint16_t c) -> const Lab& { return table[c]; };
    std::vector<std::uint16_t> palette;
    for (const Lab& c : centres) {
        const std::uint16_t colour = GbaColourNear(c, reserved);
        if (std::find(palette.begin(), palette.end(), colour) == palette.end()) palette.push_back(colour);
    }
    // Gives each point to its nearest colour in p and sums the weighted squared distances. It also
    // fills owner when asked, and owner must match the palette wherever the two are used together.
    const auto totalError = [&](const std::vector<std::uint16_t>& p, std::vector<std::size_t>* owner) {
        double error = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::size_t k = Nearest(points[i].lab, p, labOf);
            if (owner != nullptr) (*owner)[i] = k;
            error += points[i].weight * Distance2(points[i].lab, table[p[k]]);
        }
        return error;
    };
    std::vector<std::size_t> owner(points.size());
    double error = totalError(palette, &owner);
    for (int round = 0; round < 16; ++round) {
        // Places left free go to the point that is furthest from its colour.
        while (palette.size() < limit) {
            std::optional<std::size_t> worst;
            double worstError = 0;
            for (std::size_t i = 0; i < points.size(); ++i) {
                // Reserved colours must not enter the palette, and a colour already in it would
                // use up a place for nothing.
                if (std::find(reserved.begin(), reserved.end(), points[i].colour) != reserved.end() ||
                    std::find(palette.begin(), palette.end(), points[i].colour) != palette.end()) {
                    continue;
                }
                const double e = points[i].weight * Distance2(points[i].lab, table[palette[owner[i]]]);
                if (!worst || e > worstError) {
                    worstError = e;
                    worst = i;
                }
            }
            if (!worst) break;
            palette.push_back(points[*worst].colour);
            // The new colour can take over points from the others, so owners and error are worked
            // out anew before the next place is filled.
            error = totalError(palette, &owner);
        }
        // Each colour moved to the mean of the points it serves, at 15 bits.
        std::vector<Sums> sums(palette.size());
        for (std::size_t i = 0; i < points.size(); ++i) sums[owner[i]].Add(points[i]);
        std::vector<std::uint16_t> next;
        for (std::size_t k = 0; k < palette.size(); ++k) {
            // A colour that serves no point keeps its value, since there is no mean to move to.
            const std::uint16_t colour = sums[k].w > 0 ? GbaColourNear(sums[k].Mean(), reserved) : palette[k];
            if (std::find(next.begin(), next.end(), colour) == next.end()) next.push_back(colour);
        }
        std::vector<std::size_t> nextOwner(points.size());
        const double nextError = totalError(next, &nextOwner);
        if (nextError >= error && next.size() >= palette.size()) break;
        // A round is kept only if it lowers the total error; otherwise the palette before it is
        // returned. A kept palette may be shorter, when two means fell on one colour, and the next
        // round then fills the free places again.
        if (nextError < error) {
            palette = std::move(next);
            owner = std::move(nextOwner);
            error = nextError;
        } else {
            break;
        }
    }
    return palette;
}

}  // namespace

// Red moves from the lowest bits to the highest byte, and bit 15 is ignored: 0x021F has red 31,
// green 16 and blue 0, and gives 0x00FF8300.
std::uint32_t RgbOfGbaColour(std::uint16_t colour) {
    return static_cast<std::uint32_t>(Shown(colour & 0x1F)) << 16 |
           static_cast<std::uint32_t>(Shown(colour >> 5 & 0x1F)) << 8 |
           static_cast<std::uint32_t>(Shown(colour >> 10 & 0x1F));
}

std::uint16_t GbaColourOfRgb(std::uint32_t rgb) {
    return static_cast<std::uint16_t>(((rgb >> 19) & 0x1F) | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F) << 10);
}

// Starts from the full 8-bit channels, without going through 15 bits.
Oklab OklabOf(std::uint32_t rgb) {
    const Lab lab = LabOfRgb(rgb);
    return {static_cast<float>(lab.l), static_cast<float>(lab.a), static_cast<float>(lab.b)};
}

ColourFit FitColours(std::span<const std::uint32_t> rgb, std::span<const PixelRole> role, std::size_t limit,
                     std::span<const std::uint16_t> reserved) {
    ColourFit fit;
    fit.colours.resize(rgb.size());
    std::vector<double> weight(0x8000, 0);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        fit.colours[i] = GbaColourOfRgb(rgb[i]);
        // Counts only the subject, so the background and hidden pixels neither pull on the palette
        // nor take places in it. role must be as long as rgb.
        if (role[i] == PixelRole::Subject) weight[fit.colours[i]] += 1;
    }
    const std::vector<Lab>& table = GbaLabTable();
    std::vector<Point> points;
    // Walks the colours in rising order, so the points, and with them the fit, do not depend on
    // where the pixels lie in the picture.
    for (std::size_t c = 0; c < weight.size(); ++c) {
        if (weight[c] > 0) points.push_back({static_cast<std::uint16_t>(c), table[c], weight[c]});
    }
    fit.subjectColours = points.size();
    const bool reservedUsed = std::any_of(points.begin(), points.end(), [&](const Point& p) {
        return std::find(reserved.begin(), reserved.end(), p.colour) != reserved.end();
    });
    // A reserved colour in the subject forces the fit even when the colours are few enough, since
    // that colour has to be replaced. Either condition means there is at least one point, which
    // the steps below rely on.
    if (points.size() > limit || reservedUsed) {
        std::vector<Lab> centres = FirstCentres(points, limit);
        Refine(points, centres);
        const std::vector<std::uint16_t> palette = GbaPalette(points, centres, limit, reserved);
        const auto labOf = [&](std::uint16_t c) -> const Lab& { return table[c]; };
        // Filled only for colours the subject has, which are the only ones looked up below.
        std::vector<std::uint16_t> to(0x8000, 0);
        for (const Point& p : points) to[p.colour] = palette[Nearest(p.lab, palette, labOf)];
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            if (role[i] == PixelRole::Subject) fit.colours[i] = to[fit.colours[i]];
        }
    }
    // Measured against the 8-bit input, so it can be above 0 without any fit: going to 15 bits
    // alone changes a channel by up to 7, as when 7 is shown as 0.
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        if (role[i] == PixelRole::Subject)
            fit.largestChange = std::max(fit.largestChange, ChannelChange(rgb[i], fit.colours[i]));
    }
    return fit;
}

PaletteFit NearestInPalette(std::span<const std::uint32_t> rgb, std::span<const PixelRole> role,
                            std::span<const std::uint16_t> palette, std::size_t firstIndex) {
    PaletteFit fit;
    fit.indices.assign(rgb.size(), 0);
    // With no candidates, every index stays 0 and the error 0.
    if (firstIndex >= palette.size()) return fit;
    const std::vector<Lab>& table = GbaLabTable();
    // Each colour once: a picture has few of them.
    std::vector<std::int16_t> chosen(0x8000, -1);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        if (role[i] != PixelRole::Subject) continue;
        const std::uint16_t colour = GbaColourOfRgb(rgb[i]);
        // -1 marks a colour not matched yet; later pixels of the same colour reuse the index found
        // for the first.
        if (chosen[colour] < 0) {
            std::size_t nearest = firstIndex;
            for (std::size_t k = firstIndex + 1; k < palette.size(); ++k) {
                // The mask drops bit 15, which would otherwise index past the table. The strict
                // comparison keeps the lowest index on a tie.
                if (Distance2(table[colour], table[palette[k] & 0x7FFF]) <
                    Distance2(table[colour], table[palette[nearest] & 0x7FFF])) {
                    nearest = k;
                }
            }
            chosen[colour] = static_cast<std::int16_t>(nearest);
        }
        const auto k = static_cast<std::size_t>(chosen[colour]);
        fit.indices[i] = static_cast<std::uint8_t>(k);
        // Added for each pixel, so common colours weigh more. The distance starts from the pixel's
        // 15-bit colour, while largestChange starts from its 8-bit one.
        fit.error += Distance2(table[colour], table[palette[k] & 0x7FFF]);
        fit.largestChange = std::max(fit.largestChange, ChannelChange(rgb[i], palette[k] & 0x7FFF));
    }
    return fit;
}

}  // namespace pelloran
