#pragma once
// A ROM of our own that the program can open at once: the Ruby (US) game
// code and tables where the built-in record expects them, filled with
// pictures drawn by artwork.h. It holds no game code or data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelloran::demo {

inline constexpr std::size_t kDemoRomSize = 4 * 1024 * 1024;

// The whole file: header, tables, compressed pictures and palettes, then
// 0xFF up to kDemoRomSize as free space for imported pictures. The same
// bytes on every call.
std::vector<std::uint8_t> BuildDemoRom();

// Writes BuildDemoRom() to path; false with a reason when it cannot.
bool WriteDemoRom(const std::string& path, std::string* error = nullptr);

}  // namespace pelloran::demo
