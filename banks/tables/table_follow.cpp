#include "banks/tables/table_follow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "banks/rom/rom_address.h"
#include "banks/tables/overworld_tables.h"

namespace pelloran {
namespace {

// The file offset of an address that IsRomAddress accepts.
std::int64_t OffsetOf(std::uint32_t address) { return static_cast<std::int64_t>(address - kRomAddressBase); }

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }

// A table is walked in pieces of this many entries.
constexpr std::int32_t kWalkChunk = 512;

// A table of plain entries: a ROM address each (entrySize bytes apart) with
// size bytes of data there, as the icons, the footprints and the shared
// palettes are kept.
struct PlainTable {
    std::int32_t entrySize;
    std::uint32_t size;
};

// Every table of a record and its word, for the stops of a walk.
struct TableKeys {
    std::int32_t RomRecord::*table;
    std::int32_t RomRecord::*ref;
    TableKind kind;
    std::optional<PlainTable> plain;
};

std::vector<TableKeys> AllTables() {
    std::vector<TableKeys> tables;
    for (const BankDescription& bank : BankDescriptions()) {
        if (bank.storage == PictureStorage::Fixed) {
            tables.push_back({bank.gfx, bank.gfxRef, TableKind::Pictures, PlainTable{bank.entrySize, bank.fixedSize}});
        } else if (bank.storage == PictureStorage::Frames) {
            tables.push_back({bank.gfx, bank.gfxRef, TableKind::Pictures,
                              PlainTable{bank.entrySize, static_cast<std::uint32_t>(kGraphicsInfoBytes)}});
        } else {
            tables.push_back({bank.gfx, bank.gfxRef, TableKind::Pictures, std::nullopt});
        }
        if (bank.pal == nullptr) continue;
        if (bank.colours == ColourSource::SharedPalette || bank.colours == ColourSource::TaggedPalette) {
            tables.push_back({bank.pal, bank.palRef, TableKind::Palettes, PlainTable{8, 32}});
        } else {
            tables.push_back({bank.pal, bank.palRef, TableKind::Palettes, std::nullopt});
        }
    }
    return tables;
}

bool PlainEntryLooksValid(const RomBytes& rom, std::span<const std::uint8_t> entry, const PlainTable& plain) {
    const std::uint32_t address = Le32(entry.data());
    return IsRomAddress(address) && OffsetOf(address) + plain.size <= rom.Size();
}

// Entries of a plain table from table on that look right, up to the first
// that does not or that reaches one of stops.
std::int32_t WalkPlainTable(const RomBytes& rom, std::int32_t table, const PlainTable& plain,
                            std::span<const std::int32_t> stops) {
    if (table < 0) return 0;
    std::int64_t end =
        std::min<std::int64_t>(rom.Size(), std::int64_t{table} + plain.entrySize * std::int64_t{kMaxWalkedEntries});
    for (const std::int32_t stop : stops) {
        if (stop > table) end = std::min<std::int64_t>(end, stop);
    }
    std::int32_t count = 0;
    std::uint8_t entry[4];
    for (std::int64_t at = table; at + plain.entrySize <= end; at += plain.entrySize, ++count) {
        if (!rom.Read(at, entry) || !PlainEntryLooksValid(rom, entry, plain)) break;
    }
    return count;
}

// The table a record's key leads to: the followed one when its word says so.
std::optional<std::int32_t> Followed(const RomRecord& record, const RomBytes& rom, std::int32_t RomRecord::*table,
                                     std::int32_t RomRecord::*ref, TableKind kind) {
    // A table the record leaves out (0, or -1 for pictures kept uncompressed)
    // stays out: its word alone says nothing of what the table holds.
    if (record.*ref == 0 || record.*table <= 0) return std::nullopt;
    const std::optional<std::int32_t> to = FollowReference(rom, record.*ref);
    if (!to || *to == record.*table) return std::nullopt;
    // A word that leads to no entry of a table is no pointer to one (a record
    // used for a ROM whose code differs there): the record's table stays.
    std::uint8_t entry[8];
    if (!rom.Read(*to, entry) || !EntryLooksValid(rom, entry, kind)) return std::nullopt;
    return to;
}

// The same for a plain table; for an index table (no entries to check,
// plain empty) the word alone decides.
std::optional<std::int32_t> FollowedPlain(const RomRecord& record, const RomBytes& rom,
                                          std::int32_t RomRecord::*table, std::int32_t RomRecord::*ref,
                                          const std::optional<PlainTable>& plain) {
    if (ref == nullptr || record.*ref == 0 || record.*table <= 0) return std::nullopt;
    const std::optional<std::int32_t> to = FollowReference(rom, record.*ref);
    if (!to || *to == record.*table) return std::nullopt;
    std::uint8_t entry[4];
    if (plain && (!rom.Read(*to, entry) || !PlainEntryLooksValid(rom, entry, *plain))) return std::nullopt;
    return to;
}

std::optional<std::int32_t> FollowedTable(const RomRecord& record, const RomBytes& rom, const TableKeys& k) {
    return k.plain ? FollowedPlain(record, rom, k.table, k.ref, k.plain) : Followed(record, rom, k.table, k.ref, k.kind);
}

// Every table the record names, and every followed one: each ends the walk of another.
std::vector<std::int32_t> TableStops(const RomRecord& record, const RomBytes& rom) {
    std::vector<std::int32_t> stops;
    for (const TableKeys& k : AllTables()) {
        if (record.*k.table > 0) stops.push_back(record.*k.table);
        if (const auto to = FollowedTable(record, rom, k)) stops.push_back(*to);
    }
    if (record.trainerbackrawpics > 0) stops.push_back(record.trainerbackrawpics);
    if (record.monstericonpalindices > 0) stops.push_back(record.monstericonpalindices);
    if (const auto to = FollowedPlain(record, rom, &RomRecord::monstericonpalindices,
                                      &RomRecord::monstericonpalindicesref, std::nullopt)) {
        stops.push_back(*to);
    }
    return stops;
}

std::vector<std::int32_t> StopsBesides(const std::vector<std::int32_t>& stops, std::int32_t table) {
    std::vector<std::int32_t> others;
    for (const std::int32_t s : stops) {
        if (s != table) others.push_back(s);
    }
    return others;
}

// A bank of plain pictures of one size, whose tables the game's words may
// have moved (and lengthened): their count is then walked.
void FollowPlainBank(const RomRecord& record, const RomBytes& rom, const BankDescription& d, FollowedSelection& result) {
    BankTables& t = result.selection.tables;
    const PlainTable pictures{d.entrySize, d.fixedSize};
    const std::optional<std::int32_t> gfx = FollowedPlain(record, rom, d.gfx, d.gfxRef, pictures);
    std::optional<std::int32_t> pal, index;
    if (d.colours == ColourSource::SharedPalette) {
        pal = FollowedPlain(record, rom, d.pal, d.palRef, PlainTable{8, 32});
        index = FollowedPlain(record, rom, d.palIndex, d.palIndexRef, std::nullopt);
    }
    if (!gfx && !pal && !index) return;
    if (gfx) t.GfxTable = *gfx;
    if (pal) t.PalTable = *pal;
    if (index) t.PalIndexTable = *index;
    const std::vector<std::int32_t> stops = TableStops(record, rom);
    t.PicCount = WalkPlainTable(rom, t.GfxTable, pictures, StopsBesides(stops, t.GfxTable));
    result.moved = true;
}

// Entries of a table of palettes by tag from table on ({address of 32
// bytes inside the ROM, tag, 0}), up to the first that is not one or that
// reaches one of stops.
std::int32_t WalkTaggedPalettes(const RomBytes& rom, std::int32_t table, std::span<const std::int32_t> stops) {
    const PlainTable plain{8, 32};
    std::int32_t count = 0;
    std::uint8_t entry[8];
    for (std::int64_t at = table; count < kMaxWalkedEntries; at += 8, ++count) {
        if (at != table && std::find(stops.begin(), stops.end(), at) != stops.end()) break;
        if (!rom.Read(at, entry) || !PlainEntryLooksValid(rom, entry, plain) || Le16(entry + 6) != 0) break;
    }
    return count;
}

// The overworld sprites' tables, followed where the game's words moved them
// (their counts then walked), and the bank's size from the sprites' infos.
void FollowOverworlds(const RomRecord& record, const RomBytes& rom, const BankDescription& d, bool findFrames,
                      FollowedSelection& result) {
    BankTables& t = result.selection.tables;
    std::optional<std::int32_t> gfx =
        FollowedPlain(record, rom, d.gfx, d.gfxRef, PlainTable{4, static_cast<std::uint32_t>(kGraphicsInfoBytes)});
    std::uint8_t word[4];
    // A word that leads to no graphics info is no pointer to the table.
    if (gfx && (!rom.Read(*gfx, word) || !GraphicsInfoAt(rom, OffsetOf(Le32(word))))) gfx.reset();
    const std::optional<std::int32_t> pal = FollowedPlain(record, rom, d.pal, d.palRef, PlainTable{8, 32});
    if (gfx || pal) {
        const std::vector<std::int32_t> stops = TableStops(record, rom);
        if (gfx) {
            t.GfxTable = *gfx;
            t.PicCount = WalkGraphicsIds(rom, t.GfxTable, StopsBesides(stops, t.GfxTable));
        }
        if (pal) {
            t.PalTable = *pal;
            t.PalCount = WalkTaggedPalettes(rom, t.PalTable, StopsBesides(stops, t.PalTable));
        }
        result.moved = true;
    }
    std::int16_t widest = 0, tallest = 0;
    std::vector<std::uint8_t> entries(4 * static_cast<std::size_t>(std::clamp(t.PicCount, 0, kMaxWalkedEntries)));
    if (!entries.empty() && rom.Read(t.GfxTable, entries)) {
        for (std::size_t k = 0; k < entries.size(); k += 4) {
            const std::uint32_t address = Le32(entries.data() + k);
            if (!IsRomAddress(address)) continue;
            if (const std::optional<GraphicsInfo> info = GraphicsInfoAt(rom, OffsetOf(address))) {
                widest = std::max(widest, info->width);
                tallest = std::max(tallest, info->height);
            }
        }
    }
    if (widest > 0) t.Width = widest;
    if (tallest > 0) t.BmpHeight = tallest;
    if (findFrames) t.FrameListStarts = std::make_shared<const std::vector<std::int32_t>>(ScanFrameListStarts(rom));
}

}  // namespace

bool RomBytes::Read(std::int64_t offset, std::span<std::uint8_t> out) const {
    if (offset < 0 || offset > size_ || static_cast<std::int64_t>(out.size()) > size_ - offset) return false;
    if (file_ != nullptr) return file_->ReadAt(offset, out) == out.size();
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

bool EntryLooksValid(const RomBytes& rom, std::span<const std::uint8_t, 8> entry, TableKind kind) {
    const std::uint32_t address = Le32(entry.data());
    if (!IsRomAddress(address)) return false;
    std::uint8_t header[4];
    if (!rom.Read(OffsetOf(address), header) || header[0] != 0x10) return false;
    const std::uint32_t length = Le32(header) >> 8;
    if (kind == TableKind::Pictures) {
        const std::uint32_t field = Le16(entry.data() + 4);
        if (field == 0) return false;
        return 2 * length == field || length == field || length == 2 * field || length == 4 * field;
    }
    return Le16(entry.data() + 6) == 0 && length != 0 && length % 0x20 == 0 && length <= 0x200;
}

std::optional<std::int32_t> FollowReference(const RomBytes& rom, std::int32_t ref) {
    std::uint8_t word[4];
    if (!rom.Read(ref, word)) return std::nullopt;
    const std::uint32_t address = Le32(word);
    if (!IsRomAddress(address) || OffsetOf(address) >= rom.Size()) return std::nullopt;
    return static_cast<std::int32_t>(OffsetOf(address));
}

std::int32_t WalkTable(const RomBytes& rom, std::int32_t table, TableKind kind, std::span<const std::int32_t> stops) {
    if (table < 0) return 0;
    // The first stop after the table's start ends it: no entry may reach into it.
    std::int64_t end = std::min<std::int64_t>(rom.Size(), std::int64_t{table} + 8 * std::int64_t{kMaxWalkedEntries});
    for (const std::int32_t stop : stops) {
        if (stop > table) end = std::min<std::int64_t>(end, stop);
    }
    const std::int32_t limit = static_cast<std::int32_t>((end - table) / 8);
    std::vector<std::uint8_t> chunk;
    std::int32_t count = 0;
    while (count < limit) {
        const std::int32_t take = std::min(kWalkChunk, limit - count);
        chunk.resize(static_cast<std::size_t>(take) * 8);
        if (!rom.Read(std::int64_t{table} + 8 * std::int64_t{count}, chunk)) return count;
        for (std::int32_t i = 0; i < take; ++i) {
            if (!EntryLooksValid(rom, std::span<const std::uint8_t, 8>(chunk.data() + 8 * i, 8), kind)) {
                return count;
            }
            ++count;
        }
    }
    return count;
}

namespace {

// An entry of a table of uncompressed pictures that the program can show:
// a ROM address, a size it can hold, and all of the data inside the ROM.
std::optional<std::uint32_t> UncompressedEntrySize(const RomBytes& rom, std::span<const std::uint8_t, 8> entry) {
    const std::uint32_t address = Le32(entry.data());
    const std::uint32_t size = Le16(entry.data() + 4);
    if (!IsRomAddress(address) || !UncompressedSizeHoldable(size)) return std::nullopt;
    if (OffsetOf(address) + size > rom.Size()) return std::nullopt;
    return size;
}

// The number of such entries from table on, up to the first that is not one
// or that reaches one of stops.
std::int32_t WalkUncompressedTable(const RomBytes& rom, std::int32_t table, std::span<const std::int32_t> stops) {
    if (table < 0) return 0;
    std::int64_t end = std::min<std::int64_t>(rom.Size(), std::int64_t{table} + 8 * std::int64_t{kMaxWalkedEntries});
    for (const std::int32_t stop : stops) {
        if (stop > table) end = std::min<std::int64_t>(end, stop);
    }
    std::int32_t count = 0;
    std::uint8_t entry[8];
    for (std::int64_t at = table; at + 8 <= end; at += 8, ++count) {
        if (!rom.Read(at, entry) || !UncompressedEntrySize(rom, entry)) break;
    }
    return count;
}

// The height of the tallest picture of an uncompressed table that the
// program can show; 256, four frames, when it has none.
std::int16_t TallestUncompressed(const RomBytes& rom, std::int32_t table, std::int32_t count) {
    std::uint32_t tallest = 0;
    std::vector<std::uint8_t> entries(8 * static_cast<std::size_t>(std::clamp(count, 0, kMaxWalkedEntries)));
    const std::int64_t room = table < 0 ? 0 : std::max<std::int64_t>(0, (rom.Size() - table) / 8);
    entries.resize(
        8 * static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(entries.size() / 8))));
    if (!entries.empty() && rom.Read(table, entries)) {
        for (std::size_t i = 0; i < entries.size(); i += 8) {
            if (const auto size = UncompressedEntrySize(rom, std::span<const std::uint8_t, 8>(entries.data() + i, 8))) {
                tallest = std::max(tallest, *size);
            }
        }
    }
    return tallest == 0 ? std::int16_t{256} : UncompressedHeight(tallest);
}

}  // namespace

FollowedSelection SelectFollowedBankTables(const RomRecord& record, const RomBytes& rom, std::string_view bank,
                                           bool findFrames) {
    FollowedSelection result{SelectBankTables(record, bank), false};
    const BankDescription* d = DescribeBank(bank);
    if (d == nullptr || result.selection.refusal != 0) return result;
    BankTables& t = result.selection.tables;
    if (t.Storage == PictureStorage::Frames) {
        FollowOverworlds(record, rom, *d, findFrames, result);
        return result;
    }
    if (t.Storage == PictureStorage::Fixed) {
        FollowPlainBank(record, rom, *d, result);
        return result;
    }
    const bool uncompressed = t.Storage == PictureStorage::Uncompressed;
    // An uncompressed table has no word of the game's to follow.
    const std::optional<std::int32_t> gfx =
        uncompressed ? std::nullopt : Followed(record, rom, d->gfx, d->gfxRef, TableKind::Pictures);
    const std::optional<std::int32_t> pal = Followed(record, rom, d->pal, d->palRef, TableKind::Palettes);
    if (gfx || pal) {
        const std::vector<std::int32_t> stops = TableStops(record, rom);
        if (gfx) t.GfxTable = *gfx;
        if (pal) t.PalTable = *pal;
        const std::vector<std::int32_t> gfxStops = StopsBesides(stops, t.GfxTable);
        const std::vector<std::int32_t> palStops = StopsBesides(stops, t.PalTable);
        const std::int32_t pictures = uncompressed ? WalkUncompressedTable(rom, t.GfxTable, gfxStops)
                                                   : WalkTable(rom, t.GfxTable, TableKind::Pictures, gfxStops);
        t.PicCount = std::min(pictures, WalkTable(rom, t.PalTable, TableKind::Palettes, palStops));
        result.moved = true;
    }
    if (uncompressed) t.BmpHeight = TallestUncompressed(rom, t.GfxTable, t.PicCount);
    return result;
}

}  // namespace pelloran
