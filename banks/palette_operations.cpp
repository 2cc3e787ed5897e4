/*
 * Changes palettes through the picture import and counts the pictures drawn in a given palette.
 * Each palette change becomes a picture change whose function ignores the palette it is handed and
 * answers with the new colours, so all of them go into one ImportChanges call.
 */
#include "banks/palette_operations.h"

#include <algorithm>
#include <vector>

namespace pelloran {

bool WritePalettes(PictureOperations& operations, std::span<const PaletteChange> changes,
                   const std::string& description, ImportResult* result) {
    std::vector<PictureChange> pictures;
    for (const PaletteChange& change : changes) {
        // As a palette file alone: these colours, the tiles as they are.
        pictures.push_back({change.bank, change.number, "",
                            [colours = change.colours](const std::array<std::uint16_t, 16>&, int,
                                                       std::string&) -> std::optional<MatchedImage> {
                                return MatchedImage{{}, colours, true, true};
                            }});
    }
    return operations.ImportChanges(pictures, description, result);
}

// Colours are compared after GbaColourOf, in the 16-bit form of the argument. All 16 must agree in
// order, and pictures not drawn are not counted.
std::int32_t PicturesInColours(const BankPictures& bank, const std::array<std::uint16_t, 16>& colours) {
    return static_cast<std::int32_t>(
        std::count_if(bank.pictures.begin(), bank.pictures.end(), [&](const BankPicture& p) {
            if (!p.drawn) return false;
            for (std::size_t k = 0; k < 16; ++k) {
                if (GbaColourOf(p.palette[k]) != colours[k]) return false;
            }
            return true;
        }));
}

}  // namespace pelloran
