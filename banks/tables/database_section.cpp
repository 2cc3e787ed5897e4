/*
 * Finds the tables of a ROM and adds a section for them to the text of the ROM database, asking
 * the user before a file is changed. FindTablesAndAddSection reads the ROM, searches it and picks
 * the text to extend; InsertSection then builds the new text in memory and parses the old and the
 * new to see whether another record would change. Only when none would, and the user says Yes, is
 * the file replaced and the database reloaded. The line helpers turn a record's number into a byte
 * position, so they have to count sections just as the parser does.
 */
#include "banks/tables/database_section.h"

#include <iterator>
#include <vector>

#include "banks/rom/rom_access.h"
#include "banks/tables/table_finder.h"
#include "common/file_system.h"
#include "common/profile_file.h"
#include "common/text.h"

namespace pelloran {
namespace {

// Takes the messages of a parse nobody sees.
class QuietSink : public MessageSink {
public:
    // InsertSection parses two texts for each insert; answering Ok here keeps both from putting
    // messages in front of the user.
    MessageAnswer ShowMessage(const std::string&, MessageStyle, const std::string&) override {
        return MessageAnswer::Ok;
    }
};

// The text from begin to end leaves out the line break, and next is where the following line
// starts. On a last line without a break, next equals end.
struct LineSpan {
    std::size_t begin, end, next;
};

LineSpan LineAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    // CR LF, a lone LF and a lone CR each end one line. For "ab\r\ncd" from 0, end is 2 and next
    // is 4; taking the CR alone would leave an empty line before "cd".
    if (next < text.size() && text[next] == '\n' && (next == end || text[next - 1] == '\r')) ++next;
    return {at, end, next};
}

// Whether a line is a section header once the comment is cut and the
// blanks trimmed, as the loader reads it.
bool IsHeader(std::string_view line) {
    std::string_view l = line;
    // A semicolon wins over an apostrophe, wherever each stands: "[A'B] ; x" is cut at the
    // semicolon and is still a header. The apostrophe starts a comment only in a line without a
    // semicolon.
    const std::size_t semicolon = l.find(';');
    if (semicolon != std::string_view::npos) {
        l = l.substr(0, semicolon);
    } else if (const std::size_t apostrophe = l.find('\''); apostrophe != std::string_view::npos) {
        l = l.substr(0, apostrophe);
    }
    // Only spaces are trimmed, so a header with a tab in front is not taken for one. A line that
    // is empty or all comment stops here, before front and back are used on an empty view.
    const std::size_t first = l.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    l = l.substr(first, l.find_last_not_of(' ') - first + 1);
    return l.size() >= 2 && l.front() == '[' && l.back() == ']';
}

// An empty file gives an empty string and a failed read gives nullopt, so callers can tell the two
// apart.
std::optional<std::string> ReadAll(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes).ok()) return std::nullopt;
    return bytes;
}

}  // namespace

// The first line's break stands for the whole text, even if later lines use another. A text
// without a break, the empty one included, gets CR LF.
std::string DatabaseLineEnd(std::string_view text) {
    const LineSpan first = LineAt(text, 0);
    if (first.next > first.end) return std::string(text.substr(first.end, first.next - first.end));
    return "\r\n";
}

// Numbers count from 1 in file order, and the result is the byte offset at which the header's line
// starts. A number below 1 or past the last header gives nullopt.
std::optional<std::size_t> SectionHeaderPosition(std::string_view text, std::int32_t number) {
    std::int32_t seen = 0;
    for (std::size_t at = 0; at < text.size();) {
        const LineSpan line = LineAt(text, at);
        // The count goes up only for headers, because the right side of && is skipped for other
        // lines.
        if (IsHeader(text.substr(line.begin, line.end - line.begin)) && ++seen == number) return line.begin;
        if (line.next == at) break;
        at = line.next;
    }
    return std::nullopt;
}

std::string RecordSectionText(const RomRecord& r, std::string_view eol) {
    const std::string end(eol);
    std::string text = "[" + r.code + "]" + end + "name = " + r.name + end;
    // Revision 0 is written like any other; the line is left out only when the record has no
    // revision.
    if (r.revision) text += "revision = " + std::to_string(*r.revision) + end;
    const std::pair<const char*, std::int32_t> fields[] = {
        {"monsterpics", r.monsterpics},         {"monsterbackpics", r.monsterbackpics},
        {"monsterpals", r.monsterpals},         {"monstershinypals", r.monstershinypals},
        {"monsterpiccount", r.monsterpiccount}, {"trainerpics", r.trainerpics},
        {"trainerpals", r.trainerpals},         {"trainerpiccount", r.trainerpiccount},
        {"trainerbackpics", r.trainerbackpics}, {"trainerbackpals", r.trainerbackpals},
        {"trainerbackpiccount", r.trainerbackpiccount}, {"monsterpicsref", r.monsterpicsref},
        {"monsterbackpicsref", r.monsterbackpicsref},   {"monsterpalsref", r.monsterpalsref},
        {"monstershinypalsref", r.monstershinypalsref}, {"trainerpicsref", r.trainerpicsref},
        {"trainerpalsref", r.trainerpalsref},   {"trainerbackpicsref", r.trainerbackpicsref},
        {"trainerbackpalsref", r.trainerbackpalsref},
    };
    for (const auto& [key, value] : fields) {
        const std::string_view k(key);
        // The key's ending decides the form: counts are plain decimal numbers, and other values go
        // through DatabaseOffset. Negative values, such as the -1 that marks pictures kept
        // uncompressed, stay decimal as well.
        const bool count = k.ends_with("count");
        text += std::string(key) + " = " + (count || value < 0 ? std::to_string(value) : DatabaseOffset(value)) + end;
        // Written only where given, so sections of the other games stay as they were.
        if (k == "trainerbackpics" && r.trainerbackrawpics != 0) {
            text += "trainerbackrawpics = " +
                    (r.trainerbackrawpics < 0 ? std::to_string(r.trainerbackrawpics)
                                              : DatabaseOffset(r.trainerbackrawpics)) +
                    end;
        }
    }
    // The icon, footprint, names and overworld keys only where given, as trainerbackrawpics.
    const std::pair<const char*, std::int32_t> iconFields[] = {
        {"monstericons", r.monstericons},
        {"monstericonpalindices", r.monstericonpalindices},
        {"monstericonpals", r.monstericonpals},
        {"monstericonpalcount", r.monstericonpalcount},
        {"monsterfootprints", r.monsterfootprints},
        {"monsterfootprintcount", r.monsterfootprintcount},
        {"monstericonsref", r.monstericonsref},
        {"monstericonpalindicesref", r.monstericonpalindicesref},
        {"monstericonpalsref", r.monstericonpalsref},
        {"monsterfootprintsref", r.monsterfootprintsref},
        {"monsternames", r.monsternames},
        {"monsternamescount", r.monsternamescount},
        {"overworlds", r.overworlds},
        {"overworldcount", r.overworldcount},
        {"overworldpals", r.overworldpals},
        {"overworldpalcount", r.overworldpalcount},
        {"overworldsref", r.overworldsref},
        {"overworldpalsref", r.overworldpalsref},
    };
    for (const auto& [key, value] : iconFields) {
        // Zero means the key was not given. The keys of the first list are written even at zero.
        if (value == 0) continue;
        const bool count = std::string_view(key).ends_with("count");
        text += std::string(key) + " = " + (count || value < 0 ? std::to_string(value) : DatabaseOffset(value)) + end;
    }
    return text;
}

// The new section goes in front of the record that the code and revision already lead to, or at
// the end when there is none. The result is only a text: the caller must look at changesOthers
// before writing it.
SectionInsert InsertSection(std::string_view text, std::string_view section, std::string_view code,
                            std::optional<std::uint8_t> revision) {
    QuietSink quiet;
    const RomDatabase before = ParseRomDatabase(text, quiet);
    const std::int16_t match = before.FindRomIndex(code, revision);
    const std::string eol = DatabaseLineEnd(text);
    SectionInsert result;
    // The parser's record number is used here as a count of headers, which holds only while
    // IsHeader and the parser agree on what a header is.
    const std::optional<std::size_t> at = match > 0 ? SectionHeaderPosition(text, match) : std::nullopt;
    if (at) {
        result.text = std::string(text.substr(0, *at)) + std::string(section) + eol + std::string(text.substr(*at));
        // Set only when the section went in front of another; the caller picks its question by it.
        result.before = before.Record(match).code;
    } else {
        result.text = std::string(text);
        // An unfinished last line is ended first, or the new header would be joined to it. The
        // next eol leaves a blank line between the sections, and an empty text gets neither.
        if (!result.text.empty() && result.text.back() != '\n' && result.text.back() != '\r') result.text += eol;
        if (!result.text.empty()) result.text += eol;
        result.text += section;
    }
    // Every record of the old text must read the same in the new one, the
    // new section aside: an "inherit" that would now find the new section
    // would quietly change another release's tables.
    const RomDatabase after = ParseRomDatabase(result.text, quiet);
    // An inserted section takes the number of the match and moves the match up by one; an appended
    // one is the last.
    const std::int32_t inserted = at ? match : after.RomCount();
    // Exactly one record more is expected. This also keeps j within the new records in the loop
    // below.
    if (after.RomCount() != before.RomCount() + 1) {
        result.changesOthers = true;
    } else {
        for (std::int32_t i = 1, j = 1; i <= before.RomCount(); ++i, ++j) {
            // Steps over the new section. With three old records and the new one at 2, the pairs
            // compared are 1 and 1, 2 and 3, 3 and 4.
            if (j == inserted) ++j;
            if (!(before.Record(i) == after.Record(j))) {
                result.changesOthers = true;
                break;
            }
        }
    }
    return result;
}

// Returns true only once the file has been replaced; an error, a refusal or any answer but Yes
// returns false with the file not replaced by this function.
bool FindTablesAndAddSection(WindowPort& port, const RomDatabase& database, Language language,
                             const std::function<void()>& reload, const std::string& databaseFile) {
    const std::string title = Text(msg::FindTablesTitle, language);
    // The views in args may point at temporaries such as the result of DisplayText. Those last
    // until the call to show ends, so nothing may hold on to them longer.
    auto show = [&](int id, MessageStyle style, std::initializer_list<std::string_view> args) {
        return port.ShowMessage(Text(id, language, args), style, title);
    };
    // The name as it stands in the box opens the ROM; the converted one is for messages only.
    const std::string romName = port.Text(Box::Rom);
    const std::string romText = DisplayText(romName);

    std::vector<std::uint8_t> bytes;
    {
        RomFile rom;
        if (rom.Open(romName) != OpenStatus::Opened) {
            show(msg::RomNotOpened, MessageStyle::OkExclamation, {romText});
            return false;
        }
        bytes.resize(static_cast<std::size_t>(rom.Size()));
        // A short read is treated like a ROM that did not open, so the search never runs on a
        // partly filled buffer.
        if (rom.ReadAt(0, bytes) != bytes.size()) {
            show(msg::RomNotOpened, MessageStyle::OkExclamation, {romText});
            return false;
        }
    }
    const TableSearch search = FindTables(bytes);
    if (search.status == TableSearch::Status::NotGbaRom) {
        show(msg::NotGbaRom, MessageStyle::OkExclamation, {romText});
        return false;
    }
    if (search.status == TableSearch::Status::NothingFound) {
        show(msg::NoTablesFound, MessageStyle::OkExclamation, {romText});
        return false;
    }

    // The working folder's file, or a copy of the database in use.
    std::string text;
    if (const PathKind kind = KindOf(databaseFile); kind != PathKind::Missing && kind != PathKind::Unknown) {
        const std::optional<std::string> existing = ReadAll(databaseFile);
        // A file that is there but can't be read ends the work. Going on with the database in use
        // would let the later replacement discard what the file holds.
        if (!existing) {
            show(msg::DatabaseNotRead, MessageStyle::OkExclamation, {DisplayText(databaseFile)});
            return false;
        }
        text = *existing;
    } else if (!database.SourceFile().empty()) {
        // Copying the source file's text keeps its comments and layout, which a text rebuilt from
        // the records would lose.
        const std::optional<std::string> source = ReadAll(database.SourceFile());
        if (!source) {
            show(msg::DatabaseNotRead, MessageStyle::OkExclamation, {DisplayText(database.SourceFile())});
            return false;
        }
        text = *source;
    } else {
        for (const RomRecord& record : database.Records()) text += RecordSectionText(record, "\r\n") + "\r\n";
    }

    const std::string eol = DatabaseLineEnd(text);
    const std::optional<std::uint8_t> revision = search.revision;
    // The section is written with the line ends of the text it joins, so the file does not become
    // mixed.
    const SectionInsert insert = InsertSection(text, SectionText(search, eol), search.code, revision);
    const std::string file = DisplayText(databaseFile);
    // Message texts break their lines with CR LF.
    const std::string shown = DisplayText(SectionText(search, "\r\n"));
    // Refused before the question is put, so the user is never asked to agree to a text that
    // alters other records. An appended section has no record behind it, and the message then
    // names the new code.
    if (insert.changesOthers) {
        show(msg::SectionWouldChangeOthers, MessageStyle::OkExclamation,
             {DisplayText(insert.before.value_or(search.code)), file});
        return false;
    }
    const MessageAnswer answer =
        insert.before ? show(msg::FindTablesQuestionInFront, MessageStyle::YesNo,
                             {romText, shown, file, DisplayText(*insert.before)})
                      : show(msg::FindTablesQuestion, MessageStyle::YesNo, {romText, shown, file});
    if (answer != MessageAnswer::Yes) return false;
    if (!ReplaceProfileFile(databaseFile, insert.text)) {
        show(msg::DatabaseNotWritten, MessageStyle::OkExclamation, {file});
        return false;
    }
    // Runs after the replacement so that it can read the new file. An empty function is allowed
    // and skipped, as calling one would throw.
    if (reload) reload();
    show(msg::SectionAdded, MessageStyle::OkInformation, {file});
    return true;
}

}  // namespace pelloran
