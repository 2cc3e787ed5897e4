// Loader of "pokeroms.ini" and the lookup by game code.
//
// The file is read line by line; CR LF, a lone CR and a lone LF each end a
// line, and a last line without a line end counts too. Other bytes, NUL
// included, are ordinary characters. Each line: one blank added at each end,
// the comment cut off (at the first ';', or when there is none at the first
// '\''), spaces trimmed, empty lines skipped. "[xxxx]" opens a record whose
// code is the next four characters upper-cased; any other line must be
// "key = value".
//
// Loading stops at the first line it cannot take, and the records begun so
// far stay, the current one filled up to that line:
// - a line that is neither a header nor holds '=': "Expected equal sign in
//   line '...'.";
// - a number the lenient reader cannot represent, or whose nearest whole
//   number does not fit the field: "Number out of range in line '...'.".
// Key lines before the first header have no record to fill: they are traced
// like any other key line and otherwise skipped.
//
// A path that cannot be opened as a regular file to read (missing, a
// directory, no permission) gives the built-in Ruby (US) record. When reading
// fails after the file was opened, the complete lines read so far are parsed
// (a cut-off last line could hold half a number) and a message says so,
// unless parsing already stopped with a message of its own.

#include "romdb/rom_database.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "common/file_system.h"
#include "common/numbers.h"
#include "common/text.h"
#include "romdb/trace.h"

#ifndef PELLORAN_DATABASE_DOWNLOAD_PAGE
#define PELLORAN_DATABASE_DOWNLOAD_PAGE "/usr/local/share/pelloran/pokeroms.ini"
#endif

namespace pelloran {
namespace {

TraceWatcher& Watcher() {
    static TraceWatcher watcher;
    return watcher;
}

void TraceLine(const std::string& text) {
    Trace(text);
    if (Watcher()) Watcher()(text);
}

enum class FieldKind { Text, Int16, Int32, Int32Of16, Byte };

struct Field {
    std::string_view key;
    FieldKind kind;
    std::string RomRecord::*text = nullptr;
    std::int16_t RomRecord::*int16 = nullptr;
    std::int32_t RomRecord::*int32 = nullptr;
    std::optional<std::uint8_t> RomRecord::*byte = nullptr;
};

constexpr Field TextField(std::string_view key, std::string RomRecord::*member) {
    return {key, FieldKind::Text, member, nullptr, nullptr, nullptr};
}
constexpr Field Int16Field(std::string_view key, std::int16_t RomRecord::*member) {
    return {key, FieldKind::Int16, nullptr, member, nullptr, nullptr};
}
constexpr Field Int32Field(std::string_view key, std::int32_t RomRecord::*member) {
    return {key, FieldKind::Int32, nullptr, nullptr, member, nullptr};
}
constexpr Field Int32Of16Field(std::string_view key, std::int32_t RomRecord::*member) {
    return {key, FieldKind::Int32Of16, nullptr, nullptr, member, nullptr};
}
// A header byte: 0 to 255, anything else could never match a ROM.
constexpr Field ByteField(std::string_view key, std::optional<std::uint8_t> RomRecord::*member) {
    return {key, FieldKind::Byte, nullptr, nullptr, nullptr, member};
}

// The keys of the picture and game data, each naming the field of the
// same name, and the revision the record is for.
constexpr Field kFields[] = {
    ByteField("revision", &RomRecord::revision),
    TextField("name", &RomRecord::name),
    Int32Of16Field("romtype", &RomRecord::romtype),
    Int32Of16Field("language", &RomRecord::language),
    Int32Field("cries", &RomRecord::cries),
    Int32Field("mapheaders", &RomRecord::mapheaders),
    Int32Field("maps", &RomRecord::maps),
    Int32Field("maplabels", &RomRecord::maplabels),
    Int32Field("monsternames", &RomRecord::monsternames),
    Int32Field("monsterbasestats", &RomRecord::monsterbasestats),
    Int32Field("monsterdexdata", &RomRecord::monsterdexdata),
    Int32Field("trainerclasses", &RomRecord::trainerclasses),
    Int32Field("trainerdata", &RomRecord::trainerdata),
    Int32Field("trainerpics", &RomRecord::trainerpics),
    Int32Field("trainerpals", &RomRecord::trainerpals),
    Int32Field("trainerpiccount", &RomRecord::trainerpiccount),
    Int32Field("trainerbackpics", &RomRecord::trainerbackpics),
    Int32Field("trainerbackpals", &RomRecord::trainerbackpals),
    Int16Field("trainerbackpiccount", &RomRecord::trainerbackpiccount),
    Int32Field("itemnames", &RomRecord::itemnames),
    Int32Field("monsterpics", &RomRecord::monsterpics),
    Int32Field("monsterpals", &RomRecord::monsterpals),
    Int32Field("monstershinypals", &RomRecord::monstershinypals),
    Int16Field("monsterpiccount", &RomRecord::monsterpiccount),
    Int16Field("monsterframes", &RomRecord::monsterframes),
    Int32Field("monsterbackpics", &RomRecord::monsterbackpics),
    TextField("worldmap", &RomRecord::worldmap),
    Int16Field("homelevel", &RomRecord::homelevel),
    Int32Field("spritebase", &RomRecord::spritebase),
    Int32Field("spritecolors", &RomRecord::spritecolors),
    Int32Field("spritenormalset", &RomRecord::spritenormalset),
    Int32Field("spritesmallset", &RomRecord::spritesmallset),
    Int32Field("spritelargeset", &RomRecord::spritelargeset),
    Int32Field("wildpokemon", &RomRecord::wildpokemon),
    Int32Field("fontgfx", &RomRecord::fontgfx),
    Int32Field("fontwidths", &RomRecord::fontwidths),
    Int32Field("attacknamelist", &RomRecord::attacknamelist),
    Int32Field("attacktable", &RomRecord::attacktable),
    Int32Field("startposboy", &RomRecord::startposboy),
    Int32Field("startposgirl", &RomRecord::startposgirl),
    TextField("musiclist", &RomRecord::musiclist),
    Int32Field("monsterpicsref", &RomRecord::monsterpicsref),
    Int32Field("monsterbackpicsref", &RomRecord::monsterbackpicsref),
    Int32Field("monsterpalsref", &RomRecord::monsterpalsref),
    Int32Field("monstershinypalsref", &RomRecord::monstershinypalsref),
    Int32Field("trainerpicsref", &RomRecord::trainerpicsref),
    Int32Field("trainerpalsref", &RomRecord::trainerpalsref),
    Int32Field("trainerbackpicsref", &RomRecord::trainerbackpicsref),
    Int32Field("trainerbackpalsref", &RomRecord::trainerbackpalsref),
    Int32Field("trainerbackrawpics", &RomRecord::trainerbackrawpics),
    Int32Field("monstericons", &RomRecord::monstericons),
    Int32Field("monstericonpalindices", &RomRecord::monstericonpalindices),
    Int32Field("monstericonpals", &RomRecord::monstericonpals),
    Int16Field("monstericonpalcount", &RomRecord::monstericonpalcount),
    Int32Field("monsterfootprints", &RomRecord::monsterfootprints),
    Int16Field("monsterfootprintcount", &RomRecord::monsterfootprintcount),
    Int32Field("monstericonsref", &RomRecord::monstericonsref),
    Int32Field("monstericonpalindicesref", &RomRecord::monstericonpalindicesref),
    Int32Field("monstericonpalsref", &RomRecord::monstericonpalsref),
    Int32Field("monsterfootprintsref", &RomRecord::monsterfootprintsref),
    Int16Field("monsternamescount", &RomRecord::monsternamescount),
    Int32Field("overworlds", &RomRecord::overworlds),
    Int16Field("overworldcount", &RomRecord::overworldcount),
    Int32Field("overworldsref", &RomRecord::overworldsref),
    Int32Field("overworldpals", &RomRecord::overworldpals),
    Int16Field("overworldpalcount", &RomRecord::overworldpalcount),
    Int32Field("overworldpalsref", &RomRecord::overworldpalsref),
};
static_assert(std::size(kFields) == 67);

const Field* FindField(std::string_view key) {
    for (const Field& field : kFields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// Stores value into the field; false when it is no number that fits.
bool StoreValue(const Field& field, std::string_view value, RomRecord& record) {
    if (field.kind == FieldKind::Text) {
        record.*field.text = std::string(value);
        return true;
    }
    const std::optional<double> number = ParseNumber(value);
    if (!number) return false;
    switch (field.kind) {
        case FieldKind::Int16: {
            const std::optional<std::int16_t> whole = RoundToWhole<std::int16_t>(*number);
            if (!whole) return false;
            record.*field.int16 = *whole;
            return true;
        }
        case FieldKind::Int32Of16: {
            const std::optional<std::int16_t> whole = RoundToWhole<std::int16_t>(*number);
            if (!whole) return false;
            record.*field.int32 = *whole;
            return true;
        }
        case FieldKind::Int32: {
            const std::optional<std::int32_t> whole = RoundToWhole<std::int32_t>(*number);
            if (!whole) return false;
            record.*field.int32 = *whole;
            return true;
        }
        case FieldKind::Byte: {
            const std::optional<std::uint8_t> whole = RoundToWhole<std::uint8_t>(*number);
            if (!whole) return false;
            record.*field.byte = *whole;
            return true;
        }
        case FieldKind::Text:
            break;
    }
    return false;
}

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// Position of the first CR or LF from pos on, or contents.size(). A plain
// loop: find_first_of with a two-character set is far slower per byte.
std::size_t LineEnd(std::string_view contents, std::size_t pos) {
    while (pos < contents.size() && contents[pos] != '\r' && contents[pos] != '\n') ++pos;
    return pos;
}

void ShowStop(MessageSink& sink, std::string_view what, std::string_view line) {
    sink.ShowMessage(std::string(what) + " in line '" + DisplayText(line) + "'.", MessageStyle::Ok,
                     std::string(kAppTitle));
}

class Parser {
public:
    explicit Parser(MessageSink& sink) : sink_(sink) {}

    // Runs every line of contents; false when a line stopped the loading.
    bool Run(std::string_view contents) {
        TraceLine("Commencing...");
        // Notepad and other editors start a UTF-8 file with a byte-order
        // mark; it is no part of the first line.
        std::size_t pos = contents.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        while (pos < contents.size()) {
            const std::size_t end = LineEnd(contents, pos);
            if (end == contents.size()) return Line(contents.substr(pos));
            if (!Line(contents.substr(pos, end - pos))) return false;
            pos = end + 1;
            if (contents[end] == '\r' && pos < contents.size() && contents[pos] == '\n') ++pos;
        }
        return true;
    }

    std::vector<RomRecord> TakeRecords() { return std::move(records_); }

private:
    bool Line(std::string_view raw) {
        padded_.clear();
        padded_.push_back(' ');
        padded_.append(raw);
        padded_.push_back(' ');
        std::string_view line = padded_;
        if (const std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos) {
            line = line.substr(0, semicolon);
        } else if (const std::size_t apostrophe = line.find('\''); apostrophe != std::string_view::npos) {
            line = line.substr(0, apostrophe);
        }
        line = TrimSpaces(line);
        if (line.empty()) return true;

        if (line.front() == '[' && line.back() == ']') {
            RomRecord& record = records_.emplace_back();
            record.code = AnsiUpper(line.substr(1, 4));
            TraceLine("Starting ROM code " + record.code + "...");
            return true;
        }

        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            ShowStop(sink_, "Expected equal sign", line);
            return false;
        }
        const std::string key = AnsiLower(TrimSpaces(line.substr(0, equals)));
        const std::string_view value = TrimSpaces(line.substr(equals + 1));
        TraceLine(key + " = " + std::string(value));

        if (key == "inherit") {
            if (!records_.empty()) Inherit(value);
            return true;
        }
        const Field* field = FindField(key);
        if (field == nullptr) {
            TraceLine("Unknown keyword \"" + key + "\" in INI. Ignored.");
            return true;
        }
        if (records_.empty()) return true;
        if (!StoreValue(*field, value, records_.back())) {
            ShowStop(sink_, "Number out of range", line);
            return false;
        }
        return true;
    }

    // The first record with that code, the current one included as the last
    // candidate, becomes the current one's starting point; its code stays.
    void Inherit(std::string_view code) {
        RomRecord& current = records_.back();
        for (const RomRecord& source : records_) {
            if (source.code != code) continue;
            if (&source != &current) {
                std::string own = std::move(current.code);
                current = source;
                current.code = std::move(own);
            }
            return;
        }
    }

    MessageSink& sink_;
    std::vector<RomRecord> records_;
    std::string padded_;  // reused so that every line does not allocate anew
};

RomDatabase UseBuiltIn(const std::string& path, MessageSink& sink) {
    sink.ShowMessage(DisplayText(path) + " not found. Download it from " + std::string(DatabaseDownloadPage()) +
                         "\r\n\r\nUsing built-in Ruby (US) data...",
                     MessageStyle::OkExclamation, std::string(kAppTitle));
    return RomDatabase({BuiltInRecord()});
}

}  // namespace

void SetTraceWatcher(TraceWatcher watcher) { Watcher() = std::move(watcher); }

RomRecord BuiltInRecord() {
    RomRecord r;
    r.code = "AXVE";
    r.revision = 0;
    r.name = "Ruby (failsave)";
    r.romtype = 0;
    r.language = 0;
    r.cries = 0x452580;
    r.mapheaders = 0x53324;
    r.maps = 0x5326C;
    r.maplabels = 0xFBFE0;
    r.monsternames = 0x3DDBC;
    r.monsternamescount = 412;
    r.monsterbasestats = 0x1FEC34;
    r.monsterdexdata = 0x3B1858;
    r.trainerclasses = 0x1F0208;
    r.trainerdata = 0x1F0525;
    r.trainerpics = 0x1EC53C;
    r.trainerpals = 0x1EC7D4;
    r.trainerpiccount = 83;
    r.trainerbackpics = 0x1ECAE4;
    r.trainerbackpals = 0x1ECAFC;
    r.trainerbackpiccount = 3;
    r.itemnames = 0x3C5564;
    r.monsterpics = 0x1E8354;
    r.monsterpals = 0x1EA5B4;
    r.monstershinypals = 0x1EB374;
    r.monsterpiccount = 440;
    r.monsterframes = 0;
    r.monsterbackpics = 0x1E97F4;
    r.worldmap = "hoennmap.bmp";
    r.homelevel = 9;
    r.spritebase = 0x3718D4;
    r.spritecolors = 0x323BA8;
    r.spritenormalset = 0x3712BC;
    r.spritesmallset = 0x371244;
    r.spritelargeset = 0x371334;
    r.wildpokemon = 0x39D454;
    // fontgfx .. startposgirl and musiclist stay 0 / empty.
    // The words of Ruby's code that load the tables, so that a hack that
    // moved them is followed even without a database file.
    r.monsterpicsref = 0xD324;
    r.monsterbackpicsref = 0xD3D8;
    r.monsterpalsref = 0x40954;
    r.monstershinypalsref = 0x4098C;
    r.trainerpicsref = 0x31ADC;
    r.trainerpalsref = 0x31AF0;
    r.trainerbackpicsref = 0x31B60;
    r.trainerbackpalsref = 0x30E14;
    r.monstericons = 0x3BBD20;
    r.monstericonpalindices = 0x3BC400;
    r.monstericonpals = 0x3BC5B8;
    r.monstericonpalcount = 3;
    r.monsterfootprints = 0x3B4EE4;
    r.monsterfootprintcount = 413;
    r.monstericonsref = 0x99AA0;
    r.monstericonpalindicesref = 0x99BB0;
    r.monstericonpalsref = 0x9D53C;
    r.monsterfootprintsref = 0x917C8;
    r.overworlds = 0x36DC58;
    r.overworldcount = 218;
    r.overworldsref = 0x5BC3C;
    r.overworldpals = 0x37377C;
    r.overworldpalcount = 27;
    r.overworldpalsref = 0x5BE20;
    return r;
}

std::int16_t RomDatabase::FindRomIndex(std::string_view code) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].code != code) continue;
        // The number is 16-bit; a first match beyond 32767 cannot be told, so
        // it is reported like no match rather than as a wrong record.
        if (i + 1 > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return -1;
        return static_cast<std::int16_t>(i + 1);
    }
    return -1;
}

std::int16_t RomDatabase::FindRomIndex(std::string_view code, std::optional<std::uint8_t> revision) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const RomRecord& record = records_[i];
        if (record.code != code) continue;
        if (record.revision && record.revision != revision) continue;
        if (i + 1 > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return -1;
        return static_cast<std::int16_t>(i + 1);
    }
    return -1;
}

std::string_view DatabaseDownloadPage() { return PELLORAN_DATABASE_DOWNLOAD_PAGE; }

RomDatabase ParseRomDatabase(std::string_view contents, MessageSink& sink) {
    Parser parser(sink);
    parser.Run(contents);
    return RomDatabase(parser.TakeRecords());
}

RomDatabase LoadRomDatabase(const std::string& path, MessageSink& sink) {
    // A FIFO or device is no database, and is never waited on.
    std::string contents;
    const FileBytes read = ReadWholeFile(path, contents);
    if (!read.ok() && read.status != FileBytes::Status::ReadFailed) return UseBuiltIn(path, sink);
    const bool complete = read.ok();

    if (!complete) {
        const std::size_t lastEnd = contents.find_last_of("\r\n");
        contents.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    Parser parser(sink);
    const bool finished = parser.Run(contents);
    if (!complete && finished) {
        sink.ShowMessage("Could not read '" + DisplayText(path) + "' to its end; using the records read so far.",
                         MessageStyle::OkExclamation, std::string(kAppTitle));
    }
    RomDatabase database(parser.TakeRecords());
    database.SetSourceFile(path);
    return database;
}

}  // namespace pelloran
