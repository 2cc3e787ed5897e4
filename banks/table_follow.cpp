#include "banks/table_follow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "banks/rom_address.h"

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

struct BankKeys {
    std::int32_t RomRecord::*gfx;
    std::int32_t RomRecord::*gfxRef;
    std::int32_t RomRecord::*pal;
    std::int32_t RomRecord::*palRef;
};

// The eight tables and their words, in the order of the banks.
struct TableKeys {
    std::int32_t RomRecord::*table;
    std::int32_t RomRecord::*ref;
    TableKind kind;
};
constexpr TableKeys kTables[8] = {
    {&RomRecord::trainerpics, &RomRecord::trainerpicsref, TableKind::Pictures},
    {&RomRecord::trainerpals, &RomRecord::trainerpalsref, TableKind::Palettes},
    {&RomRecord::monsterpics, &RomRecord::monsterpicsref, TableKind::Pictures},
    {&RomRecord::monsterpals, &RomRecord::monsterpalsref, TableKind::Palettes},
    {&RomRecord::trainerbackpics, &RomRecord::trainerbackpicsref, TableKind::Pictures},
    {&RomRecord::trainerbackpals, &RomRecord::trainerbackpalsref, TableKind::Palettes},
    {&RomRecord::monsterbackpics, &RomRecord::monsterbackpicsref, TableKind::Pictures},
    {&RomRecord::monstershinypals, &RomRecord::monstershinypalsref, TableKind::Palettes},
};

std::optional<BankKeys> KeysOfBank(std::string_view bank) {
    if (bank == "0") return BankKeys{&RomRecord::trainerpics, &RomRecord::trainerpicsref, &RomRecord::trainerpals,
                                     &RomRecord::trainerpalsref};
    if (bank == "1") return BankKeys{&RomRecord::monsterpics, &RomRecord::monsterpicsref, &RomRecord::monsterpals,
                                     &RomRecord::monsterpalsref};
    if (bank == "2") return BankKeys{&RomRecord::trainerbackpics, &RomRecord::trainerbackpicsref,
                                     &RomRecord::trainerbackpals, &RomRecord::trainerbackpalsref};
    if (bank == "3") return BankKeys{&RomRecord::monsterbackpics, &RomRecord::monsterbackpicsref,
                                     &RomRecord::monstershinypals, &RomRecord::monstershinypalsref};
    return std::nullopt;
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

FollowedSelection SelectFollowedBankTables(const RomRecord& record, const RomBytes& rom, std::string_view bank) {
    FollowedSelection result{SelectBankTables(record, bank), false};
    const std::optional<BankKeys> keys = KeysOfBank(bank);
    if (!keys || result.selection.refusal != 0) return result;
    BankTables& t = result.selection.tables;
    const bool uncompressed = t.Storage == PictureStorage::Uncompressed;
    // An uncompressed table has no word of the game's to follow.
    const std::optional<std::int32_t> gfx =
        uncompressed ? std::nullopt : Followed(record, rom, keys->gfx, keys->gfxRef, TableKind::Pictures);
    const std::optional<std::int32_t> pal = Followed(record, rom, keys->pal, keys->palRef, TableKind::Palettes);
    if (gfx || pal) {
        // Every table the record names, and every followed one, ends the walk of another.
        std::vector<std::int32_t> stops;
        for (const TableKeys& k : kTables) {
            if (record.*k.table > 0) stops.push_back(record.*k.table);
            if (const auto to = Followed(record, rom, k.table, k.ref, k.kind)) stops.push_back(*to);
        }
        if (record.trainerbackrawpics > 0) stops.push_back(record.trainerbackrawpics);
        if (gfx) t.GfxTable = *gfx;
        if (pal) t.PalTable = *pal;
        std::vector<std::int32_t> gfxStops, palStops;
        for (const std::int32_t s : stops) {
            if (s != t.GfxTable) gfxStops.push_back(s);
            if (s != t.PalTable) palStops.push_back(s);
        }
        const std::int32_t pictures = uncompressed ? WalkUncompressedTable(rom, t.GfxTable, gfxStops)
                                                   : WalkTable(rom, t.GfxTable, TableKind::Pictures, gfxStops);
        t.PicCount = std::min(pictures, WalkTable(rom, t.PalTable, TableKind::Palettes, palStops));
        result.moved = true;
    }
    if (uncompressed) t.BmpHeight = TallestUncompressed(rom, t.GfxTable, t.PicCount);
    return result;
}

}  // namespace pelloran
