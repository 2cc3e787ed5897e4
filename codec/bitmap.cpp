/*
 * Turns 15-bit colours and 8x8 tile bytes into BMP palette entries and pixel rows, lays them out
 * as a file, and parses such files back into colour indices. An export passes the results of
 * ConvertPalette and TilesToRows to EncodeBmp, directly or through WriteBmpFile. Row order differs
 * between the entry points: EncodeBmp expects rows that are already bottom-up, while
 * EncodeIndexedBmp and BmpImage hold the top row first and the code flips them. Bad input is
 * reported through an empty vector, false or nullopt, and nothing is kept between calls.
 */
#include "codec/bitmap.h"

#include "common/file_system.h"
#include "common/little_endian.h"

namespace pelloran {

namespace {

// Two pixels share a byte, so 64 pixels take 32 bytes. That is already a multiple of 4, which is
// why EncodeBmp can copy rows without padding.
constexpr std::int32_t kRowBytes = kBmpWidth / 2;
constexpr std::size_t kColourCount = 16;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// GBA tiles keep the left pixel in the low nibble and BMP keeps it in the high one, so 0x21
// becomes 0x12. The shift is done in int, and the cast drops the bits above the low eight.
std::uint8_t SwapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>((b << 4) | (b >> 4)); }

// The file header, the 40-byte info header and the colour table of an
// uncompressed bottom-up indexed BMP: shared so that the 64-pixel export and
// the general writer lay them out alike.
void PutBmpHeaders(std::vector<std::uint8_t>& out, std::uint32_t width, std::int32_t height, int bitsPerPixel,
                   std::span<const std::uint32_t> palette, std::uint32_t imageSize) {
    // Pixels start right after the colour table: 14 + 40 + 4 * 16 = 118 for 16 colours, 62 for
    // two. Offsets count from the start of the file, so out must be empty on entry.
    const std::uint32_t pixelOffset =
        static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * palette.size());
    const std::uint32_t colours = static_cast<std::uint32_t>(palette.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, pixelOffset + imageSize);
    Put32(out, 0);
    Put32(out, pixelOffset);
    Put32(out, kInfoHeaderSize);
    Put32(out, width);
    // A positive height is what marks the rows as bottom-up, so callers must pass it unnegated.
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 0);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, colours);
    Put32(out, colours);
    for (const std::uint32_t entry : palette) {
        Put32(out, entry);
    }
}

}  // namespace

void ConvertPalette(std::span<const std::uint8_t> paletteBuffer, BmpPaletteEntries& bmpPalette) {
    auto byteAt = [&](std::size_t i) -> std::uint32_t { return i < paletteBuffer.size() ? paletteBuffer[i] : 0u; };
    for (std::size_t k = 0; k < kColourCount; ++k) {
        // Red sits in the lowest five bits, then green, then blue, and bit 15 is dropped by the
        // last remainder. Bytes 1F 00 give c = 31, so red = 31 and the entry is 0x00F80000.
        // Scaling by 8 makes 248 the brightest channel value, not 255.
        const std::uint32_t c = byteAt(2 * k) + 256 * byteAt(2 * k + 1);
        const std::uint32_t red = c % 32;
        const std::uint32_t green = (c / 32) % 32;
        const std::uint32_t blue = (c / 1024) % 32;
        bmpPalette[k] = 8 * blue + 256 * (8 * green) + 65536 * (8 * red);
    }
}

bool TilesToRows(std::span<const std::uint8_t> tileBuffer, std::int32_t n, std::span<std::uint8_t> pixelBuffer) {
    if (n <= 0) {
        return true;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    if (count > tileBuffer.size() || count > pixelBuffer.size()) {
        return false;
    }
    // Every source index lies below n rounded up to a whole tile row.
    const std::size_t reach = (count + 255) / 256 * 256;

    // The row-wise path reads whole tile rows without bounds checks, so it needs the buffer to
    // reach the rounded-up end. With n = 32 and only 32 tile bytes, reach is 256 and the checked
    // loop below runs instead.
    if (count % kRowBytes == 0 && reach <= tileBuffer.size()) {
        // Whole bitmap rows: each row gathers eight 4-byte tile rows from one
        // picture row, so the index sum can be taken a row at a time.
        const std::size_t rows = count / kRowBytes;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t y = rows - 1 - r;  // picture row, from the top
            // 4 * (y % 8) picks the line inside a tile and 256 * (y / 8) the row of eight 32-byte
            // tiles. For n = 256, r = 0 is picture row 7 and starts at byte 28; the next tile's
            // part of that row is at 60.
            const std::uint8_t* from = tileBuffer.data() + 4 * (y % 8) + 256 * (y / 8);
            std::uint8_t* to = pixelBuffer.data() + r * kRowBytes;
            for (std::size_t tile = 0; tile < 8; ++tile) {
                for (std::size_t b = 0; b < 4; ++b) {
                    to[4 * tile + b] = SwapNibbles(from[32 * tile + b]);
                }
            }
        }
        return true;
    }

    // Any other n: the index sum byte by byte. A short tile buffer reads as 0
    // beyond its end, where an index may land when n is no whole tile row.
    for (std::size_t i = 0; i < count; ++i) {
        // Counting from the end reverses the row order, while i still supplies the position within
        // a row.
        const std::size_t t = count - 1 - i;
        // The terms are the byte in a tile line, the tile, the line in the tile and the tile row.
        // With n = 40, i = 0 gives t = 39 and s = 4, but i = 8 gives t = 31 and s = 64, past the
        // first 40 bytes.
        const std::size_t s = i % 4 + (32 * (i / 4)) % 256 + (4 * (t / 32)) % 32 + 256 * (t / 256);
        const std::uint8_t b = s < tileBuffer.size() ? tileBuffer[s] : 0;
        pixelBuffer[i] = SwapNibbles(b);
    }
    return true;
}

std::vector<std::uint8_t> EncodeBmp(std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                                    std::span<const std::uint8_t> pixelBuffer) {
    if (bmpHeight <= 0) {
        return {};
    }
    // No overflow is possible: the largest 16-bit height, 32767, gives 1048544 bytes.
    const std::uint32_t imageSize = static_cast<std::uint32_t>(kRowBytes * bmpHeight);
    if (pixelBuffer.size() < imageSize) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(kBmpHeaderSize + imageSize);
    PutBmpHeaders(out, kBmpWidth, bmpHeight, 4, bmpPalette, imageSize);
    out.insert(out.end(), pixelBuffer.begin(), pixelBuffer.begin() + imageSize);
    return out;
}

std::vector<std::uint8_t> EncodeIndexedBmp(int width, int height, int bitsPerPixel,
                                           std::span<const std::uint32_t> palette,
                                           std::span<const std::uint8_t> indices) {
    // The order matters: the depth is checked before it is used as a shift count, and the sizes
    // before h and w serve as divisors below.
    if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 4) ||
        palette.size() != std::size_t{1} << bitsPerPixel) {
        return {};
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t bpp = static_cast<std::size_t>(bitsPerPixel);
    // Rounds a row up to whole 32-bit units. Nine pixels at 4 bits are 36 bits, giving 67 / 32 = 2
    // units, or 8 bytes.
    const std::size_t stride = (w * bpp + 31) / 32 * 4;
    const std::size_t headers = kFileHeaderSize + kInfoHeaderSize + 4 * palette.size();
    // The file's size must fit its 32-bit field.
    if (indices.size() / w < h || stride > (0xFFFFFFFFu - headers) / h) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(headers + stride * h);
    PutBmpHeaders(out, static_cast<std::uint32_t>(width), height, bitsPerPixel, palette,
                  static_cast<std::uint32_t>(stride * h));
    // Rows bottom-up, the left pixel in the highest bits, padding zero.
    const unsigned mask = (1u << bitsPerPixel) - 1;
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* from = indices.data() + (h - 1 - r) * w;
        const std::size_t rowStart = out.size();
        // The zero fill supplies the padding, and the 1-bit loop depends on it because it only ORs
        // bits in.
        out.resize(rowStart + stride, 0);
        if (bpp == 4) {
            // Two pixels a byte, the left one high.
            for (std::size_t x = 0; x + 1 < w; x += 2) {
                out[rowStart + x / 2] = static_cast<std::uint8_t>((from[x] & 0xF) << 4 | (from[x + 1] & 0xF));
            }
            // An odd width leaves one pixel without a partner: for w = 5 it goes in the high
            // nibble of byte 2, and the low nibble stays zero.
            if (w % 2 != 0) out[rowStart + w / 2] = static_cast<std::uint8_t>((from[w - 1] & 0xF) << 4);
            continue;
        }
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * bpp;
            // Only 1-bit pictures get here. Pixel 10 lands in byte 1 shifted left by 8 - 1 - 2 =
            // 5, which is mask 0x20.
            out[rowStart + bit / 8] |= static_cast<std::uint8_t>((from[x] & mask) << (8 - bpp - bit % 8));
        }
    }
    return out;
}

bool WriteBmpFile(const std::string& path, std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                  std::span<const std::uint8_t> pixelBuffer, std::string* error) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(bmpHeight, bmpPalette, pixelBuffer);
    // A successful encoding holds at least the headers and one row, so an empty result can only
    // mean refused input.
    if (bytes.empty()) {
        if (error != nullptr) {
            *error = "invalid height or too few pixel bytes";
        }
        return false;
    }
    return WriteFileSafely(path, bytes, error);
}

std::optional<BmpImage> DecodeBmp(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeaders = kFileHeaderSize + kInfoHeaderSize;
    // The length test comes first because the fixed header fields read below all lie within these
    // 54 bytes.
    if (bytes.size() < kHeaders || bytes[0] != 'B' || bytes[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t pixelOffset = Get32(bytes, 10);
    const std::uint32_t infoSize = Get32(bytes, 14);
    const std::int32_t width = static_cast<std::int32_t>(Get32(bytes, 18));
    const std::int32_t height = static_cast<std::int32_t>(Get32(bytes, 22));
    const std::uint32_t bitsPerPixel = Get16(bytes, 28);
    const std::uint32_t compression = Get32(bytes, 30);
    std::uint32_t coloursUsed = Get32(bytes, 46);
    // Limiting coloursUsed to 16 also keeps the palette loop inside its fixed array.
    if (infoSize != kInfoHeaderSize || bitsPerPixel != 4 || compression != 0 || width <= 0 || height == 0 ||
        coloursUsed > kColourCount) {
        return std::nullopt;
    }
    // In a BMP, zero colours used stands for the full table of the depth, here 16.
    if (coloursUsed == 0) {
        coloursUsed = kColourCount;
    }
    // 64-bit sizes: width and height may be anything up to 2^31.
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 4 + 31) / 32 * 4;
    const std::uint64_t tableEnd = kHeaders + 4 * std::uint64_t{coloursUsed};
    // The pixels may start later than the table's end but not inside it. This check also bounds
    // the allocation below, since a row has at most two indices per stride byte.
    if (tableEnd > bytes.size() || pixelOffset < tableEnd || pixelOffset + stride * rows > bytes.size()) {
        return std::nullopt;
    }

    BmpImage image;
    image.width = width;
    image.height = static_cast<int>(rows);
    image.bottomUp = height > 0;
    // With a shorter table the remaining entries stay 0, so a pixel index beyond coloursUsed still
    // finds a valid entry, black.
    for (std::size_t k = 0; k < coloursUsed; ++k) {
        image.palette[k] = Get32(bytes, kHeaders + 4 * k);
    }
    const std::size_t w = static_cast<std::size_t>(width);
    image.indices.resize(w * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        // Whatever the file's order, y counts from the top: in a bottom-up file of 8 rows, y = 0
        // reads file row 7.
        const std::size_t fileRow = image.bottomUp ? rows - 1 - y : y;
        const std::uint8_t* row = bytes.data() + pixelOffset + fileRow * stride;
        std::uint8_t* to = image.indices.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t b = row[x / 2];
            to[x] = static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F);
        }
    }
    return image;
}

std::optional<BmpImage> ReadBmpFile(const std::string& path) {
    // Far more than any 4-bpp picture this program deals with needs.
    constexpr std::uint64_t kMaxFileSize = 64 << 20;
    std::vector<std::uint8_t> bytes;
    // A failed read and a file that is not a supported bitmap look the same to the caller: both
    // give nullopt.
    if (!ReadWholeFile(path, bytes, kMaxFileSize).ok()) return std::nullopt;
    return DecodeBmp(bytes);
}

}  // namespace pelloran
