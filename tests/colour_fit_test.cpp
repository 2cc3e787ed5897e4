/*
 * Checks the two ways of bringing a picture down to few colours: FitColours picks new 15-bit
 * colours, NearestInPalette keeps to a palette it is given. Both take one role for each pixel, in
 * the same order as the pixels, and only Subject pixels compete for colours. Both also report the
 * largest change of a channel, on the 0 to 255 scale. The first test recomputes that figure from
 * the result, while the others use small inputs whose answers can be worked out by hand.
 */
#include "codec/colour_fit.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/shaded_sprite.h"

namespace pelloran {
namespace {

std::vector<PixelRole> RolesOf(const ShadedSprite& sprite) {
    std::vector<PixelRole> roles;
    for (const std::uint32_t c : sprite.rgb) {
        roles.push_back(GbaColourOfRgb(c) == GbaColourOfRgb(sprite.background) ? PixelRole::Background
                                                                               : PixelRole::Subject);
    }
    return roles;
}

// Relies on colours and roles running in parallel; the set leaves each colour once, so its size is
// the number of palette places used.
std::set<std::uint16_t> SubjectColours(const std::vector<std::uint16_t>& colours, const std::vector<PixelRole>& roles) {
    std::set<std::uint16_t> out;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (roles[i] == PixelRole::Subject) out.insert(colours[i]);
    }
    return out;
}

TEST(ColourFit, ShadedSpritesComeDownToFifteenColoursWithTheBackgroundKept) {
    for (const int steps : {8, 12, 0}) {
        SCOPED_TRACE(steps);
        const ShadedSprite sprite = MakeShadedSprite(7, steps, 4);
        const std::vector<PixelRole> roles = RolesOf(sprite);
        const std::vector<std::uint16_t> reserved = {GbaColourOfRgb(sprite.background)};
        const ColourFit fit = FitColours(sprite.rgb, roles, 15, reserved);
        // Without more than 15 colours to begin with, the limit checked below would prove nothing.
        ASSERT_GT(fit.subjectColours, 15u);
        const std::set<std::uint16_t> used = SubjectColours(fit.colours, roles);
        EXPECT_LE(used.size(), 15u);
        EXPECT_FALSE(used.contains(GbaColourOfRgb(sprite.background)));
        int largest = 0;
        for (std::size_t i = 0; i < roles.size(); ++i) {
            if (roles[i] == PixelRole::Background) {
                EXPECT_EQ(fit.colours[i], GbaColourOfRgb(sprite.rgb[i]));
                // Background pixels stay out of the largest change.
                continue;
            }
            // Measured from the 8-bit source to the colour as shown, so the loss from rounding to
            // five bits counts too.
            const std::uint32_t shown = RgbOfGbaColour(fit.colours[i]);
            for (const int shift : {16, 8, 0}) {
                // The shift binds tighter than the &, giving one channel; the casts to int keep a
                // negative difference from wrapping.
                largest = std::max(largest, std::abs(static_cast<int>(sprite.rgb[i] >> shift & 0xFF) -
                                                     static_cast<int>(shown >> shift & 0xFF)));
            }
        }
        EXPECT_EQ(fit.largestChange, largest);
        // The same pixels give the same colours.
        EXPECT_EQ(FitColours(sprite.rgb, roles, 15, reserved).colours, fit.colours);
    }
}

TEST(ColourFit, ColoursFewEnoughAtFifteenBitsStayAsTheyAre) {
    // Sixteen 8-bit colours that fall onto four at 15 bits, and a hidden
    // pixel whose colour is never looked at.
    std::vector<std::uint32_t> rgb;
    std::vector<PixelRole> roles;
    for (std::uint32_t k = 0; k < 16; ++k) {
        // Red takes 0x00, 0x40, 0x80 and 0xC0; blue runs from 0 to 3 and vanishes at five bits. So
        // k = 5 gives 0x400001, the same 15-bit colour as 0x400000.
        rgb.push_back((k / 4) * 0x400000 + (k % 4));
        roles.push_back(PixelRole::Subject);
    }
    // White would be a fifth colour and break the limit of 4 if hidden pixels were counted.
    rgb.push_back(0xFFFFFF);
    roles.push_back(PixelRole::Hidden);
    const ColourFit fit = FitColours(rgb, roles, 4);
    EXPECT_EQ(fit.subjectColours, 4u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(fit.colours[i], GbaColourOfRgb(rgb[i]));
    // 0xC0 is 24 at five bits, shown as 197.
    EXPECT_EQ(fit.largestChange, 5);
}

TEST(ColourFit, NearestInPaletteTakesTheClosestCandidateNeverIndexZero) {
    const std::vector<std::uint16_t> palette = {0x001F, 0x0000, 0x7FFF, 0x03E0};  // red, black, white, green
    const std::vector<std::uint32_t> rgb = {0xFF0000, 0x101010, 0xE0E0E0, 0x20C020, 0x123456};
    const std::vector<PixelRole> roles = {PixelRole::Subject, PixelRole::Subject, PixelRole::Subject,
                                          PixelRole::Subject, PixelRole::Background};
    const PaletteFit fit = NearestInPalette(rgb, roles, palette);
    // Pure red is the background's colour, but a pixel of the picture never
    // takes index 0: it goes to the nearest of the others, white.
    EXPECT_EQ(fit.indices, (std::vector<std::uint8_t>{2, 1, 2, 3, 0}));
    // From red to white, green and blue each go from 0 to 255. Black would also give 255, so only
    // the index above tells the two apart.
    EXPECT_EQ(fit.largestChange, 255);
}

}  // namespace
}  // namespace pelloran
