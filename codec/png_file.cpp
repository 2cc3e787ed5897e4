// PNG through libpng's classic interface. libpng reports errors by longjmp,
// which must not leave a frame that owns C++ objects: every function below
// that calls setjmp, and every callback, has only trivially destructible
// locals, and the objects that own memory live in their callers.
#include "codec/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace pelloran::detail {

namespace {

constexpr std::size_t kMessageSize = 160;

// One reader serves as both the error pointer and the I/O pointer of a read struct, so it must
// outlive that struct. at never passes size, which keeps the subtraction in ReadFromMemory from
// wrapping round.
struct PngReader {
    const png_byte* data;
    std::size_t size;
    std::size_t at;
    char message[kMessageSize];
};

// out is only borrowed: the vector belongs to the function that calls the setjmp step, so a
// longjmp never skips its destructor.
struct PngWriter {
    std::vector<std::uint8_t>* out;
    char message[kMessageSize];
};

// Keeps at most 159 characters. strncpy writes no terminator when the text fills the space, so the
// last byte is set by hand.
void KeepMessage(char (&to)[kMessageSize], png_const_charp message) {
    std::strncpy(to, message != nullptr ? message : "unknown error", kMessageSize - 1);
    to[kMessageSize - 1] = '\0';
}

// libpng requires that an error handler never returns. The jump lands in the setjmp of whichever
// step function is running, which then returns false, and its caller finds the text in message.
[[noreturn]] void ReadError(png_structp png, png_const_charp message) {
    KeepMessage(static_cast<PngReader*>(png_get_error_ptr(png))->message, message);
    png_longjmp(png, 1);
}

// The cast relies on a PngWriter being the error pointer given to png_create_write_struct; a read
// struct needs ReadError instead.
[[noreturn]] void WriteError(png_structp png, png_const_charp message) {
    KeepMessage(static_cast<PngWriter*>(png_get_error_ptr(png))->message, message);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng has no notion of a short read here: the callback delivers exactly length bytes or raises
// an error.
void ReadFromMemory(png_structp png, png_bytep to, png_size_t length) {
    PngReader* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to at, so a huge length cannot overflow. With
    // size 100 and at 90, a request for 20 finds 10 left and fails.
    if (reader->size - reader->at < length) {
        png_error(png, "PNG file cut short");
    }
    std::memcpy(to, reader->data + reader->at, length);
    reader->at += length;
}

void WriteToMemory(png_structp png, png_bytep from, png_size_t length) {
    PngWriter* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    // png_error leaves by longjmp, which must not jump out of a catch handler while its exception
    // is alive, and no C++ exception may pass through libpng's C frames. The flag carries the
    // failure out of the handler first.
    bool failed = false;
    try {
        writer->out->insert(writer->out->end(), from, from + length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        png_error(png, "out of memory");
    }
}

void FlushNothing(png_structp) {}

// Filled in two steps: ReadPngHeader sets the size, depth and colour type, then PreparePngRows
// sets the palette, alpha and rowBytes. Only the first paletteSize and alphaCount entries of the
// two arrays mean anything.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int paletteSize;
    bool alpha;
    png_color palette[256];
    int alphaCount;  // entries of a palette image's tRNS chunk, 0 without one
    png_byte paletteAlpha[256];
    png_size_t rowBytes;
};

// Ancillary chunks say nothing about the pixels that matter here; skipping
// them spares their decoding. The transparent colour (tRNS) is kept: a
// true-colour image may mark its background with it.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "tEXt\0tIME\0zTXt";

bool ReadPngHeader(png_structp png, png_infop info, PngHeader* header) {
    // The jump target is valid only while the function that called setjmp is still running, so
    // each step sets its own before any libpng call that may fail.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    // With an empty list this sets the default for chunks libpng does not know; the next call adds
    // known ones to those skipped.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes five bytes, four letters and a NUL, the last NUL being the literal's own
    // terminator: 85 / 5 = 17 chunks. A name added without its \0 would shift all that follow.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                static_cast<int>(sizeof kIgnoredChunks / 5));
    // Errors libpng counts as benign become warnings, which IgnoreWarning drops, so they do not
    // stop the reading.
    png_set_benign_errors(png, 1);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    // An index past the palette is the caller's to judge, not an error.
    png_set_check_for_invalid_index(png, 0);
#endif
    // Reads up to the first image data, so the palette and tRNS chunks, which come before it, are
    // known when PreparePngRows asks for them.
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType,
                 &interlace, nullptr, nullptr);
    header->paletteSize = 0;
    header->alpha = false;
    header->alphaCount = 0;
    return true;
}

// After the size checks: libpng sizes its row buffers here.
bool PreparePngRows(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    if (header->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == 0 || count <= 0 || count > 256) {
            // Jumps back to the setjmp at the top of this same function, so a missing palette is
            // reported the same way as libpng's own errors.
            png_error(png, "PNG palette missing");
        }
        header->paletteSize = count;
        std::memcpy(header->palette, palette, sizeof(png_color) * static_cast<std::size_t>(count));
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr && alphaCount > 0) {
            // A tRNS chunk longer than the palette is cut to it. DecodePng copies alphaCount bytes
            // into an array of paletteSize entries and depends on this limit.
            header->alphaCount = alphaCount < count ? alphaCount : count;
            std::memcpy(header->paletteAlpha, alpha, static_cast<std::size_t>(header->alphaCount));
        }
        png_set_packing(png);  // one index per byte, values unchanged
    } else {
        // Everything else becomes 8-bit red, green, blue and alpha (opaque
        // when the image has neither an alpha channel nor a transparent colour).
        const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        header->alpha = keyed || (header->colourType & PNG_COLOR_MASK_ALPHA) != 0;
        if (header->bitDepth == 16) png_set_strip_16(png);
        // The grey types are those without the colour bit. Depths below 8 are scaled up, not just
        // widened, before the grey is copied to three channels: a 2-bit sample of 2 becomes 170.
        if ((header->colourType & PNG_COLOR_MASK_COLOR) == 0) {
            if (header->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        // The fourth byte comes from the file's alpha channel, from the transparent colour or from
        // the filler, so every pixel ends up four bytes wide.
        if (keyed) png_set_tRNS_to_alpha(png);
        if (!header->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Has to come before the update below, which settles the row layout; png_read_image then runs
    // all the passes of an interlaced file.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Only after the update does this give the size of a transformed row rather than of a row as
    // stored in the file.
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// rows needs one pointer per image row, each to rowBytes writable bytes. Reading on to the end
// chunk means that a file cut off after its last row fails too.
bool ReadPngRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// What an indexed PNG's header chunks say; the palette holds 2^bitDepth
// entries.
struct IndexedForm {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    bool index0Transparent;
};

// The header goes in first because libpng checks the palette against its colour type and depth.
// png_set_rows keeps only the pointers, so the rows must stay alive until png_write_png has
// written the whole file.
bool WritePngRows(png_structp png, png_infop info, const IndexedForm* form, const png_color* palette, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, form->width, form->height, form->bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Reads 2 or 16 entries for depths 1 and 4, whatever the caller filled in, so palette must
    // hold that many.
    png_set_PLTE(png, info, palette, 1 << form->bitDepth);
    if (form->index0Transparent) {
        // One entry is enough: the entries after it stay opaque.
        static const png_byte kClear[1] = {0};
        png_set_tRNS(png, info, kClear, 1, nullptr);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

bool WriteRgbaRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Sheets are large and mostly flat colour: the Sub filter alone and a fast
    // deflate level keep them small at a fraction of the default's time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Frees the libpng structs on every way out of the caller. This works after an error as well,
// because the longjmp ends in a step function that returns normally. Null pointers are accepted.
class ReadStructs {
public:
    ReadStructs(png_structp png, png_infop info) : png_(png), info_(info) {}
    ~ReadStructs() { png_destroy_read_struct(&png_, &info_, nullptr); }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;

private:
    png_structp png_;
    png_infop info_;
};

class WriteStructs {
public:
    WriteStructs(png_structp png, png_infop info) : png_(png), info_(info) {}
    ~WriteStructs() { png_destroy_write_struct(&png_, &info_); }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;

private:
    png_structp png_;
    png_infop info_;
};

}  // namespace

// Works in a fixed order: header, size checks, transforms, buffers, rows, then conversion to the
// image's own values. error is set whenever the result is empty.
std::optional<ImportImage> DecodePng(std::span<const std::uint8_t> bytes, std::string& error) {
    PngReader reader{bytes.data(), bytes.size(), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, ReadError, IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Built before the null check so that png is freed even when the info struct could not be
    // made.
    const ReadStructs owner(png, info);
    if (info == nullptr) {
        error = "out of memory";
        return std::nullopt;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);

    PngHeader header{};
    if (!ReadPngHeader(png, info, &header)) {
        error = std::string("bad PNG: ") + reader.message;
        return std::nullopt;
    }
    const std::uint64_t width = header.width;
    const std::uint64_t height = header.height;
    const bool indexed = header.colourType == PNG_COLOR_TYPE_PALETTE;
    // Also makes the later casts to int fit, since neither side can exceed the product of the two.
    if (width * height > kMaxImagePixels) {
        error = "image too large";
        return std::nullopt;
    }
    // Deflate expands at most 1032 times, so a file this small cannot hold
    // the rows it announces: refuse before allocating for them.
    const std::uint64_t leastRaw = height * ((width * static_cast<std::uint64_t>(header.bitDepth) + 7) / 8 + 1);
    if (leastRaw > 1032 * std::uint64_t{bytes.size()} + 1032) {
        error = "PNG file cut short";
        return std::nullopt;
    }
    if (!PreparePngRows(png, info, &header)) {
        error = std::string("bad PNG: ") + reader.message;
        return std::nullopt;
    }
    // The buffers below hold one byte per index or four per pixel, and the row pointers step by
    // rowBytes. Any other row size would make libpng write outside them.
    if (header.rowBytes != (indexed ? width : 4 * width)) {
        error = "unsupported PNG format";
        return std::nullopt;
    }

    ImportImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.indexed = indexed;
    png_bytep base = nullptr;
    if (indexed) {
        image.indices.resize(width * height);
        base = image.indices.data();
    } else {
        image.pixels.resize(width * height);
        base = reinterpret_cast<png_bytep>(image.pixels.data());
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) {
        rows[y] = base + y * header.rowBytes;
    }
    if (!ReadPngRows(png, info, rows.data())) {
        error = std::string("bad PNG: ") + reader.message;
        return std::nullopt;
    }

    if (indexed) {
        image.palette.resize(static_cast<std::size_t>(header.paletteSize));
        for (std::size_t k = 0; k < image.palette.size(); ++k) {
            const png_color& c = header.palette[k];
            // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
            image.palette[k] = static_cast<std::uint32_t>(c.red) << 16 | c.green << 8 | c.blue;
        }
        if (header.alphaCount > 0) {
            // Entries the chunk does not reach are opaque. Sixteen colours with a single tRNS
            // value of 0 give 0 followed by fifteen 255s.
            image.paletteAlpha.assign(image.palette.size(), 255);
            std::memcpy(image.paletteAlpha.data(), header.paletteAlpha, static_cast<std::size_t>(header.alphaCount));
        }
    } else {
        // Each pixel's four bytes are red, green, blue, alpha: turned into
        // one value in the same place.
        if (header.alpha) image.alpha.resize(image.pixels.size());
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            // The copy is needed because storing the packed value overwrites the pixel's bytes,
            // the alpha among them, before alpha is saved.
            std::uint8_t rgba[4];
            std::memcpy(rgba, &image.pixels[i], 4);
            image.pixels[i] = static_cast<std::uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
            if (header.alpha) image.alpha[i] = rgba[3];
        }
    }
    return image;
}

}  // namespace pelloran::detail

namespace pelloran {

namespace {

// The indexed PNG of form, from its rows (top row first, already packed)
// and its 2^bitDepth colours, at most 16.
std::vector<std::uint8_t> EncodePalettePng(const detail::IndexedForm& form, std::span<const std::uint32_t> palette,
                                           png_bytepp rows, std::size_t rowBytes) {
    png_color entries[16];
    for (std::size_t k = 0; k < palette.size(); ++k) {
        entries[k].red = static_cast<png_byte>(palette[k] >> 16);
        entries[k].green = static_cast<png_byte>(palette[k] >> 8);
        entries[k].blue = static_cast<png_byte>(palette[k]);
    }
    std::vector<std::uint8_t> out;
    // Room for the rows uncompressed plus the chunks around them; this only saves regrowth, and
    // WriteToMemory can still go past it.
    out.reserve(256 + form.height * rowBytes);
    detail::PngWriter writer{&out, {}};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, detail::WriteError, detail::IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Declared after out and writer, so the structs that point to them are destroyed first.
    const detail::WriteStructs owner(png, info);
    if (info == nullptr) {
        return {};
    }
    png_set_write_fn(png, &writer, detail::WriteToMemory, detail::FlushNothing);
    // On failure the part already in out is discarded; an empty result is the only sign the caller
    // gets.
    if (!detail::WritePngRows(png, info, &form, entries, rows)) {
        return {};
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::int16_t bmpHeight, const BmpPaletteEntries& bmpPalette,
                                    std::span<const std::uint8_t> pixelBuffer) {
    constexpr std::size_t kRowBytes = kBmpWidth / 2;
    // The sign is tested first, because a negative height cast to size_t would become enormous.
    if (bmpHeight <= 0 || pixelBuffer.size() < kRowBytes * static_cast<std::size_t>(bmpHeight)) {
        return {};
    }
    const std::size_t height = static_cast<std::size_t>(bmpHeight);
    // The buffer's rows run bottom-up; with the left pixel in the high
    // nibble they are already PNG's 4-bit rows.
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) {
        // Turns the picture over by pointers alone, without copying: at height 64, row 0 points to
        // buffer row 63. The const_cast only suits libpng's pointer type; writing does not change
        // the rows.
        rows[y] = const_cast<png_bytep>(pixelBuffer.data() + (height - 1 - y) * kRowBytes);
    }
    const detail::IndexedForm form{static_cast<png_uint_32>(kBmpWidth), static_cast<png_uint_32>(height), 4, false};
    return EncodePalettePng(form, bmpPalette, rows.data(), kRowBytes);
}

std::vector<std::uint8_t> EncodeIndexedPng(int width, int height, int bitDepth, std::span<const std::uint32_t> palette,
                                           std::span<const std::uint8_t> indices, bool index0Transparent) {
    if (width <= 0 || height <= 0 || (bitDepth != 1 && bitDepth != 4) || palette.size() != std::size_t{1} << bitDepth) {
        return {};
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Dividing avoids an overflow in w * h and gives the same answer: at 10 x 3, 29 indices give 2
    // and are refused, 30 give 3 and pass.
    if (indices.size() / w < h) {
        return {};
    }
    // PNG packs a row's pixels from the highest bits of its first byte on.
    const std::size_t depth = static_cast<std::size_t>(bitDepth);
    // Rounded up to whole bytes: 10 pixels at 1 bit take 2 bytes, and the 6 spare bits stay 0.
    const std::size_t rowBytes = (w * depth + 7) / 8;
    const unsigned mask = (1u << bitDepth) - 1;
    std::vector<std::uint8_t> packed(rowBytes * h, 0);
    std::vector<png_bytep> rows(h);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = packed.data() + y * rowBytes;
        rows[y] = row;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * depth;
            // Both depths divide 8, so no pixel crosses a byte. At 4 bits, x = 1 has bit 4 and
            // shift 0, the low nibble; at 1 bit, x = 10 lands in byte 1 with shift 5. The mask
            // keeps a large index out of its neighbours.
            row[bit / 8] |= static_cast<std::uint8_t>((indices[y * w + x] & mask) << (8 - depth - bit % 8));
        }
    }
    const detail::IndexedForm form{static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                                   index0Transparent};
    return EncodePalettePng(form, palette, rows.data(), rowBytes);
}

}  // namespace pelloran

namespace pelloran {

// Takes four bytes per pixel in the order red, green, blue, alpha, top row first with no padding.
// Bytes past the last row are ignored, and any failure gives an empty result.
std::vector<std::uint8_t> EncodeRgbaPng(int width, int height, std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t stride = 4 * static_cast<std::size_t>(width);
    const std::size_t rowCount = static_cast<std::size_t>(height);
    if (rgba.size() < stride * rowCount) return {};
    std::vector<png_bytep> rows(rowCount);
    for (std::size_t y = 0; y < rowCount; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + y * stride);

    std::vector<std::uint8_t> out;
    detail::PngWriter writer{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, detail::WriteError,
                                              detail::IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const detail::WriteStructs owner(png, info);
    if (info == nullptr) return {};
    png_set_write_fn(png, &writer, detail::WriteToMemory, detail::FlushNothing);
    if (!detail::WriteRgbaRows(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                               rows.data())) {
        return {};
    }
    return out;
}

}  // namespace pelloran
