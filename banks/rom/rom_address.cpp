/*
 * Turns the text of an offset box into a file offset, under either reading rule, and tells whether
 * a box that was read names a given offset.
 */
#include "banks/rom/rom_address.h"

#include "common/numbers.h"

namespace pelloran {

OffsetBoxRead ReadOffsetBox(std::string_view text, OffsetBoxRule rule) {
    OffsetBoxRead result;
    HexDigits hex;
    if (rule == OffsetBoxRule::WholeText) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            result.status = OffsetBoxRead::Status::Blank;
            return result;
        }
        const std::string_view core = text.substr(first, text.find_last_not_of(" \t") - first + 1);
        hex = ReadHexDigits(core);
        // ReadHexDigits drops inner blanks; here they are other text.
        if (static_cast<std::size_t>(hex.digits) != core.size()) return result;
    } else {
        hex = ReadHexDigits(text);
        if (hex.digits == 0) return result;
    }
    // Eight digits fill 32 bits, so the cast below loses nothing.
    if (hex.digits > 8) {
        result.status = OffsetBoxRead::Status::TooManyDigits;
        return result;
    }
    const auto value = static_cast<std::uint32_t>(hex.value);
    result.typed = value;
    // 08001000 gives 0x1000, while 0A000000, just past the last cartridge address, stays as typed.
    result.offset = IsRomAddress(value) ? static_cast<std::int32_t>(value - kRomAddressBase)
                                        : static_cast<std::int32_t>(value);
    result.status = OffsetBoxRead::Status::Ok;
    return result;
}

bool BoxNamesOffset(const OffsetBoxRead& read, std::int32_t offset) {
    if (read.status != OffsetBoxRead::Status::Ok) return false;
    // 8D40FFC names both 0x8D40FFC, the digits as typed, and 0xD40FFC, the offset they were read
    // as.
    return static_cast<std::int32_t>(read.typed) == offset || read.offset == offset;
}

}  // namespace pelloran
