#pragma once
// The pictures of the demo ROM, all drawn here from a number: creatures for
// the Pokemon banks, letters for the Unown entries, people for the trainer
// banks. The same number always gives the same picture.

#include <array>
#include <cstdint>
#include <vector>

namespace pelloran::demo {

inline constexpr int kSpriteWidth = 64;

// 16 GBA colours (5 bits each of red, green, blue); colour 0 is the
// transparent background.
using Palette = std::array<std::uint16_t, 16>;

// Colour indices 0-15, width per row, top row first.
struct Sprite {
    int height = 64;
    std::vector<std::uint8_t> indices;
    int width = kSpriteWidth;  // a multiple of 8
};

// The sprite in the GBA's 8x8 4-bpp tiles (width / 2 * height bytes).
std::vector<std::uint8_t> ToTiles(const Sprite& sprite);
// The palette as the 32 little-endian bytes the ROM stores.
std::vector<std::uint8_t> PaletteBytes(const Palette& palette);

// The character a Pokemon picture number stands for in the Unown entries
// (201 'A', 413-437 'B'-'Z', 438 '!', 439 '?'), or 0 for any other number.
char UnownCharacter(int number);

// Pokemon bank: number 0 is an egg, the Unown entries are their letters,
// every other number its own creature. The back picture is the same one
// seen from behind and uses the same colour indices, so it suits both
// palettes.
Sprite MonsterFront(int number);
Sprite MonsterBack(int number);
Palette MonsterPalette(int number);
Palette MonsterShinyPalette(int number);

// Party icons: 32 x 64, two 32 x 32 frames, the second the first a pixel
// higher, as the icon bobs. Each is the creature of the front picture (the
// egg, the letter) at half its size, in one of three icon palettes shared by
// all icons: number IconPaletteNumber(number), 0 to 2. No colour but the
// background (index 0) is in two icon palettes.
inline constexpr int kIconPalettes = 3;
Sprite MonsterIcon(int number);
int IconPaletteNumber(int number);
Palette IconPalette(int palette);

// Pokedex footprints: 16 x 16, index 1 where the print is and 0 elsewhere;
// a pad and three to five toes, some with claws.
Sprite MonsterFootprint(int number);
// A 16 x 16 picture of indices 0 and 1 as the games keep a footprint: four
// 8x8 tiles of one bit a pixel (top left, top right, bottom left, bottom
// right), a byte per row from the top, bit k the pixel in column k.
std::array<std::uint8_t, 32> FootprintBytes(const Sprite& print);

// Trainers: a person standing, seen from the front.
Sprite TrainerFront(int number);
Palette TrainerPalette(int number);

// Trainer backs: 64 x 256, four 64 x 64 frames of a person seen from behind
// throwing a ball; with five frames (64 x 320), the arm down again at the end.
Sprite TrainerBack(int number, int frames = 4);
Palette TrainerBackPalette(int number);

}  // namespace pelloran::demo
