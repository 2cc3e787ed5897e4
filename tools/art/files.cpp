/*
 * Serialises indexed images and float canvases into complete BMP, ICO and PNG byte vectors, which
 * WriteFile then puts on disk. The Put helpers append to a growing buffer, so the order of calls
 * is the file layout. Sizes and offsets come before the data they describe, which is why pixel
 * data is encoded first and the headers are written around it. BMP and ICO share the info header,
 * colour table and row packing; PNG has its own big-endian fields and checksums.
 */
#include "files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace art {

namespace {

// Keeps only the low eight bits, which lets the wider writers pass shifted values without masking.
void Put8(Bytes& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }

// Low byte first, as BMP, ICO and deflate block lengths need: 0x1234 is written as 34 12.
void Put16(Bytes& out, std::uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

// High byte first, for the PNG chunk fields and the checksum that ends a zlib stream.
void PutBig32(Bytes& out, std::uint32_t v) {
    Put8(out, v >> 24);
    Put8(out, v >> 16);
    Put8(out, v >> 8);
    Put8(out, v);
}

std::uint32_t U32(std::size_t v) { return static_cast<std::uint32_t>(v); }

// Rounds the bits of a row up to whole 32-bit words. Nine pixels at 4 bits are 36 bits: (36 + 31)
// / 32 = 2 words, so 8 bytes.
std::size_t Stride(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

// The fields must stay in this order and add up to 40 bytes. A positive height tells readers that
// the bottom row comes first.
void PutInfoHeader(Bytes& out, int width, int height, int bitCount, std::uint32_t compression,
                   std::size_t imageSize, std::uint32_t coloursUsed) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitCount));
    Put32(out, compression);
    Put32(out, U32(imageSize));
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, coloursUsed);
    Put32(out, 0);
}

// Entries are stored blue, green, red and a zero byte. Slots past the end of the palette are
// filled with black, so the table has the exact length the pixel offset relies on.
void PutColourTable(Bytes& out, const std::vector<Rgb8>& palette, std::size_t entries) {
    for (std::size_t i = 0; i < entries; ++i) {
        const Rgb8 c = i < palette.size() ? palette[i] : Rgb8{};
        Put8(out, c.b);
        Put8(out, c.g);
        Put8(out, c.r);
        Put8(out, 0);
    }
}

// Packed rows, bottom row first, each padded to four bytes.
Bytes PackRows(const Indexed& image, int bitCount) {
    const std::size_t stride = Stride(image.width, bitCount);
    Bytes out(stride * static_cast<std::size_t>(image.height), 0);
    const int perByte = 8 / bitCount;
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            const unsigned index = image.indices[static_cast<std::size_t>(y * image.width + x)];
            // The leftmost pixel takes the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by
            // 0, at 1 bit x = 0 shifts by 7. An index must fit in bitCount bits, or it would spill
            // into its neighbour.
            const int shift = 8 - bitCount * (x % perByte + 1);
            out[row + static_cast<std::size_t>(x / perByte)] |= static_cast<std::uint8_t>(index << shift);
        }
    }
    return out;
}

}  // namespace

// Indices must be below 16. On the top row, pixels 1 1 1 1 2 3 4 become 04 11 for the run, 00 03
// 23 40 for the literals and 00 01 to finish.
Bytes EncodeRle4(const Indexed& image, int* runs, int* literals) {
    Bytes out;
    int runCount = 0;
    int literalCount = 0;
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint8_t* row = &image.indices[static_cast<std::size_t>(y * image.width)];
        const int w = image.width;
        const auto runAt = [&](int i) {
            int n = 1;
            // The length is stored in one byte, so a longer run is split at 255.
            while (i + n < w && n < 255 && row[i + n] == row[i]) {
                ++n;
            }
            return n;
        };
        int i = 0;
        while (i < w) {
            const int run = runAt(i);
            // Shorter repeats are left to the literal gathering below, so they do not break up an
            // absolute run.
            if (run >= 3) {
                Put8(out, static_cast<std::uint32_t>(run));
                Put8(out, static_cast<std::uint32_t>(row[i] << 4 | row[i]));
                ++runCount;
                i += run;
                continue;
            }
            // Gather pixels up to the next run worth encoding.
            int j = i;
            // The first pixel is taken without a test, since its run is already known to be short;
            // each pass therefore advances by at least one pixel.
            while (j < w && j - i < 255 && (j == i || runAt(j) < 3)) {
                ++j;
            }
            const int n = j - i;
            // After a zero byte the counts 0, 1 and 2 mean end of line, end of bitmap and a
            // position jump, so an absolute run needs at least 3 pixels.
            if (n < 3) {
                // Too short for absolute mode: an encoded run alternates its two nibbles.
                const std::uint32_t second = n == 2 ? row[i + 1] : 0u;
                Put8(out, static_cast<std::uint32_t>(n));
                Put8(out, static_cast<std::uint32_t>(row[i] << 4) | second);
                ++runCount;
            } else {
                Put8(out, 0);
                Put8(out, static_cast<std::uint32_t>(n));
                // Two pixels share a byte and an odd last one leaves its low nibble zero. Five
                // pixels take 3 bytes and need a padding byte; seven take 4 and need none.
                const int bytes = (n + 1) / 2;
                for (int k = 0; k < bytes; ++k) {
                    const std::uint32_t hi = row[i + 2 * k];
                    const std::uint32_t lo = 2 * k + 1 < n ? row[i + 2 * k + 1] : 0u;
                    Put8(out, hi << 4 | lo);
                }
                if (bytes % 2 != 0) {
                    Put8(out, 0);  // absolute runs end on a 16-bit boundary
                }
                ++literalCount;
            }
            i = j;
        }
        Put8(out, 0);
        Put8(out, y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
    }
    if (runs != nullptr) {
        *runs = runCount;
    }
    if (literals != nullptr) {
        *literals = literalCount;
    }
    return out;
}

Bytes BitmapFile(const Indexed& image, int bitCount, bool rle4) {
    const Bytes pixels = rle4 ? EncodeRle4(image) : PackRows(image, bitCount);
    const std::size_t colours = std::size_t{1} << bitCount;
    // File header, info header and table come before the pixels: 118 bytes at 4 bits, 1078 at 8
    // bits.
    const std::size_t offset = 14 + 40 + 4 * colours;
    Bytes out;
    Put8(out, 'B');
    Put8(out, 'M');
    Put32(out, U32(offset + pixels.size()));
    Put32(out, 0);
    Put32(out, U32(offset));
    // Compression 2 marks 4-bit run-length data and 0 plain rows. The image size must be the
    // encoded length, which cannot be worked out from width and height when rows are compressed.
    PutInfoHeader(out, image.width, image.height, bitCount, rle4 ? 2 : 0, pixels.size(), U32(colours));
    PutColourTable(out, image.palette, colours);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

namespace {

// Builds one icon entry: header, colour table, colour rows, then a 1-bit mask in which a set bit
// lets the background show through.
Bytes IconImage(const IconPicture& picture) {
    const Canvas& c = picture.canvas;
    const int bits = picture.bitCount;
    const std::size_t maskStride = Stride(c.width, 1);
    Bytes mask(maskStride * static_cast<std::size_t>(c.height), 0);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // For paletted pictures this threshold has to match the one in MapToPalette, so that
            // exactly the masked pixels get index 0.
            if (bits == 32 ? c.At(x, y).a <= 0.0f : c.At(x, y).a < 0.5f) {
                mask[static_cast<std::size_t>(c.height - 1 - y) * maskStride + static_cast<std::size_t>(x / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    Bytes colourBits;
    std::vector<Rgb8> palette;
    if (bits == 32) {
        for (int y = c.height - 1; y >= 0; --y) {
            for (int x = 0; x < c.width; ++x) {
                const Colour& p = c.At(x, y);
                const auto byte = [](float v) {
                    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
                };
                // Pixels with no alpha are written as black, so colour left in a clear canvas area
                // does not reach the file.
                const bool clear = p.a <= 0.0f;
                Put8(colourBits, clear ? 0 : byte(p.b));
                Put8(colourBits, clear ? 0 : byte(p.g));
                Put8(colourBits, clear ? 0 : byte(p.r));
                Put8(colourBits, byte(p.a * 255.0f));
            }
        }
    } else {
        // Black first: the masked pixels are black in the colour bits, as
        // the mask-then-colour drawing of paletted icons needs.
        const Indexed indexed = picture.palette.empty() ? Quantise(c, std::size_t{1} << bits, {Rgb8{0, 0, 0}})
                                                        : MapToPalette(c, picture.palette);
        palette = indexed.palette;
        colourBits = PackRows(indexed, bits);
    }
    Bytes out;
    const std::size_t colours = bits == 32 ? 0 : std::size_t{1} << bits;
    // Icon headers give the height of colour and mask rows together, so a 32 x 32 picture states
    // 64. A colour count of 0 means the full table for the bit depth.
    PutInfoHeader(out, c.width, 2 * c.height, bits, 0, colourBits.size() + mask.size(), 0);
    PutColourTable(out, palette, colours);
    out.insert(out.end(), colourBits.begin(), colourBits.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

Bytes IconFile(const std::vector<IconPicture>& pictures) {
    std::vector<Bytes> images;
    for (const IconPicture& p : pictures) {
        // All images are encoded before the directory is written, because each entry needs its
        // image's size and offset.
        images.push_back(IconImage(p));
    }
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, U32(pictures.size()));
    // The directory takes 6 bytes plus 16 for each picture, so with two pictures the first image
    // starts at byte 38.
    std::size_t offset = 6 + 16 * pictures.size();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Canvas& c = pictures[i].canvas;
        Put8(out, static_cast<std::uint32_t>(c.width % 256));  // 0 stands for 256
        Put8(out, static_cast<std::uint32_t>(c.height % 256));
        // The colour count byte cannot hold 256, so 8-bit pictures store 0, as do those without a
        // palette.
        Put8(out, pictures[i].bitCount == 4 ? 16u : 0u);
        Put8(out, 0);
        Put16(out, 1);
        Put16(out, static_cast<std::uint32_t>(pictures[i].bitCount));
        Put32(out, U32(images[i].size()));
        Put32(out, U32(offset));
        offset += images[i].size();
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Built once, on first use: each entry is the remainder left after shifting that byte value
    // through eight polynomial steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones and inverting at the end is part of the CRC that PNG readers check;
    // leaving out either makes each chunk fail.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        // Reducing at every byte keeps both sums within 16 bits, so they can be joined into one
        // word. Empty data gives 1, and the single byte 97 gives 98 in both halves.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// The length covers the data alone, while the checksum covers type and data. type must have at
// least four characters.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBig32(out, U32(data.size()));
    // An index, not a pointer, because the appends that follow may move the buffer.
    const std::size_t start = out.size();
    for (int i = 0; i < 4; ++i) {
        Put8(out, static_cast<std::uint8_t>(type[i]));
    }
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(&out[start], out.size() - start));
}

}  // namespace

Bytes PngFile(const Canvas& canvas) {
    Bytes raw;
    for (int y = 0; y < canvas.height; ++y) {
        // Every row begins with its filter type, so the raw data is height * (1 + 4 * width)
        // bytes.
        Put8(raw, 0);  // no filter
        for (int x = 0; x < canvas.width; ++x) {
            const Colour& p = canvas.At(x, y);
            const auto byte = [](float v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
            };
            const bool clear = p.a <= 0.0f;
            Put8(raw, clear ? 0 : byte(p.r));
            Put8(raw, clear ? 0 : byte(p.g));
            Put8(raw, clear ? 0 : byte(p.b));
            Put8(raw, byte(p.a * 255.0f));
        }
    }
    Bytes zlib = {0x78, 0x01};
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes, as its length is 16 bits wide. 70000 raw bytes
    // become blocks of 65535 and 4465, and only the second is flagged as last. Looping at least
    // once gives even empty data its final block.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        Put8(zlib, last ? 1 : 0);
        Put16(zlib, U32(n));
        // Readers compare the length with its complement to detect damage.
        Put16(zlib, U32(~n & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // The checksum is taken over the unpacked rows, not over the block headers around them.
    PutBig32(zlib, Adler32(raw));

    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(canvas.width));
    PutBig32(header, static_cast<std::uint32_t>(canvas.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, deflate, filter method 0, not interlaced

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    // Binary mode keeps Windows from turning each 0x0A byte into two. An existing file is
    // replaced, but folders are not created.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a full disk is noticed. A failed open also
    // leaves the stream in error, so one check covers opening, writing and closing.
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace art
