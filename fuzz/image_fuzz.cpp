// Feeds arbitrary bytes to the image reader, which must refuse them with a
// reason or return a consistent image; and uses them as the pixel rows of
// an exported PNG, which must read back as the same picture.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/image_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::string error;
    const std::optional<pelloran::ImportImage> image = pelloran::DecodeImage(input, &error);
    if (!image) {
        Require(!error.empty());
    } else {
        const std::size_t pixels = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        Require(image->width > 0 && image->height > 0);
        if (image->indexed) {
            Require(image->indices.size() == pixels && image->pixels.empty());
            Require(!image->palette.empty() && image->palette.size() <= 256);
        } else {
            Require(image->pixels.size() == pixels && image->indices.empty() && image->palette.empty() &&
                    (image->alpha.empty() || image->alpha.size() == pixels));
        }
    }

    // Up to 16 rows of the input as bottom-up rows of a 64-pixel picture.
    const std::int16_t rows = static_cast<std::int16_t>(size / 32 > 16 ? 16 : size / 32);
    if (rows > 0) {
        pelloran::BmpPaletteEntries palette{};
        for (std::size_t k = 0; k < palette.size(); ++k) {
            palette[k] = static_cast<std::uint32_t>(k * 0x0F0D0B);
        }
        const std::vector<std::uint8_t> png = pelloran::EncodePng(rows, palette, input);
        const std::optional<pelloran::ImportImage> back = pelloran::DecodeImage(png, &error);
        Require(back.has_value() && back->indexed && back->width == 64 && back->height == rows);
        Require(back->palette == std::vector<std::uint32_t>(palette.begin(), palette.end()));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t b = input[static_cast<std::size_t>((rows - 1 - y) * 32 + x / 2)];
                const std::uint8_t expected = static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F);
                Require(back->indices[static_cast<std::size_t>(y * 64 + x)] == expected);
            }
        }
    }
    return 0;
}
