#pragma once
// Builds "pokeroms.ini" texts for tests: sections of key lines, with any raw
// line (comments, broken lines) where a test needs one.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pelloran::testing {

class DatabaseFile {
public:
    class Section {
    public:
        // Adds "key = value".
        Section& Set(std::string_view key, std::string_view value);
        // Adds a line exactly as given.
        Section& Line(std::string_view line);

    private:
        friend class DatabaseFile;
        std::vector<std::string> lines_;
    };

    // A code such as "AXVE" becomes the header "[AXVE]"; text that starts
    // with '[' is taken as the whole header line.
    Section& AddSection(std::string header_code_or_line);
    // The lines written before the first header.
    Section& Preamble() { return preamble_; }

    // The whole file, every line (the last one too) ended by lineEnd.
    std::string Text(std::string_view lineEnd = "\r\n") const;
    void WriteTo(const std::string& path, std::string_view lineEnd = "\r\n") const;

private:
    Section preamble_;
    std::deque<Section> sections_;  // a deque keeps handed-out references valid
};

// Adds a section [AXVE] with the Ruby (US) name and picture fields.
DatabaseFile::Section& AddRubyUs(DatabaseFile& file);
DatabaseFile WithRubyUs();
// The same with a section for a ROM of Emerald's game code (two-frame
// fronts) holding only count Pokemon pictures, at pics and pals.
DatabaseFile WithRubyUsAndEmeraldFronts(std::string_view pics, std::string_view pals, int count);
std::string RubyUsSection(std::string_view lineEnd = "\r\n");

// Writes bytes to path, replacing the file; throws when it cannot.
void WriteTextFile(const std::string& path, std::string_view bytes);

}  // namespace pelloran::testing
