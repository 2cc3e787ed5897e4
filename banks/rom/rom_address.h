#pragma once
// ROM file offsets and the GBA addresses the pointer tables hold: which
// numbers are ROM addresses, how the two turn into each other, and how the
// offset boxes are read. Everything that works with either goes through here.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelloran {

// GBA address of ROM file offset 0.
inline constexpr std::uint32_t kRomAddressBase = 0x08000000;
// The same, as the signed value offsets are computed with.
inline constexpr std::int32_t GbaRomBase = static_cast<std::int32_t>(kRomAddressBase);
// The largest cartridge, 32 MiB: ROM addresses run from 0x08000000 to 0x09FFFFFF.
inline constexpr std::int64_t kCartridgeSize = 0x02000000;
// The largest offset an entry can point at: its address, offset + base, must
// still be a signed 32-bit number.
inline constexpr std::int32_t kLargestOffset = 0x77FFFFFF;

// Whether a value is an address inside a cartridge's ROM.
constexpr bool IsRomAddress(std::uint32_t value) {
    return value >= kRomAddressBase && value - kRomAddressBase < static_cast<std::uint64_t>(kCartridgeSize);
}

// The file offset a stored table value stands for: the value minus the base
// in 32-bit arithmetic, so that 0 gives -0x08000000 (shown as F8000000).
// Empty for 0x80000000 to 0x87FFFFFF, whose difference has no signed 32 bits.
constexpr std::optional<std::int32_t> RomAddressToOffset(std::uint32_t address) {
    if (address >= 0x80000000u && address <= 0x87FFFFFFu) return std::nullopt;
    return static_cast<std::int32_t>(address - kRomAddressBase);
}

// The value a table entry stores for an offset; empty above kLargestOffset.
constexpr std::optional<std::uint32_t> OffsetToRomAddress(std::int32_t offset) {
    if (offset > kLargestOffset) return std::nullopt;
    return static_cast<std::uint32_t>(offset) + kRomAddressBase;
}

// The two ways an offset box is read.
enum class OffsetBoxRule {
    // Graphics and Palette, as they have always been read: blanks anywhere
    // are dropped and the hexadecimal digits at the start count, so
    // "1EC53Cxyz" is 1EC53C. A box without a digit there is no offset.
    LeadingDigits,
    // GFX location: the whole text, blanks around it aside, must be the
    // digits. A blank box is no error: it leaves the place to the import.
    WholeText,
};

struct OffsetBoxRead {
    enum class Status {
        Ok,
        Blank,         // WholeText only: nothing but blanks
        NotHex,        // no hexadecimal digit where one must be, or (WholeText) other text
        TooManyDigits, // more than eight digits
    };
    Status status = Status::NotHex;
    std::int32_t offset = 0;  // when Ok
    std::uint32_t typed = 0;  // when Ok: the digits' own value, before an address is read as its offset
};

// Reads an offset box. Up to eight hexadecimal digits, read unsigned; a value
// from 8000000 to 9FFFFFF is a ROM address and stands for its offset, since no
// offset of a cartridge reaches that far. Other values keep their 32 bits, so
// F8000000, what an entry of 0 shows, is the offset -0x08000000.
OffsetBoxRead ReadOffsetBox(std::string_view text, OffsetBoxRule rule);

// Whether a box read names this offset. The digits are compared as they stand
// before they are read as an address: an entry pointing past 32 MiB
// (0x10D40FFC) shows as 8D40FFC, and that text must name the entry's own
// offset, not the ROM address it looks like.
bool BoxNamesOffset(const OffsetBoxRead& read, std::int32_t offset);

}  // namespace pelloran
