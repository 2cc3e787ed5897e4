/*
 * Parses a tab-separated table into a map from id to three language texts, and chooses a language
 * from a locale name. The map is built on the first lookup and kept until the program ends, so
 * later lookups only search it. Text takes its template from LookupText and then fills in the
 * numbered arguments.
 */
#include "common/strings.h"

#ifdef _WIN32
#include "common/windows_system.h"
#endif

#include <cstdlib>
#include <map>
#include <vector>

namespace pelloran {

extern const std::string_view kStringTableData;

namespace {

// Indexed by the numeric value of Language, so the table's columns after the id must keep that
// enum's order: English 0, Spanish 1, Swedish 2.
struct Entry {
    std::string texts[3];
};

// Undoes the escapes the table file uses for characters a TSV cell cannot hold.
std::string Unescape(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        // A backslash that ends the cell has nothing to escape and is kept. An unknown escape
        // gives the character after it, so a doubled backslash becomes one.
        if (cell[i] == '\\' && i + 1 < cell.size()) {
            const char next = cell[++i];
            if (next == 'n') out += "\r\n";
            else if (next == 't') out += '\t';
            else out += next;
        } else {
            out += cell[i];
        }
    }
    return out;
}

std::map<int, Entry> ParseTable() {
    std::map<int, Entry> table;
    std::string_view data = kStringTableData;
    while (!data.empty()) {
        const std::size_t eol = data.find('\n');
        std::string_view line = data.substr(0, eol);
        data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string_view> cells;
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            // For the last cell tab is npos, and substr clamps the huge count to the rest of the
            // line.
            cells.push_back(line.substr(start, tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (cells.size() != 4) continue;
        Entry entry;
        for (int k = 0; k < 3; ++k) entry.texts[k] = Unescape(cells[static_cast<std::size_t>(k) + 1]);
        // A later line with the same id replaces the earlier one; an id cell without a leading
        // number is filed under 0.
        table[std::atoi(std::string(cells[0]).c_str())] = std::move(entry);
    }
    return table;
}

const std::map<int, Entry>& Table() {
    static const std::map<int, Entry> table = ParseTable();
    return table;
}

}  // namespace

Language LanguageFromLocaleName(std::string_view name) {
    const std::size_t cut = name.find_first_of("_.@-");
    std::string code(name.substr(0, cut));
    for (char& c : code) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (code == "es") return Language::Spanish;
    if (code == "sv") return Language::Swedish;
    return Language::English;
}

Language LanguageFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable settles it even when it names neither Spanish nor Swedish:
        // LC_ALL=C gives English although LANG is sv_SE.
        if (value != nullptr && *value != '\0') return LanguageFromLocaleName(value);
    }
#ifdef _WIN32
    // Windows keeps the user's language in its settings, not in variables.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
        std::string ascii;
        for (const wchar_t* c = name; *c != L'\0' && *c < 0x80; ++c) ascii.push_back(static_cast<char>(*c));
        return LanguageFromLocaleName(ascii);
    }
#endif
    return Language::English;
}

std::optional<std::string> LookupText(int id, Language language) {
    const auto& table = Table();
    const auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    return found->second.texts[static_cast<int>(language)];
}

std::string Text(int id, Language language, std::initializer_list<std::string_view> args) {
    const std::string text = LookupText(id, language).value_or(std::string());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One digit is read, so "%12" is argument 1 followed by "2". A number with no argument
        // stays as written, and inserted arguments are not scanned again.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < args.size()) {
                out.append(*(args.begin() + index));
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace pelloran
