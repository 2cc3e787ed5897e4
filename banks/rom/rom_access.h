#pragma once
// Plain file access to a ROM: the game code, the bank's tables from the
// database record, and single pointer-table entries.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/tables/bank_description.h"
#include "banks/rom/rom_address.h"
#include "common/strings.h"
#include "romdb/rom_database.h"

namespace pelloran {

inline constexpr std::int64_t kGameCodeOffset = 0xAC;
inline constexpr std::int64_t kRevisionOffset = 0xBC;

// How far an attempt to open a file got.
enum class OpenStatus {
    Opened,
    NotFound,    // empty name, or no such file
    CannotOpen,  // exists but is no regular file, or may not be opened
};

// A ROM file opened for one operation and closed when the object goes. It is
// never created, truncated or resized. On Windows it is opened so that others
// may still read, write, rename or replace it, as on Linux.
class RomFile {
public:
    RomFile() = default;
    ~RomFile();
    RomFile(RomFile&& other) noexcept;
    RomFile& operator=(RomFile&& other) noexcept;
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;

    // Opens the file for reading; changes to a ROM replace it whole.
    OpenStatus Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != kNoFile; }
    std::int64_t Size() const { return size_; }

    // Reads up to buffer.size() bytes at offset; returns how many were read
    // (fewer at the end of the file, 0 for an offset outside it).
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const;

    // Reads the bytes from offset to offset + size that the file has, once,
    // and answers each later read that lies wholly inside them from memory,
    // as they were then: a dump reads its tables four bytes at a time, which
    // would otherwise be a call to the system for each entry.
    void Hold(std::int64_t offset, std::int64_t size);

private:
    std::size_t ReadFromFile(std::int64_t offset, std::span<std::uint8_t> buffer) const;

    // The system's handle of the file: a descriptor, or on Windows a HANDLE,
    // whose invalid value is -1 as well.
    static constexpr std::intptr_t kNoFile = -1;
    std::intptr_t file_ = kNoFile;
    std::int64_t size_ = 0;
    struct HeldBytes {
        std::int64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<HeldBytes> held_;
};

struct GameCodeRead {
    OpenStatus status = OpenStatus::NotFound;
    std::string code;  // up to 4 bytes; fewer when the file ends early
    std::optional<std::uint8_t> revision;  // the byte at 0xBC; empty when the file ends before it
};

// The 4 bytes at offset 0xAC and the revision byte of the file at path.
GameCodeRead ReadGameCode(const std::string& path);
// The same bytes of a file already open.
GameCodeRead ReadGameCode(const RomFile& rom);

// The record number for the game code and revision of a ROM, -1 when
// unknown. A code cut short by the end of the file matches nothing, not even
// a record with a short code; a ROM without its revision byte matches only
// records that are for every revision.
std::int16_t FindRomRecord(const RomDatabase& database, const GameCodeRead& rom);

// A bank's tables in a record, and what its pictures are (see
// BankDescription): decided once by the bank's selection, read by every
// operation.
struct BankTables {
    std::int32_t GfxTable = 0;
    std::int32_t PalTable = 0;
    std::string DumpPrefix;
    std::int32_t PicCount = 0;
    // Of every picture of a compressed bank; of the tallest picture of an
    // uncompressed one, whose pictures are each as tall as their size says.
    std::int16_t BmpHeight = 0;
    PictureStorage Storage = PictureStorage::Compressed;
    std::int16_t Width = 64;
    std::int16_t BitsPerPixel = 4;
    std::int32_t EntrySize = 8;
    std::uint32_t FixedSize = 0;
    ColourSource Colours = ColourSource::OwnPalette;
    // Shared palettes: the table of each picture's palette number, and how
    // many of the palette table's entries are such palettes.
    std::int32_t PalIndexTable = 0;
    std::int32_t PalCount = 0;
    // Pictures listed by graphics infos: the offsets at which every frame
    // list of the ROM starts, sorted, where each sprite's frames end; found
    // once when the tables are chosen, and shared by the copies. Null when
    // not looked for (only the count and the sizes were wanted).
    std::shared_ptr<const std::vector<std::int32_t>> FrameListStarts;
};

// The largest uncompressed picture: what the tile buffer holds.
inline constexpr std::uint32_t kLargestUncompressedPicture = 0x8000;
// Whether an uncompressed picture of this many bytes can be shown and put
// back: whole rows of 64-pixel-wide tiles (256 bytes), at most the buffer.
constexpr bool UncompressedSizeHoldable(std::uint32_t size) {
    return size != 0 && size % 256 == 0 && size <= kLargestUncompressedPicture;
}
// Rows of an uncompressed picture of that many bytes: 32 bytes a row.
constexpr std::int16_t UncompressedHeight(std::uint32_t size) { return static_cast<std::int16_t>(size / 32); }

struct BankSelection {
    BankTables tables;
    int refusal = 0;  // string-table id of the reason the bank is refused, 0 for none
    std::string refusalKey;  // the key the refusal names, for those that name one
};

// The refusal's text, with the key it names.
std::string RefusalText(const BankSelection& selection, Language language);

// The tables of bank "0".."6" in a record, as the bank's description has
// them. Any other bank text is refused as an unsupported ROM, with empty
// tables. Emerald's front pictures are two frames tall. Bank "2" of a record
// whose trainerbackpics is -1 takes trainerbackrawpics, uncompressed, with a
// height of 256 until the ROM's entries say more; without that table it is
// refused as it always was.
BankSelection SelectBankTables(const RomRecord& record, std::string_view bank);

enum class EntryStatus {
    Ok,
    OutsideFile,    // the entry's 4 bytes are not all inside the file
    NotRomAddress,  // 0x80000000-0x87FFFFFF: no 32-bit offset for it
    OffsetTooLarge, // writing: the offset has no 32-bit address
};

struct EntryRead {
    EntryStatus status = EntryStatus::OutsideFile;
    std::int32_t offset = 0;   // address - GbaRomBase, when Ok
    std::uint32_t address = 0; // the stored value, when the entry was read
};

// File position of entry n of a table of entries of entrySize bytes:
// table + entrySize * n, rounded, a half going to the odd neighbour. Empty
// when it is no finite 64-bit number.
std::optional<std::int64_t> EntryPosition(std::int32_t table, double n, std::int32_t entrySize = 8);

// The entry that picture number n names in a bank's two tables: n must put
// both positions on the start of the same whole entry, as a whole number
// does. Empty for a fraction that lands between entries, whose bytes would
// be half of one pointer and half of the next field.
std::optional<std::int64_t> WholeEntryIndex(std::int32_t gfxTable, std::int32_t palTable, double n);
// The same for a bank: both tables when each picture has a palette entry of
// its own, else the picture table alone, with its own entry size.
std::optional<std::int64_t> WholeEntryIndex(const BankTables& tables, double n);

// Entry n of a table in the file, or in a ROM held in memory.
EntryRead ReadTableEntry(const RomFile& rom, std::int32_t table, double n, std::int32_t entrySize = 8);
EntryRead ReadTableEntry(std::span<const std::uint8_t> rom, std::int32_t table, double n,
                         std::int32_t entrySize = 8);
EntryStatus WriteTableEntry(std::span<std::uint8_t> rom, std::int32_t table, double n, std::int32_t offset,
                            std::int32_t entrySize = 8);

// Whether a file offset is a position inside the ROM file.
inline bool OffsetInsideFile(std::int64_t romSize, std::int32_t offset) { return offset >= 0 && offset < romSize; }
inline bool OffsetInsideFile(const RomFile& rom, std::int32_t offset) { return OffsetInsideFile(rom.Size(), offset); }

}  // namespace pelloran
