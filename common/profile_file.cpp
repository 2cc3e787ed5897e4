#include "common/profile_file.h"

#include <cstdint>
#include <optional>
#include <span>

#include "common/file_system.h"
#include "common/safe_file.h"

namespace pelloran {
namespace {

constexpr auto npos = std::string_view::npos;

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One line: its text is [begin, end), its line ending [end, next).
struct Line {
    std::size_t begin = 0, end = 0, next = 0;
};

Line LineAt(std::string_view text, std::size_t at) {
    const auto end = text.find_first_of("\r\n", at);
    if (end == npos) return {at, text.size(), text.size()};
    // The bounds test comes before the look at the next byte, so a CR that ends the text counts as
    // a lone CR. For "a\r\nb" read from 0, end is 1 and next is 3.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    return {at, end, end + (crlf ? 2 : 1)};
}

// What the first section named section holds for key.
struct Lookup {
    bool sectionFound = false;
    Line lastKeyLine;  // the section's header line while it has no key lines
    std::optional<Line> keyLine;
    // Both are views into the searched text and hold only until that text is changed or destroyed.
    std::string_view keyName, value;
};

Lookup Find(std::string_view text, std::string_view section, std::string_view key) {
    Lookup found;
    bool inside = false;
    for (std::size_t at = 0; at < text.size();) {
        const Line line = LineAt(text, at);
        at = line.next;
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        // A NUL ends the line's text, as it ends a C string.
        content = Trim(content.substr(0, content.find('\0')));
        if (content.empty() || content.front() == ';') continue;
        // A line that opens with "[" but has no "]" is no header; with an "=" it can still be a
        // key line.
        if (content.front() == '[' && content.find(']') != npos) {
            if (inside) break;  // only the first matching section counts
            inside = SameName(Trim(content.substr(1, content.rfind(']') - 1)), section);
            // Starting with the header as lastKeyLine lets a section without keys take its first
            // one right below the header.
            if (inside) found = {true, line, std::nullopt, {}, {}};
            continue;
        }
        const auto equals = content.find('=');
        if (!inside || equals == npos) continue;
        // Blank lines, comments and lines without "=" never get here, so a new key goes above
        // those that trail the section.
        found.lastKeyLine = line;
        const std::string_view name = Trim(content.substr(0, equals));
        if (SameName(name, key)) {
            found.keyLine = line;
            found.keyName = name;
            found.value = Trim(content.substr(equals + 1));
            break;
        }
    }
    return found;
}

// The whole file, or nothing when it is missing, not a regular file, or
// unreadable; a FIFO is never waited on.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes).ok()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t size) {
    // Without this, size - 1 below would wrap around and the result would not be cut at all.
    if (size == 0) return {};
    const std::optional<std::string> text = ReadFileBytes(path);
    std::string_view result = defaultValue;
    if (text) {
        const Lookup found = Find(*text, section, key);
        if (found.keyLine) {
            result = found.value;
            // The length test keeps a lone quote as it is. Trimming came earlier, so blanks inside
            // the quotes survive.
            if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') &&
                result.back() == result.front()) {
                result = result.substr(1, result.size() - 2);
            }
        }
    }
    // The default is cut as well: with size 4, "abcdef" becomes "abc".
    return std::string(result.substr(0, size - 1));
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    constexpr std::string_view kBreaking("\r\n\0", 3);
    for (const std::string_view part : {section, key, value}) {
        if (part.find_first_of(kBreaking) != npos) return false;
    }
    const PathKind kind = KindOf(path);
    if (kind == PathKind::Unknown) return false;
    const bool exists = kind != PathKind::Missing;
    std::string text;
    if (exists) {
        std::optional<std::string> bytes = ReadFileBytes(path);
        if (!bytes) return false;  // its other contents would be lost
        text = std::move(*bytes);
    }

    const Line first = LineAt(text, 0);
    const std::string eol = first.next > first.end ? text.substr(first.end, first.next - first.end) : "\r\n";
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    const Lookup found = Find(text, section, key);
    if (found.keyLine) {
        const Line line = *found.keyLine;
        text.replace(line.begin, line.end - line.begin, std::string(found.keyName) + "=" + std::string(value));
    } else if (found.sectionFound) {
        const Line line = found.lastKeyLine;
        if (line.next > line.end) {
            text.insert(line.next, keyLine + eol);
        } else {
            text.insert(line.end, eol + keyLine);  // the file ends without a line break; keep it so
        }
    } else {
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += eol;
        text.append("[").append(section).append("]").append(eol).append(keyLine).append(eol);
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return ReplaceFileContents(path, bytes, nullptr, IfMissing::Create, IfNotRegular::Stream) ==
           ReplaceStatus::Replaced;
}

bool ReplaceProfileFile(const std::string& path, std::string_view bytes) {
    const std::span<const std::uint8_t> contents(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return ReplaceFileContents(path, contents, nullptr, IfMissing::Create, IfNotRegular::Stream) ==
           ReplaceStatus::Replaced;
}

}  // namespace pelloran
