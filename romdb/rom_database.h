#pragma once
// The ROM database: which tables each game keeps where, read from the
// "pokeroms.ini" text file, with one built-in record when it is missing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/messages.h"

namespace pelloran {

// One section of the database. Texts are the file's bytes (Windows-1252).
// Fields holding a 16-bit value in 32 bits are int32_t like the others; the
// loader keeps them in -32768..32767.
struct RomRecord {
    std::string code;
    // The cartridge header's revision byte this record is for; empty for
    // every revision. Releases that share a game code keep their tables in
    // different places, so a record must not be taken for the wrong one.
    std::optional<std::uint8_t> revision;
    std::string name;
    std::int32_t romtype = 0;       // 16-bit value
    std::int32_t language = 0;      // 16-bit value
    std::int32_t cries = 0;
    std::int32_t mapheaders = 0;
    std::int32_t maps = 0;
    std::int32_t maplabels = 0;
    // The file offset of a word of the game's code holding the names
    // table's ROM address, and the table's number of entries (0: 412).
    std::int32_t monsternames = 0;
    std::int16_t monsternamescount = 0;
    std::int32_t monsterbasestats = 0;
    std::int32_t monsterdexdata = 0;
    std::int32_t trainerclasses = 0;
    std::int32_t trainerdata = 0;
    std::int32_t trainerpics = 0;
    std::int32_t trainerpals = 0;
    std::int32_t trainerpiccount = 0;
    std::int32_t trainerbackpics = 0;
    std::int32_t trainerbackpals = 0;
    std::int16_t trainerbackpiccount = 0;
    std::int32_t itemnames = 0;
    std::int32_t monsterpics = 0;
    std::int32_t monsterpals = 0;
    std::int32_t monstershinypals = 0;
    std::int16_t monsterpiccount = 0;
    std::int16_t monsterframes = 0;
    std::int32_t monsterbackpics = 0;
    std::string worldmap;
    std::int16_t homelevel = 0;
    std::int32_t spritebase = 0;
    std::int32_t spritecolors = 0;
    std::int32_t spritenormalset = 0;
    std::int32_t spritesmallset = 0;
    std::int32_t spritelargeset = 0;
    std::int32_t wildpokemon = 0;
    std::int32_t fontgfx = 0;
    std::int32_t fontwidths = 0;
    std::int32_t attacknamelist = 0;
    std::int32_t attacktable = 0;
    std::int32_t startposboy = 0;
    std::int32_t startposgirl = 0;
    std::string musiclist;
    // File offsets of 32-bit words that hold a table's ROM address, as the
    // game's code loads it; 0 when not given. A tool that moves a table
    // rewrites these words, so they say where the game really reads it.
    std::int32_t monsterpicsref = 0;
    std::int32_t monsterbackpicsref = 0;
    std::int32_t monsterpalsref = 0;
    std::int32_t monstershinypalsref = 0;
    std::int32_t trainerpicsref = 0;
    std::int32_t trainerpalsref = 0;
    std::int32_t trainerbackpicsref = 0;
    std::int32_t trainerbackpalsref = 0;
    // File offset of the table of trainer back pictures a game keeps as
    // plain tiles, {address, size, tag} per entry; read only when
    // trainerbackpics is -1, and 0 when not given.
    std::int32_t trainerbackrawpics = 0;
    // The party-menu icons: one ROM address per picture of the Pokemon bank
    // (0x400 uncompressed bytes each), one byte per icon naming its icon
    // palette, and the table of icon palettes ({address, tag, 0} per entry,
    // 32 uncompressed bytes each), of which the first monstericonpalcount
    // are icon palettes (0: 3). The Pokedex footprints: one ROM address per
    // footprint (32 bytes each), monsterfootprintcount of them. 0 when not given.
    std::int32_t monstericons = 0;
    std::int32_t monstericonpalindices = 0;
    std::int32_t monstericonpals = 0;
    std::int16_t monstericonpalcount = 0;
    std::int32_t monsterfootprints = 0;
    std::int16_t monsterfootprintcount = 0;
    std::int32_t monstericonsref = 0;
    std::int32_t monstericonpalindicesref = 0;
    std::int32_t monstericonpalsref = 0;
    std::int32_t monsterfootprintsref = 0;
    // The overworld sprites: one ROM address per graphics id, of its 36-byte
    // graphics info, and the table of their palettes ({address, tag, 0} per
    // entry, 16 uncompressed colours each), with the words that hold their
    // addresses. 0 when not given.
    std::int32_t overworlds = 0;
    std::int16_t overworldcount = 0;
    std::int32_t overworldsref = 0;
    std::int32_t overworldpals = 0;
    std::int16_t overworldpalcount = 0;
    std::int32_t overworldpalsref = 0;

    bool operator==(const RomRecord&) const = default;
};

// The record used when the database file cannot be opened: Ruby (US),
// revision 0 (its 1.1 and 1.2 releases keep their tables elsewhere).
RomRecord BuiltInRecord();

class RomDatabase {
public:
    RomDatabase() = default;
    explicit RomDatabase(std::vector<RomRecord> records) : records_(std::move(records)) {}

    std::int32_t RomCount() const { return static_cast<std::int32_t>(records_.size()); }
    // Records are numbered from 1 to RomCount().
    const RomRecord& Record(std::int32_t number) const { return records_.at(static_cast<std::size_t>(number - 1)); }
    std::span<const RomRecord> Records() const { return records_; }

    // Number of the first record whose code equals code exactly, -1 when none.
    // Revisions play no part here; ROM lookups use the overload below.
    std::int16_t FindRomIndex(std::string_view code) const;
    // The first record whose code equals code exactly and whose revision is
    // empty or equal to revision. An unknown revision (the ROM ends before
    // the byte) matches only records that are for every revision.
    std::int16_t FindRomIndex(std::string_view code, std::optional<std::uint8_t> revision) const;

    // The file the records were read from; empty when they are the built-in
    // record or were parsed from text.
    const std::string& SourceFile() const { return sourceFile_; }
    void SetSourceFile(std::string path) { sourceFile_ = std::move(path); }

private:
    std::vector<RomRecord> records_;
    std::string sourceFile_;
};

// The address shown in the message for a missing database file.
std::string_view DatabaseDownloadPage();

// Reads the database from the file at path. When it cannot be opened the
// built-in record is used and sink is told so; the messages for a bad line
// also go to sink. Never throws for anything a file may hold.
RomDatabase LoadRomDatabase(const std::string& path, MessageSink& sink);

// The same, on contents already read (the whole file's bytes).
RomDatabase ParseRomDatabase(std::string_view contents, MessageSink& sink);

}  // namespace pelloran
