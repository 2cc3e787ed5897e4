#pragma once
// Little-endian 16- and 32-bit values in byte buffers: the byte order of the
// GBA and of the BMP and icon formats.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelloran {

// The value at bytes[at]; the caller makes sure the bytes are there.
inline std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}

inline std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

// Appends the value to out.
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value);
    Put16(out, value >> 16);
}

// The four bytes of a 32-bit value, lowest first.
inline std::vector<std::uint8_t> Bytes32(std::uint32_t value) {
    std::vector<std::uint8_t> out;
    out.reserve(4);
    Put32(out, value);
    return out;
}

}  // namespace pelloran
