/*
 * Reads BMP and PNG pictures for import and converts bitmap rows and palettes back to GBA form.
 * ReadImageFile loads the bytes, and DecodeImage picks the decoder by their signature.
 * DecodeBmpImage checks header, masks and pixel offset in that order, then takes one of three
 * ways: RLE through DecodeRle, plain indices, or direct colour through Channel; each yields the
 * top row first. A refusal travels up as an empty result with a reason. RowsToTiles and
 * PaletteToGba undo TilesToRows and ConvertPalette, and so expect bottom-up rows with two pixels
 * per byte.
 */
#include "codec/image_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/png_file.h"
#include "common/file_system.h"
#include "common/little_endian.h"

namespace pelloran {

namespace {

using detail::kMaxImagePixels;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;

// These are the numbers stored in the header's compression field, which is compared with them
// directly, so they must not be renumbered.
enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kAlphaBitfields = 6,
};

// Lets a failed check set the reason and leave with an empty result in one statement.
std::optional<ImportImage> Refuse(std::string& error, const char* reason) {
    error = reason;
    return std::nullopt;
}

// One colour channel of a bit-field pixel, widened to 8 bits by repeating
// its bits, so that its top bits stay what the file said.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Must have returned true before Read is used: with bits still 0 the loop in Read would not
    // advance.
    bool Set(std::uint32_t m) {
        mask = m;
        if (m == 0) return false;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        const std::uint32_t field = m >> shift;
        // Adding 1 to an unbroken run of ones carries past all of them, so nothing overlaps: 0x1F
        // & 0x20 is 0. A gap shows up, as in 0x1B & 0x1C = 0x18. A full 32-bit mask wraps to 0 and
        // passes too.
        return (field & (field + 1)) == 0;  // contiguous
    }

    std::uint32_t Read(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        // Wider channels keep their top 8 bits; a 10-bit value loses its lowest two.
        if (bits >= 8) return v >> (bits - 8);
        std::uint32_t out = 0;
        // Each round places another copy of the value right below the last one. For 5 bits and v =
        // 22, at = 3 gives 176 and at = -2 gives 5, together 181; the next at, -7, ends the loop.
        // The largest value thus becomes 255 and 0 stays 0.
        for (int at = 8 - bits; at > -bits; at -= bits) {
            out |= at >= 0 ? v << at : v >> -at;
        }
        return out & 0xFF;
    }
};

// DecodeBmpImage fills this in, and DecodeRle takes its width, row count and compression from it.
// The sign of the stored height goes to topDown, leaving rows positive.
struct BmpLayout {
    std::uint32_t infoSize = 0;
    std::uint64_t width = 0;
    std::uint64_t rows = 0;
    bool topDown = false;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint64_t pixelOffset = 0;
};

// Fills rows of indices (file order) from RLE8 or RLE4 data. Pixels the data
// skips (delta, early end of line or of bitmap) keep index 0. out grows with
// the rows reached, so that data refused early costs no full-size buffer.
bool DecodeRle(std::span<const std::uint8_t> data, const BmpLayout& bmp, std::vector<std::uint8_t>& out,
               std::string& error) {
    const bool four = bmp.compression == kRle4;
    const std::uint64_t w = bmp.width;
    // An RLE4 run may fill the pad nibble of an odd width; that is no error.
    const std::uint64_t reach = four ? (w + 1) / 2 * 2 : w;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::size_t at = 0;
    // Both kinds of run write through here, so the bounds check and the growth of out are in one
    // place. It moves x on by count, and callers rely on that for the next run.
    auto put = [&](std::uint64_t count, auto pixelAt) -> bool {
        // The test on y comes before the resize, which keeps out within width * rows however many
        // line ends the data holds.
        if (y >= bmp.rows || x + count > reach) {
            error = "RLE data runs past the image";
            return false;
        }
        if (out.size() < (y + 1) * w) out.resize((y + 1) * w, 0);
        std::uint8_t* row = out.data() + y * w;
        for (std::uint64_t k = 0; k < count; ++k, ++x) {
            // In RLE4 with an odd width, x may step onto the pad nibble, which is counted but not
            // stored.
            if (x < w) row[x] = pixelAt(k);
        }
        return true;
    };
    while (true) {
        if (at + 2 > data.size()) {
            // A missing end-of-bitmap after the last row is common enough.
            if (y >= bmp.rows) return true;
            error = "RLE data cut short";
            return false;
        }
        const std::uint8_t count = data[at];
        const std::uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            // An RLE4 run alternates the two nibbles of its value: count 5 with 0x1A gives 1, A,
            // 1, A, 1.
            const bool ok = four ? put(count, [&](std::uint64_t k) {
                return static_cast<std::uint8_t>(k % 2 == 0 ? value >> 4 : value & 0x0F);
            })
                                 : put(count, [&](std::uint64_t) { return value; });
            if (!ok) return false;
            continue;
        }
        // A zero count is an escape, and the second byte says which. Values from 3 up are the
        // length of a literal run, since 0 to 2 are taken.
        switch (value) {
            // y may step past the last row here. That is accepted as long as no more pixels
            // follow, because put refuses them.
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2:  // delta: move right and down (up the picture when bottom-up)
                if (at + 2 > data.size()) {
                    error = "RLE data cut short";
                    return false;
                }
                x += data[at];
                y += data[at + 1];
                at += 2;
                // Landing exactly on the right edge or just below the last row is allowed, so that
                // an end code can follow. Only writing there is an error.
                if (x > reach || y > bmp.rows) {
                    error = "RLE data runs past the image";
                    return false;
                }
                break;
            default: {  // absolute run of `value` pixels, padded to 16 bits
                // Five RLE4 pixels need 3 bytes and are stored in 4; three RLE8 pixels likewise
                // take 4.
                const std::size_t length = four ? (value + 1u) / 2 : value;
                const std::size_t padded = (length + 1) / 2 * 2;
                // This has to precede put, which reads the run without a check of its own. The
                // subtraction cannot wrap, as at is at most data.size() here.
                if (data.size() - at < padded) {
                    error = "RLE data cut short";
                    return false;
                }
                const std::uint8_t* run = data.data() + at;
                const bool ok = four ? put(value, [&](std::uint64_t k) {
                    const std::uint8_t b = run[k / 2];
                    return static_cast<std::uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
                })
                                     : put(value, [&](std::uint64_t k) { return run[k]; });
                if (!ok) return false;
                // Skips the padding byte as well, or the next pair would be read one byte out of
                // step.
                at += padded;
                break;
            }
        }
    }
}

std::optional<ImportImage> DecodeBmpImage(std::span<const std::uint8_t> bytes, std::string& error) {
    // Covers the file header and the size field after it, which is what must be read to learn how
    // long the info header is.
    if (bytes.size() < kFileHeaderSize + 4) {
        return Refuse(error, "BMP file cut short");
    }
    BmpLayout bmp;
    bmp.pixelOffset = Get32(bytes, 10);
    bmp.infoSize = Get32(bytes, 14);
    const bool core = bmp.infoSize == kCoreHeaderSize;
    if (!core && bmp.infoSize != 40 && bmp.infoSize != 52 && bmp.infoSize != 56 && bmp.infoSize != 108 &&
        bmp.infoSize != 124) {
        return Refuse(error, "unsupported BMP header");
    }
    if (bytes.size() < kFileHeaderSize + bmp.infoSize) {
        return Refuse(error, "BMP file cut short");
    }
    std::int64_t height = 0;
    // The 12-byte header has 16-bit unsigned sizes and no compression field. Such a picture is
    // therefore bottom-up and stays at the default kRgb.
    if (core) {
        bmp.width = Get16(bytes, 18);
        height = Get16(bytes, 20);
        bmp.bitsPerPixel = Get16(bytes, 24);
    } else {
        // The width is sign-extended before it becomes unsigned, so that signedWidth below gets a
        // negative value back and refuses it.
        bmp.width = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(Get32(bytes, 18))));
        height = static_cast<std::int32_t>(Get32(bytes, 22));
        bmp.bitsPerPixel = Get16(bytes, 28);
        bmp.compression = Get32(bytes, 30);
    }
    const std::int64_t signedWidth = static_cast<std::int64_t>(bmp.width);
    if (signedWidth <= 0 || height == 0) {
        return Refuse(error, "bad BMP size");
    }
    bmp.topDown = height < 0;
    // Height is 64 bits wide, so even -2^31 can be negated.
    bmp.rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Each factor is at most 2^31, so the product cannot wrap. The limit has to hold before any
    // buffer is sized from the header.
    if (bmp.width * bmp.rows > kMaxImagePixels) {
        return Refuse(error, "image too large");
    }

    const std::uint32_t bpp = bmp.bitsPerPixel;
    const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
    if (!indexed && bpp != 16 && bpp != 24 && bpp != 32) {
        return Refuse(error, "unsupported BMP bit depth");
    }
    if (core && bpp == 16) {
        return Refuse(error, "unsupported BMP bit depth");
    }
    const std::uint32_t c = bmp.compression;
    const bool rle = c == kRle8 || c == kRle4;
    const bool bitfields = c == kBitfields || c == kAlphaBitfields;
    // Each RLE kind goes with one depth, and masks only with 16 or 32 bits. Any other pairing is
    // refused here, so the code below need not consider it.
    if (!(c == kRgb || (c == kRle8 && bpp == 8) || (c == kRle4 && bpp == 4) ||
          (bitfields && (bpp == 16 || bpp == 32)))) {
        return Refuse(error, "unsupported BMP compression");
    }

    // Colour masks: in the header from 52 bytes on, else right after it.
    std::uint64_t tableStart = kFileHeaderSize + bmp.infoSize;
    std::uint32_t masks[3] = {0, 0, 0};
    if (bitfields) {
        // The masks start at byte 54 either way: just after a 40-byte header, or 40 bytes into a
        // longer one. Only the 40-byte case moves the colour table's start, by three masks or by
        // four with alpha.
        std::size_t maskAt = kFileHeaderSize + 40;
        if (bmp.infoSize == 40) {
            tableStart += c == kAlphaBitfields ? 16 : 12;
            if (tableStart > bytes.size()) return Refuse(error, "BMP file cut short");
        }
        for (std::size_t k = 0; k < 3; ++k) masks[k] = Get32(bytes, maskAt + 4 * k);
    } else if (bpp == 16) {
        // Without masks, 16-bit pixels have five bits per channel, red highest, and the top bit
        // unused.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }

    // The colour count below subtracts tableStart from this offset, and its table reads rely on
    // the offset lying within the file.
    if (bmp.pixelOffset < tableStart || bmp.pixelOffset > bytes.size()) {
        return Refuse(error, "bad BMP pixel data offset");
    }

    ImportImage image;
    image.width = static_cast<int>(bmp.width);
    image.height = static_cast<int>(bmp.rows);
    image.indexed = indexed;
    if (indexed) {
        // "Colours used" 0 means all 2^bpp; a table that the pixel data
        // starts inside of holds only the entries before it.
        const std::uint32_t entrySize = core ? 3 : 4;
        std::uint64_t count = core ? 0 : Get32(bytes, 46);
        // At 4 bits this is 16; a larger stored count is cut down to it.
        const std::uint64_t most = std::uint64_t{1} << bpp;
        if (count == 0 || count > most) count = most;
        // With the table at 54 and pixels at 70 there is room for (70 - 54) / 4 = 4 entries,
        // whatever the header claims.
        count = std::min(count, (bmp.pixelOffset - tableStart) / entrySize);
        if (count == 0) {
            return Refuse(error, "BMP has no colour table");
        }
        image.palette.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t e = tableStart + k * entrySize;
            // The file stores blue, green, red, so the bytes 10 20 30 in hex become 0x302010, with
            // red on top.
            image.palette[k] = bytes[e] | bytes[e + 1] << 8 | static_cast<std::uint32_t>(bytes[e + 2]) << 16;
        }
    }

    const std::span<const std::uint8_t> data = bytes.subspan(bmp.pixelOffset);
    const std::uint64_t w = bmp.width;
    if (rle) {
        std::vector<std::uint8_t> fileRows;
        if (!DecodeRle(data, bmp, fileRows, error)) {
            return std::nullopt;
        }
        // DecodeRle stops growing the buffer at the last row it wrote. The rest must be filled
        // with index 0 before the flip, which takes a full set of rows for granted.
        fileRows.resize(w * bmp.rows, 0);
        if (!bmp.topDown) {
            // Swapping row y with its mirror over half the rows turns the picture over in place;
            // with an odd number of rows the middle one stays.
            for (std::uint64_t y = 0; y < bmp.rows / 2; ++y) {
                const auto top = fileRows.begin() + static_cast<std::ptrdiff_t>(y * w);
                const auto bottom = fileRows.begin() + static_cast<std::ptrdiff_t>((bmp.rows - 1 - y) * w);
                std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(w), bottom);
            }
        }
        image.indices = std::move(fileRows);
        return image;
    }

    // Uncompressed rows are padded to 4 bytes; the last row's padding may be
    // missing, as some writers leave it out.
    const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
    // For 5 pixels at 4 bits the stride is 4 but the row itself needs only 3 bytes, so three rows
    // pass with 4 + 4 + 3 = 11 bytes.
    const std::uint64_t lastRow = (w * bpp + 7) / 8;
    if (stride * (bmp.rows - 1) + lastRow > data.size()) {
        return Refuse(error, "BMP file cut short");
    }
    // Takes a row counted from the top of the picture and finds its bytes in either file order.
    auto fileRow = [&](std::uint64_t y) {
        return data.data() + (bmp.topDown ? y : bmp.rows - 1 - y) * stride;
    };
    if (indexed) {
        image.indices.resize(w * bmp.rows);
        const std::uint32_t perByte = 8 / bpp;
        const std::uint32_t valueMask = (1u << bpp) - 1;
        for (std::uint64_t y = 0; y < bmp.rows; ++y) {
            const std::uint8_t* row = fileRow(y);
            std::uint8_t* to = image.indices.data() + y * w;
            for (std::uint64_t x = 0; x < w; ++x) {
                // The leftmost pixel is in the highest bits. At 4 bits x = 2 shifts by 4 and x = 3
                // by 0; at 8 bits the shift is 0 throughout.
                const std::uint32_t shift = 8 - bpp * (1 + static_cast<std::uint32_t>(x % perByte));
                to[x] = static_cast<std::uint8_t>((row[x / perByte] >> shift) & valueMask);
            }
        }
        return image;
    }

    Channel channels[3];
    for (std::size_t k = 0; k < 3; ++k) {
        // Every channel needs an unbroken, nonzero mask that fits the pixel. 24-bit pixels have
        // fixed bytes and no masks, so their channels stay unset and are not read.
        if (bpp != 24 && (!channels[k].Set(masks[k]) || (bpp == 16 && masks[k] > 0xFFFF))) {
            return Refuse(error, "unsupported BMP colour masks");
        }
    }
    // No two channels may claim the same bit. For 24 bits the masks are all 0 and this passes.
    if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 || (masks[1] & masks[2]) != 0) {
        return Refuse(error, "unsupported BMP colour masks");
    }
    // Alpha: the header's alpha mask where it has one, else the fourth byte
    // of a plain 32-bit pixel. A mask that makes no sense means no alpha.
    Channel alphaChannel;
    bool hasAlpha = false;
    if (bitfields && (bmp.infoSize >= 56 || c == kAlphaBitfields)) {
        // Byte 66 is the fourth mask's place both after a 40-byte header and inside one of 56
        // bytes or more.
        const std::uint32_t mask = Get32(bytes, kFileHeaderSize + 52);
        hasAlpha = alphaChannel.Set(mask) && (mask & (masks[0] | masks[1] | masks[2])) == 0 &&
                   (bpp == 32 || mask <= 0xFFFF);
    } else if (c == kRgb && bpp == 32) {
        hasAlpha = alphaChannel.Set(0xFF000000u);
    }
    bool anyAlpha = false;
    if (hasAlpha) image.alpha.resize(w * bmp.rows);
    image.pixels.resize(w * bmp.rows);
    for (std::uint64_t y = 0; y < bmp.rows; ++y) {
        const std::uint8_t* row = fileRow(y);
        std::uint32_t* to = image.pixels.data() + y * w;
        for (std::uint64_t x = 0; x < w; ++x) {
            if (bpp == 24) {
                const std::uint8_t* p = row + 3 * x;
                to[x] = p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
                continue;
            }
            std::uint32_t pixel = 0;
            if (bpp == 16) {
                pixel = row[2 * x] | row[2 * x + 1] << 8;
            } else {
                const std::uint8_t* p = row + 4 * x;
                // The top byte is widened to unsigned before the shift, because a value of 128 or
                // more shifted by 24 does not fit in an int.
                pixel = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            }
            // The result is 0xRRGGBB, the same form as the palette entries; alpha is kept in its
            // own array.
            to[x] = channels[0].Read(pixel) << 16 | channels[1].Read(pixel) << 8 | channels[2].Read(pixel);
            if (hasAlpha) {
                const auto a = static_cast<std::uint8_t>(alphaChannel.Read(pixel));
                image.alpha[y * w + x] = a;
                anyAlpha = anyAlpha || a != 0;
            }
        }
    }
    // Alpha 0 everywhere is a writer that never filled it in, not an
    // image nobody can see.
    if (!anyAlpha) image.alpha.clear();
    return image;
}

// Swapping is its own inverse, so this undoes the swap made by TilesToRows.
std::uint8_t SwapNibbles(std::uint8_t b) {
    return static_cast<std::uint8_t>((b << 4) | (b >> 4));
}

}  // namespace

// The first bytes decide the format, not a file name. The decoders write to a local reason, so
// they need not care whether the caller wants one.
std::optional<ImportImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error) {
    std::string reason;
    std::optional<ImportImage> image;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        image = DecodeBmpImage(bytes, reason);
    } else if (bytes.size() >= sizeof detail::kPngSignature &&
               std::memcmp(bytes.data(), detail::kPngSignature, sizeof detail::kPngSignature) == 0) {
        image = detail::DecodePng(bytes, reason);
    } else {
        reason = bytes.empty() ? "empty file" : "not a BMP or PNG file";
    }
    // On success the caller's string is left as it was.
    if (!image && error != nullptr) {
        *error = reason;
    }
    return image;
}

std::optional<ImportImage> ReadImageFile(const std::string& path, std::string* error) {
    // Room for the largest image DecodeImage accepts, as 32-bit BMP.
    constexpr std::uint64_t kMaxFileSize = 4 * static_cast<std::uint64_t>(kMaxImagePixels) + (1 << 20);
    std::vector<std::uint8_t> bytes;
    const FileBytes read = ReadWholeFile(path, bytes, kMaxFileSize);
    if (!read.ok()) {
        if (error != nullptr) *error = read.reason;
        return std::nullopt;
    }
    return DecodeImage(bytes, error);
}

// Folds only A to Z, so the answer does not depend on the locale: "A.PNG" matches, and so does the
// bare name ".png".
bool IsPngName(const std::string& name) {
    static constexpr char kSuffix[] = ".png";
    constexpr std::size_t n = sizeof kSuffix - 1;
    if (name.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        const char ch = name[name.size() - n + k];
        if ((ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch) != kSuffix[k]) return false;
    }
    return true;
}

bool WritePngFile(const std::string& path, std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                  std::span<const std::uint8_t> pixelBuffer, std::string* error) {
    // A row of 64 pixels takes 32 bytes, so a height of 64 needs 2048. The height is tested first,
    // which keeps a negative product from being cast to a huge size.
    if (bmpHeight <= 0 || pixelBuffer.size() < static_cast<std::size_t>(32 * bmpHeight)) {
        if (error != nullptr) *error = "invalid height or too few pixel bytes";
        return false;
    }
    const std::vector<std::uint8_t> bytes = EncodePng(bmpHeight, bmpPalette, pixelBuffer);
    if (bytes.empty()) {
        if (error != nullptr) *error = "cannot encode PNG";
        return false;
    }
    return WriteFileSafely(path, bytes, error);
}

bool RowsToTiles(std::span<const std::uint8_t> pixelBuffer, std::int32_t n, std::span<std::uint8_t> tileBuffer) {
    // Only whole 256-byte tile rows map one to one. With any other n some tile bytes would be left
    // unwritten. An n of 0 succeeds and writes nothing.
    if (n < 0 || n % 256 != 0) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    if (count > pixelBuffer.size() || count > tileBuffer.size()) {
        return false;
    }
    // TilesToRows' index sum, run backwards: for whole tile rows it visits
    // every tile byte once.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = count - 1 - i;
        const std::size_t s = i % 4 + (32 * (i / 4)) % 256 + (4 * (t / 32)) % 32 + 256 * (t / 256);
        // With n = 256, i = 0 gives s = 28: the bottom-left bitmap byte goes to the last row of
        // the first tile.
        tileBuffer[s] = SwapNibbles(pixelBuffer[i]);
    }
    return true;
}

std::array<std::uint8_t, 32> PaletteToGba(const BmpPaletteEntries& bmpPalette) {
    std::array<std::uint8_t, 32> out{};
    for (std::size_t k = 0; k < bmpPalette.size(); ++k) {
        const std::uint32_t e = bmpPalette[k];
        // Takes the top five bits of each 8-bit channel and drops the low three. ConvertPalette
        // leaves those at 0, so its colours come back exactly: 0xF80000 gives red 31, stored as
        // the bytes 0x1F, 0x00.
        const std::uint32_t red = (e >> 19) & 0x1F;
        const std::uint32_t green = (e >> 11) & 0x1F;
        const std::uint32_t blue = (e >> 3) & 0x1F;
        const std::uint32_t c = red | green << 5 | blue << 10;
        out[2 * k] = static_cast<std::uint8_t>(c);
        out[2 * k + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    return out;
}

}  // namespace pelloran
