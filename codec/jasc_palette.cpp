#include "codec/jasc_palette.h"

#include <array>
#include <cstddef>

#include "common/file_system.h"
#include "common/safe_file.h"

namespace pelloran {

namespace {

// A palette of 256 colours with generous blanks fits many times over; more
// is no palette, and refusing it early bounds the work.
constexpr std::size_t kMaxFileSize = 64 * 1024;
constexpr int kMaxCount = 256;
constexpr std::size_t kKeptColours = 16;

std::optional<JascPalette> Refuse(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Palette files are plain ASCII; anything else (a picture picked by
// mistake, a word processor's file) is refused before it is read as lines.
bool IsTextByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (byte >= 0x20 && byte < 0x7F) || ch == '\t' || ch == '\r' || ch == '\n';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads a whole number of digits only (no sign) from the front of text,
// after any blanks; empty when there is none or it exceeds limit.
std::optional<int> TakeNumber(std::string_view& text, int limit) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t digits = 0;
    int value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        if (value > limit) return std::nullopt;  // also keeps value from overflowing
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// The whole line is one number of at most limit, nothing else.
std::optional<int> WholeLineNumber(std::string_view line, int limit) {
    const std::optional<int> value = TakeNumber(line, limit);
    if (!value || !TrimBlanks(line).empty()) return std::nullopt;
    return value;
}

// Three numbers 0 to 255 and nothing else, as one GBA colour.
std::optional<std::uint16_t> ColourLine(std::string_view line) {
    std::array<int, 3> rgb{};
    for (int& channel : rgb) {
        const std::optional<int> value = TakeNumber(line, 255);
        // The numbers must be apart: "1 2 3" but not "1 2 3x" or "1 23".
        if (!value || (!line.empty() && !IsBlank(line.front()))) return std::nullopt;
        channel = *value;
    }
    if (!TrimBlanks(line).empty()) return std::nullopt;
    // The top five bits, as the rest of the program compares colours.
    return static_cast<std::uint16_t>((rgb[0] >> 3) | ((rgb[1] >> 3) << 5) | ((rgb[2] >> 3) << 10));
}

std::string AtLine(std::size_t number, const char* reason) { return "line " + std::to_string(number) + ": " + reason; }

}  // namespace

std::string EncodeJascPalette(std::span<const std::uint16_t, 16> colours) {
    std::string out = "JASC-PAL\r\n0100\r\n16\r\n";
    const auto eight = [](unsigned colour, int shift) { return std::to_string(((colour >> shift) & 0x1F) * 255 / 31); };
    for (const std::uint16_t colour : colours) {
        out += eight(colour, 0) + ' ' + eight(colour, 5) + ' ' + eight(colour, 10) + "\r\n";
    }
    return out;
}

bool WriteJascPaletteFile(const std::string& path, std::span<const std::uint16_t, 16> colours, std::string* error) {
    const std::string text = EncodeJascPalette(colours);
    return WriteFileSafely(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
}

std::optional<JascPalette> DecodeJascPalette(std::string_view bytes, std::string* error) {
    if (bytes.size() > kMaxFileSize) return Refuse(error, "file too large for a palette");
    // A byte order mark, as some Windows editors put before text they save.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    for (const char ch : bytes) {
        if (!IsTextByte(ch)) return Refuse(error, "not a text file");
    }

    // What the next line that is not blank must be.
    enum class Expect { Signature, Version, Count, Colours } expect = Expect::Signature;
    int count = 0;
    int seen = 0;
    JascPalette palette;
    std::size_t lineNumber = 0;
    while (!bytes.empty()) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty()) continue;

        switch (expect) {
            case Expect::Signature:
                if (line != "JASC-PAL") return Refuse(error, "not a JASC palette");
                expect = Expect::Version;
                break;
            case Expect::Version:
                if (line != "0100") return Refuse(error, AtLine(lineNumber, "unknown palette version"));
                expect = Expect::Count;
                break;
            case Expect::Count: {
                const std::optional<int> value = WholeLineNumber(line, kMaxCount);
                if (!value || *value == 0) return Refuse(error, AtLine(lineNumber, "colour count not 1 to 256"));
                count = *value;
                expect = Expect::Colours;
                break;
            }
            case Expect::Colours: {
                if (seen == count) return Refuse(error, AtLine(lineNumber, "more colours than the count"));
                const std::optional<std::uint16_t> colour = ColourLine(line);
                if (!colour) return Refuse(error, AtLine(lineNumber, "not three numbers 0 to 255"));
                if (palette.colours.size() < kKeptColours) palette.colours.push_back(*colour);
                ++seen;
                break;
            }
        }
    }
    switch (expect) {
        case Expect::Signature: return Refuse(error, "empty file");
        case Expect::Version: return Refuse(error, "palette version missing");
        case Expect::Count: return Refuse(error, "colour count missing");
        case Expect::Colours: break;
    }
    if (seen < count) return Refuse(error, "fewer colours than the count");
    return palette;
}

std::optional<JascPalette> ReadJascPaletteFile(const std::string& path, std::string* error) {
    std::string bytes;
    const FileBytes read = ReadWholeFile(path, bytes, kMaxFileSize);
    if (!read.ok()) return Refuse(error, read.reason);
    return DecodeJascPalette(bytes, error);
}

}  // namespace pelloran
