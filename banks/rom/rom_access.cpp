/*
 * Reads ROM files by position and finds a bank's table entries in them. A RomFile owns one
 * read-only handle, with a Windows and a POSIX version of opening, closing and reading; ReadAt
 * answers from ranges kept by Hold where it can. The game code and revision read from the file
 * lead to a record, and SelectBankTables turns that record and a bank's name into table offsets
 * and picture layout. The entry functions at the end use those offsets to read or replace the ROM
 * addresses stored in the tables, and share one calculation of an entry's position.
 */
#include "banks/rom/rom_access.h"

#ifdef _WIN32
#include "common/windows_system.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "common/little_endian.h"
#include "common/numbers.h"
#include "common/strings.h"

namespace pelloran {

RomFile::~RomFile() { Close(); }

// The source is left closed and empty, so its destructor cannot close the handle that now belongs
// to this object.
RomFile::RomFile(RomFile&& other) noexcept
    : file_(std::exchange(other.file_, kNoFile)),
      size_(std::exchange(other.size_, 0)),
      held_(std::exchange(other.held_, {})) {}

RomFile& RomFile::operator=(RomFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its own file and then keep
    // nothing.
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, kNoFile);
        size_ = std::exchange(other.size_, 0);
        held_ = std::exchange(other.held_, {});
    }
    return *this;
}

std::size_t RomFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const {
    if (file_ == kNoFile || offset < 0 || offset >= size_) return 0;
    // A held range answers only when the whole request lies inside it; a partial overlap goes to
    // the file. With 50 bytes held from 100, a read of 20 at 130 is served here (20 <= 100 + 50 -
    // 130), but the same read at 131 is not.
    for (const HeldBytes& held : held_) {
        const auto size = static_cast<std::int64_t>(held.bytes.size());
        if (offset >= held.offset && static_cast<std::int64_t>(buffer.size()) <= held.offset + size - offset) {
            std::copy_n(held.bytes.begin() + (offset - held.offset), buffer.size(), buffer.begin());
            return buffer.size();
        }
    }
    return ReadFromFile(offset, buffer);
}

void RomFile::Hold(std::int64_t offset, std::int64_t size) {
    // The range is cut to the file: offset -10 with size 30 holds bytes 0 to 19. What is held
    // stays until Close, so later changes to the file in that range are not seen.
    const std::int64_t from = std::clamp<std::int64_t>(offset, 0, size_);
    const std::int64_t to = std::clamp<std::int64_t>(offset + size, from, size_);
    if (file_ == kNoFile || to <= from) return;
    HeldBytes held{from, std::vector<std::uint8_t>(static_cast<std::size_t>(to - from))};
    // After a short read the range shrinks to the bytes that arrived; otherwise ReadAt would hand
    // out the vector's zero filling as file content.
    held.bytes.resize(ReadFromFile(from, held.bytes));
    held_.push_back(std::move(held));
}

#ifdef _WIN32

namespace {

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

}  // namespace

OpenStatus RomFile::Open(const std::string& path) {
    // Closing first means that a failed open leaves no file open, rather than the earlier one.
    Close();
    const std::wstring wide = windows::WideFromUtf8(path);
    if (wide.empty()) return OpenStatus::NotFound;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only a name that leads to nothing counts as not found; other errors, such as denied
        // access, mean the file may exist but cannot be opened.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   ? OpenStatus::NotFound
                   : OpenStatus::CannotOpen;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OpenStatus::CannotOpen;
    // The share flags let other programs read, write, rename or delete the file while this handle
    // is open.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenStatus::CannotOpen;
    LARGE_INTEGER size{};
    // Pipes and consoles can be opened by name too, but have no fixed size or positions to read
    // from, so only disk files pass.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return OpenStatus::CannotOpen;
    }
    // The members are set only once every check has passed, so an open handle always comes with
    // its size.
    file_ = reinterpret_cast<std::intptr_t>(file);
    size_ = size.QuadPart;
    return OpenStatus::Opened;
}

void RomFile::Close() {
    if (file_ != kNoFile) ::CloseHandle(Handle(file_));
    file_ = kNoFile;
    size_ = 0;
    held_.clear();
}

std::size_t RomFile::ReadFromFile(std::int64_t offset, std::span<std::uint8_t> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // The offset goes with each read, as pread's does.
        OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
        DWORD got = 0;
        // ReadFile takes a 32-bit length, so a larger request goes in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
        // An error or the end of the file stops the loop, and the caller gets the count read so
        // far; it cannot tell the two apart.
        if (!::ReadFile(Handle(file_), buffer.data() + done, chunk, &got, &at) || got == 0) break;
        done += got;
    }
    return done;
}

#else

OpenStatus RomFile::Open(const std::string& path) {
    Close();
    if (path.empty()) return OpenStatus::NotFound;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? OpenStatus::NotFound : OpenStatus::CannotOpen;
    }
    struct stat info {};
    // POSIX lets a directory be opened for reading, so the kind of file has to be checked after
    // the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return OpenStatus::CannotOpen;
    }
    file_ = fd;
    size_ = static_cast<std::int64_t>(info.st_size);
    return OpenStatus::Opened;
}

void RomFile::Close() {
    if (file_ != kNoFile) ::close(static_cast<int>(file_));
    file_ = kNoFile;
    size_ = 0;
    held_.clear();
}

std::size_t RomFile::ReadFromFile(std::int64_t offset, std::span<std::uint8_t> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(static_cast<int>(file_), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        // A signal that interrupts the read is no failure; the same piece is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

#endif

GameCodeRead ReadGameCode(const std::string& path) {
    GameCodeRead result;
    RomFile rom;
    result.status = rom.Open(path);
    if (result.status != OpenStatus::Opened) return result;
    return ReadGameCode(rom);
}

GameCodeRead ReadGameCode(const RomFile& rom) {
    GameCodeRead result;
    result.status = OpenStatus::Opened;
    // One read from the game code to the revision byte.
    std::uint8_t bytes[kRevisionOffset - kGameCodeOffset + 1] = {};
    const std::size_t got = rom.ReadAt(kGameCodeOffset, bytes);
    // A file that ends within the code gives fewer than four characters, which FindRomRecord
    // answers with -1.
    result.code.assign(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(got, 4));
    // The revision is taken only when the whole run arrived, as its byte is the last one.
    if (got == sizeof bytes) result.revision = bytes[sizeof bytes - 1];
    return result;
}

std::int16_t FindRomRecord(const RomDatabase& database, const GameCodeRead& rom) {
    if (rom.code.size() != 4) return -1;
    return database.FindRomIndex(rom.code, rom.revision);
}

// The description holds pointers to members of RomRecord, so record.*d->gfx reads whichever field
// the bank names. The tables may be filled in even when a refusal is set, so a caller has to look
// at the refusal first.
BankSelection SelectBankTables(const RomRecord& record, std::string_view bank) {
    BankSelection s;
    const BankDescription* d = DescribeBank(bank);
    if (d == nullptr) {
        s.refusal = msg::UnsupportedRom;
        return s;
    }
    BankTables& t = s.tables;
    t.GfxTable = record.*d->gfx;
    t.PalTable = d->pal != nullptr ? record.*d->pal : 0;
    t.DumpPrefix = std::string(d->dumpPrefix);
    t.PicCount = d->count(record);
    t.BmpHeight = d->height;
    t.Storage = d->storage;
    t.Width = d->width;
    t.BitsPerPixel = d->bitsPerPixel;
    t.EntrySize = d->entrySize;
    t.FixedSize = d->fixedSize;
    t.Colours = d->colours;
    if (d->colours == ColourSource::SharedPalette) {
        t.PalIndexTable = record.*d->palIndex;
        t.PalCount = SharedPaletteCount(record);
    }
    // Emerald's front pictures hold two frames, one above the other.
    constexpr std::string_view kEmeraldCodeStart = "BPE";
    // Comparing the member pointer tells which bank this is without looking at its name again.
    if (d->gfx == &RomRecord::monsterpics && record.code.starts_with(kEmeraldCodeStart)) t.BmpHeight *= 2;
    // Here -1 is a marker, not an offset. The raw table, where the record has one, takes its place
    // and the storage changes with it, so callers must go by the storage in the tables and not by
    // the bank's description.
    if (d->gfx == &RomRecord::trainerbackpics && record.trainerbackpics == -1) {
        if (record.trainerbackrawpics != 0) {
            t.GfxTable = record.trainerbackrawpics;
            t.Storage = PictureStorage::Uncompressed;
        } else {
            s.refusal = msg::UncompressedTrainerBacks;
        }
        return s;
    }
    if (d->colours == ColourSource::TaggedPalette) t.PalCount = record.overworldpalcount;
    if (d->storage == PictureStorage::Fixed || d->storage == PictureStorage::Frames) {
        // These banks need more than one key, and their refusal names the one missing.
        s.refusalKey = std::string(MissingBankKey(*d, record));
        if (!s.refusalKey.empty()) s.refusal = d->missing;
    } else if (t.GfxTable == 0) {
        s.refusal = d->missing;
    }
    return s;
}

std::string RefusalText(const BankSelection& selection, Language language) {
    return Text(selection.refusal, language, {selection.refusalKey});
}

// The sum is made in doubles, so a large n cannot overflow an integer, and n may be a fraction:
// table 1000, n 2.5 and size 8 give 1020.
std::optional<std::int64_t> EntryPosition(std::int32_t table, double n, std::int32_t entrySize) {
    return RoundEntryPosition(static_cast<double>(table) + static_cast<double>(entrySize) * n);
}

std::optional<std::int64_t> WholeEntryIndex(std::int32_t gfxTable, std::int32_t palTable, double n) {
    const auto gfx = EntryPosition(gfxTable, n);
    const auto pal = EntryPosition(palTable, n);
    if (!gfx || !pal) return std::nullopt;
    const std::int64_t step = *gfx - gfxTable;
    // Each position is rounded on its own, so both tables must have moved by the same multiple of
    // 8. A step of 24 is entry 3; a step of 20 falls inside an entry and has no index. A negative
    // n can give a negative index.
    if (step % 8 != 0 || step != *pal - palTable) return std::nullopt;
    return step / 8;
}

std::optional<std::int64_t> WholeEntryIndex(const BankTables& tables, double n) {
    if (tables.Colours == ColourSource::OwnPalette && tables.EntrySize == 8) {
        return WholeEntryIndex(tables.GfxTable, tables.PalTable, n);
    }
    // For other banks the picture table alone decides, with the bank's own entry size as the step.
    const auto gfx = EntryPosition(tables.GfxTable, n, tables.EntrySize);
    if (!gfx) return std::nullopt;
    const std::int64_t step = *gfx - tables.GfxTable;
    if (step % tables.EntrySize != 0) return std::nullopt;
    return step / tables.EntrySize;
}

namespace {

// The entry of a stored value.
EntryRead EntryOfWord(std::uint32_t word) {
    EntryRead result;
    result.address = word;
    const std::optional<std::int32_t> offset = RomAddressToOffset(result.address);
    // The stored word stays in the result even when it is no ROM address, so a caller can still
    // report it.
    if (!offset) {
        result.status = EntryStatus::NotRomAddress;
        return result;
    }
    result.offset = *offset;
    result.status = EntryStatus::Ok;
    return result;
}

}  // namespace

EntryRead ReadTableEntry(const RomFile& rom, std::int32_t table, double n, std::int32_t entrySize) {
    const auto position = EntryPosition(table, n, entrySize);
    // An entry's address takes 4 bytes, so the last position allowed is 4 before the end, whatever
    // the entry size.
    if (!position || *position < 0 || *position > rom.Size() - 4) return {};
    std::uint8_t bytes[4];
    if (rom.ReadAt(*position, bytes) != 4) return {};
    return EntryOfWord(Get32(bytes, 0));
}

EntryRead ReadTableEntry(std::span<const std::uint8_t> rom, std::int32_t table, double n, std::int32_t entrySize) {
    const auto position = EntryPosition(table, n, entrySize);
    // The size is made signed before the subtraction; for a ROM of 2 bytes the limit is then -2,
    // not a huge unsigned number.
    if (!position || *position < 0 || *position > static_cast<std::int64_t>(rom.size()) - 4) return {};
    return EntryOfWord(Get32(rom, static_cast<std::size_t>(*position)));
}

EntryStatus WriteTableEntry(std::span<std::uint8_t> rom, std::int32_t table, double n, std::int32_t offset,
                            std::int32_t entrySize) {
    // Both refusals come before the first byte is written, so a failed call leaves the ROM as it
    // was.
    const std::optional<std::uint32_t> address = OffsetToRomAddress(offset);
    if (!address) return EntryStatus::OffsetTooLarge;
    const auto position = EntryPosition(table, n, entrySize);
    if (!position || *position < 0 || *position > static_cast<std::int64_t>(rom.size()) - 4) {
        return EntryStatus::OutsideFile;
    }
    const std::vector<std::uint8_t> word = Bytes32(*address);
    // Only the address is replaced; whatever else the entry holds after it stays.
    std::copy(word.begin(), word.end(), rom.begin() + *position);
    return EntryStatus::Ok;
}

}  // namespace pelloran
