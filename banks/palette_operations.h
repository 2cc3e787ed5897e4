#pragma once
// Colours edited where the user sees them: palettes written into the ROM as
// one change, as a palette file imported alone would be, the tiles kept.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "banks/picture_operations.h"
#include "banks/pictures/bank_pictures.h"

namespace pelloran {

// The 16 colours (15-bit GBA colours) that picture number of bank ("0" to
// "4") is to show in. For a bank of shared palettes (icons), the palette the
// picture uses, which every picture of that palette shows in.
struct PaletteChange {
    std::string bank;
    std::int32_t number = 0;
    std::array<std::uint16_t, 16> colours{};
};

// Writes the palettes into the ROM of the port's ROM box as one change of
// its history, recorded as description: each where the import of a palette
// file would put it (a bank's own palette in place when it fits, else in
// free space; a shared palette in place, for all its pictures). Nothing at
// all after a refusal's message. True when the ROM holds the colours (changed
// or already so).
bool WritePalettes(PictureOperations& operations, std::span<const PaletteChange> changes,
                   const std::string& description, ImportResult* result = nullptr);

// How many pictures of the bank show in exactly these colours: for a bank of
// shared palettes, the pictures that one palette serves.
std::int32_t PicturesInColours(const BankPictures& bank, const std::array<std::uint16_t, 16>& colours);

}  // namespace pelloran
