/*
 * Serves blocks of one open ROM file by passing each call on to the RomFile the object holds.
 */
#include "banks/rom/lunar_compress.h"

#include <algorithm>
#include <cstring>

namespace pelloran {

bool LunarCompress::LunarOpenFile(const std::string& path, int /*mode*/) {
    return file_.Open(path) == OpenStatus::Opened;
}

void LunarCompress::LunarOpenFile(RomFile&& rom) { file_ = std::move(rom); }

std::uint32_t LunarCompress::LunarReadFile(std::span<std::uint8_t> destination, std::uint32_t size,
                                           std::uint32_t offset, int /*seek*/) {
    const std::size_t wanted = std::min<std::size_t>(size, destination.size());
    const std::span<std::uint8_t> block = destination.first(wanted);
    const std::size_t got = file_.ReadAt(static_cast<std::int64_t>(offset), block);
    // A 16384-byte block that starts 8 bytes before the end of the file gets those 8 bytes and
    // 16376 zeros, and 8 is returned.
    std::memset(block.data() + got, 0, wanted - got);
    return static_cast<std::uint32_t>(got);
}

void LunarCompress::LunarCloseFile() { file_.Close(); }

}  // namespace pelloran
