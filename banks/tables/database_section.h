#pragma once
// Adding a section that the table finder made to a "pokeroms.ini" file, and
// the window's "Find tables" operation around it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "banks/window_port.h"
#include "common/strings.h"
#include "romdb/rom_database.h"

namespace pelloran {

// The line end a database text uses (that of its first line), CR LF when it has none.
std::string DatabaseLineEnd(std::string_view text);

// Byte position of the header line of record number (1, 2, ...) in a
// database text, read by the loader's line rules; empty when it has fewer.
std::optional<std::size_t> SectionHeaderPosition(std::string_view text, std::int32_t number);

// The section lines of a record's picture fields and table words, so that a
// database made from the built-in record keeps it.
std::string RecordSectionText(const RomRecord& record, std::string_view eol);

struct SectionInsert {
    std::string text;                 // the whole new file
    std::optional<std::string> before;  // the code of the section the new one went in front of
    bool changesOthers = false;       // another section would read differently (an inherit would find the new one)
};

// Puts section into a database text: at its end, or, when a record there
// already matches the ROM (code and revision), in front of that record, which
// would hide it otherwise. Every other byte is kept.
SectionInsert InsertSection(std::string_view text, std::string_view section, std::string_view code,
                            std::optional<std::uint8_t> revision);

// "Find tables": searches the ROM of txtRom, shows what it found, and on Yes
// adds the section to databaseFile (made from the database in use when it is
// missing), then calls reload. True when the file was written.
bool FindTablesAndAddSection(WindowPort& port, const RomDatabase& database, Language language,
                             const std::function<void()>& reload,
                             const std::string& databaseFile = "pokeroms.ini");

}  // namespace pelloran
