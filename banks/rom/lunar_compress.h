#pragma once
// The block reader the export reads compressed data through: it opens one
// ROM file, hands out blocks from 0-based offsets and closes it again. It
// keeps the one open file itself, so no handle passes between the calls.
//
// The export was designed around three calls with these names and argument
// lists, and reads step by step as it was designed; the class keeps them so.
// The open mode and the seek flag offer no choice here (the export only ever
// reads, always from the start of the file), so they are taken and ignored.
// The work itself is RomFile's.

#include <cstdint>
#include <span>
#include <string>

#include "banks/rom/rom_access.h"


namespace pelloran {

class LunarCompress {
public:
    // Opens the named file for reading; mode 0 is the only mode. Any file
    // opened earlier is closed first. Returns whether the file is open.
    bool LunarOpenFile(const std::string& path, int mode);
    // Takes over a ROM file the caller has open already, so that one export
    // opens the ROM once for its game code, its entries and its blocks.
    void LunarOpenFile(RomFile&& rom);

    // Copies size bytes of the file from offset to destination (seek flag 1:
    // offset is from the start of the file). Bytes past the end of the file,
    // or with no open file, read as zero. Returns the number of file bytes
    // copied. size is cut to the destination's length.
    std::uint32_t LunarReadFile(std::span<std::uint8_t> destination, std::uint32_t size,
                                std::uint32_t offset, int seek);

    void LunarCloseFile();

    // The file opened, for the table entries read beside the blocks.
    const RomFile& OpenFile() const { return file_; }

private:
    RomFile file_;
};

}  // namespace pelloran
