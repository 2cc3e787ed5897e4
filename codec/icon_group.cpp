/*
 * Decodes the bytes of an icon file into ARGB pictures. DecodeIconGroup walks the directory,
 * checks that each entry's range lies inside the file and hands that range to DecodeDib, unless
 * IsPng recognises it. DecodeDib works out where the colour table, colour rows and mask rows lie
 * before it reads them, then fills the colours and settles transparency last, since that can
 * depend on every pixel.
 */
#include "codec/icon_group.h"

#include "common/little_endian.h"

namespace pelloran {

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int64_t kMaxSide = 256;  // the largest an icon directory can describe

bool IsPng(std::span<const std::uint8_t> image) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() < sizeof kSignature) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof kSignature; ++i) {
        if (image[i] != kSignature[i]) {
            return false;
        }
    }
    return true;
}

// Rows are padded to 4 bytes: a mask row of 48 pixels has 48 bits and takes 8 bytes.
std::size_t Stride(std::int64_t width, std::int64_t bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

// One picture: a bitmap info header, its colour table, the colour rows and
// the mask rows, both bottom-up, the picture's height being half the header's.
std::optional<IconImage> DecodeDib(std::span<const std::uint8_t> dib) {
    if (dib.size() < kInfoHeaderSize) {
        return std::nullopt;
    }
    const std::uint32_t headerSize = Get32(dib, 0);
    // Going through a signed 32-bit value lets a negative width or height show as negative and
    // fail the range checks below.
    const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(Get32(dib, 4)));
    const auto doubledHeight = static_cast<std::int64_t>(static_cast<std::int32_t>(Get32(dib, 8)));
    const std::uint32_t bitCount = Get16(dib, 14);
    const std::uint32_t compression = Get32(dib, 16);
    const std::uint32_t coloursUsed = Get32(dib, 32);
    // The header's height counts colour and mask rows together, so a picture 32 high says 64 and
    // an odd value cannot be split. Limiting both sides to 256 also keeps the offsets computed
    // below small.
    if (headerSize < kInfoHeaderSize || headerSize > dib.size() || width < 1 || width > kMaxSide ||
        doubledHeight < 2 || doubledHeight % 2 != 0 || doubledHeight / 2 > kMaxSide || compression != 0) {
        return std::nullopt;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return std::nullopt;
    }
    const std::int64_t height = doubledHeight / 2;
    const bool paletted = bitCount <= 8;
    const std::size_t tableMax = paletted ? std::size_t{1} << bitCount : 0;
    // A count of 0 means a full table, 16 entries at 4 bits. Above 8 bits tableMax is 0, so
    // whatever count is stored there is ignored and the colour rows follow the header directly.
    const std::size_t colours = paletted && coloursUsed != 0 ? coloursUsed : tableMax;
    if (colours > tableMax) {
        return std::nullopt;
    }
    const std::size_t tableAt = headerSize;
    const std::size_t colourAt = tableAt + 4 * colours;
    const std::size_t colourStride = Stride(width, bitCount);
    const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = Stride(width, 1);
    const std::size_t end = maskAt + maskStride * static_cast<std::size_t>(height);
    if (maskAt > dib.size()) {
        return std::nullopt;
    }
    // Only 32-bit pictures can do without a mask: their alpha says it all.
    const bool hasMask = end <= dib.size();
    if (!hasMask && bitCount != 32) {
        return std::nullopt;
    }

    IconImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bitCount = static_cast<int>(bitCount);
    image.argb.resize(static_cast<std::size_t>(width * height));
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    bool anyAlpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = colourAt + (h - 1 - y) * colourStride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            if (paletted) {
                const std::size_t bit = x * bitCount;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shifted by 8 - 4 - 4 = 0, which is the low nibble.
                const std::uint32_t index =
                    (dib[row + bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                // The fourth byte of a table entry is not alpha, so it is masked off and the pixel
                // starts out opaque.
                pixel = index < colours ? 0xFF000000u | (Get32(dib, tableAt + 4 * index) & 0xFFFFFF) : 0xFF000000u;
            } else if (bitCount == 24) {
                const std::size_t at = row + 3 * x;
                pixel = 0xFF000000u | static_cast<std::uint32_t>(dib[at + 2] << 16 | dib[at + 1] << 8 | dib[at]);
            } else {
                pixel = Get32(dib, row + 4 * x);
                // One nonzero alpha anywhere makes alpha count for the whole picture, so the
                // choice has to wait until the loops are done.
                anyAlpha = anyAlpha || (pixel >> 24) != 0;
            }
            image.argb[y * w + x] = pixel;
        }
    }
    const bool maskRules = hasMask && (bitCount != 32 || !anyAlpha);
    // This must come before the mask pass. Afterwards it would turn the pixels cleared to 0 into
    // opaque black. Without a mask the picture simply stays opaque.
    if (bitCount == 32 && !anyAlpha) {
        for (std::uint32_t& pixel : image.argb) {
            pixel |= 0xFF000000u;
        }
    }
    if (maskRules) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = maskAt + (h - 1 - y) * maskStride;
            for (std::size_t x = 0; x < w; ++x) {
                // The leftmost pixel is the top bit: x = 10 tests 0x20 in the row's second byte.
                if ((dib[row + x / 8] & (0x80u >> (x % 8))) != 0) {
                    image.argb[y * w + x] = 0;
                }
            }
        }
    }
    return image;
}

}  // namespace

std::optional<std::vector<IconImage>> DecodeIconGroup(std::span<const std::uint8_t> bytes) {
    // The first word is reserved as 0, and type 1 marks icons; cursor files carry 2.
    if (bytes.size() < kDirectorySize || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1) {
        return std::nullopt;
    }
    const std::size_t count = Get16(bytes, 4);
    if (count == 0 || bytes.size() < kDirectorySize + kEntrySize * count) {
        return std::nullopt;
    }
    std::vector<IconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirectorySize + kEntrySize * i;
        // Only the size and offset of an entry are used. Width, height and depth come from the
        // picture's own header.
        const std::size_t size = Get32(bytes, entry + 8);
        const std::size_t offset = Get32(bytes, entry + 12);
        // Comparing size with what is left after offset avoids the sum offset + size, which could
        // wrap where size_t has 32 bits.
        if (offset > bytes.size() || size > bytes.size() - offset) {
            return std::nullopt;
        }
        const std::span<const std::uint8_t> picture = bytes.subspan(offset, size);
        // PNG has to be sorted out first: DecodeDib would read its signature as an absurd header
        // size and the whole group would be refused.
        if (IsPng(picture)) {
            continue;
        }
        std::optional<IconImage> image = DecodeDib(picture);
        if (!image) {
            return std::nullopt;
        }
        images.push_back(std::move(*image));
    }
    if (images.empty()) {
        return std::nullopt;
    }
    return images;
}

}  // namespace pelloran
