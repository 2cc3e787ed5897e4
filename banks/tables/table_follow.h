#pragma once
// Following a table to where the game's own pointer says it is, and walking
// a table's entries to count the ones that look right.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "banks/rom/rom_access.h"
#include "romdb/rom_database.h"

namespace pelloran {

enum class TableKind { Pictures, Palettes };

// The bytes of a ROM, from an open file or from memory, read in small pieces.
class RomBytes {
public:
    explicit RomBytes(const RomFile& file) : file_(&file), size_(file.Size()) {}
    explicit RomBytes(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {}

    std::int64_t Size() const { return size_; }
    // Fills out from offset; false unless every byte lies inside the ROM.
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) const;
    // The whole ROM, when it is held in memory; empty for a file.
    std::span<const std::uint8_t> Memory() const { return bytes_; }

private:
    const RomFile* file_ = nullptr;
    std::span<const std::uint8_t> bytes_;
    std::int64_t size_ = 0;
};

// Whether an 8-byte entry (as stored) points at data of its table's kind in
// the ROM: LZ77 data whose length is half, once, twice or four times the
// entry's size field (pictures), or a run of colours up to 0x200 bytes with
// the entry's padding 0 (palettes).
bool EntryLooksValid(const RomBytes& rom, std::span<const std::uint8_t, 8> entry, TableKind kind);

// The file offset held by the 32-bit word at ref, when it is a ROM address
// inside the file; empty for a word outside the file or holding no such address.
std::optional<std::int32_t> FollowReference(const RomBytes& rom, std::int32_t ref);

// The most entries a walk counts, so that a ROM full of look-alike entries
// cannot make one last long.
inline constexpr std::int32_t kMaxWalkedEntries = 0x7FFF;

// Number of valid entries from table on, up to the first invalid one or the
// first that reaches one of stops (other tables' starts; table itself is no stop).
std::int32_t WalkTable(const RomBytes& rom, std::int32_t table, TableKind kind,
                       std::span<const std::int32_t> stops);

struct FollowedSelection {
    BankSelection selection;
    bool moved = false;  // a table was taken from the game's pointer; the count is walked
};

// The bank's tables as the record gives them, unless the game's pointers say
// the tables are elsewhere: then the followed tables and their walked count.
// A refused bank is left as the record has it. For pictures listed by
// graphics infos, the widest and tallest sprite give the bank's size, and
// with findFrames the ROM is scanned for where the frame lists start.
FollowedSelection SelectFollowedBankTables(const RomRecord& record, const RomBytes& rom, std::string_view bank,
                                           bool findFrames = true);

}  // namespace pelloran
