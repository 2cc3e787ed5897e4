/*
 * Gathers an ini text as lists of finished lines and joins them only when the text is asked for. A
 * section holds its header as its first line and the preamble has none, so raw lines and key lines
 * are treated alike on output. The helpers chain on this: the Ruby section is added first, others
 * follow it, and Text or WriteTo applies the line end.
 */
#include "tests/support/database_file.h"

#include <fstream>
#include <stdexcept>

#include "common/file_system.h"

namespace pelloran::testing {

DatabaseFile::Section& DatabaseFile::Section::Set(std::string_view key, std::string_view value) {
    lines_.push_back(std::string(key) + " = " + std::string(value));
    return *this;
}

DatabaseFile::Section& DatabaseFile::Section::Line(std::string_view line) {
    lines_.emplace_back(line);
    return *this;
}

// The reference belongs to this file object: lines added through it after the file was copied
// don't reach the copy.
DatabaseFile::Section& DatabaseFile::AddSection(std::string header_code_or_line) {
    Section& section = sections_.emplace_back();
    // The empty test has to come first, since front() on an empty string is undefined; an empty
    // argument gives "[]". Text starting with '[' isn't checked for a closing bracket, so a test
    // can write a broken header.
    if (header_code_or_line.empty() || header_code_or_line.front() != '[') {
        header_code_or_line = "[" + header_code_or_line + "]";
    }
    section.lines_.push_back(std::move(header_code_or_line));
    return section;
}

std::string DatabaseFile::Text(std::string_view lineEnd) const {
    std::string text;
    auto append = [&](const Section& section) {
        for (const std::string& line : section.lines_) {
            text += line;
            text += lineEnd;
        }
    };
    append(preamble_);
    for (const Section& section : sections_) append(section);
    return text;
}

void DatabaseFile::WriteTo(const std::string& path, std::string_view lineEnd) const {
    WriteTextFile(path, Text(lineEnd));
}

DatabaseFile::Section& AddRubyUs(DatabaseFile& file) {
    return file.AddSection("AXVE")
        .Set("name", "Ruby (US)")
        .Set("trainerpics", "&H1EC53C")
        .Set("trainerpals", "&H1EC7D4")
        .Set("trainerpiccount", "83")
        .Set("trainerbackpics", "&H1ECAE4")
        .Set("trainerbackpals", "&H1ECAFC")
        .Set("trainerbackpiccount", "3")
        .Set("monsterpics", "&H1E8354")
        .Set("monsterpals", "&H1EA5B4")
        .Set("monstershinypals", "&H1EB374")
        .Set("monsterpiccount", "440")
        .Set("monsterbackpics", "&H1E97F4");
}

DatabaseFile WithRubyUs() {
    DatabaseFile file;
    AddRubyUs(file);
    return file;
}

DatabaseFile WithRubyUsAndEmeraldFronts(std::string_view pics, std::string_view pals, int count) {
    DatabaseFile file = WithRubyUs();
    file.AddSection("BPEE")
        .Set("name", "Emerald")
        .Set("monsterpics", pics)
        .Set("monsterpals", pals)
        .Set("monsterpiccount", std::to_string(count));
    return file;
}

std::string RubyUsSection(std::string_view lineEnd) { return WithRubyUs().Text(lineEnd); }

void WriteTextFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only at that point still sets the stream's
    // error state for the test below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace pelloran::testing
