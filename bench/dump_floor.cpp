// What any dump of a bank has to do, and nothing more, as a process of its
// own: open the ROM, read the bank's two tables, and for each picture read
// the 16 KiB block of its data and that of its palette where the entries
// point, then write one file of a BMP's size into pics/. The dump's process
// is held to this one's time.
//
// dump_floor ROM GFXTABLE PALTABLE COUNT (file offsets, decimal)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/bitmap.h"

namespace {

constexpr std::size_t kBlock = 0x4000;
constexpr std::size_t kBmpSize = pelloran::kBmpHeaderSize + 32 * pelloran::kBmpWidth;
constexpr std::uint32_t kRomBase = 0x08000000;

bool ReadAll(int fd, void* to, std::size_t size, off_t at) {
    return ::pread(fd, to, size, at) == static_cast<ssize_t>(size);
}

std::uint32_t Word(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dump_floor ROM GFXTABLE PALTABLE COUNT\n");
        return 2;
    }
    const off_t gfxTable = std::atol(argv[2]);
    const off_t palTable = std::atol(argv[3]);
    const int count = std::atoi(argv[4]);
    const int rom = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (rom < 0 || count <= 0) return 1;
    const auto tableSize = static_cast<std::size_t>(count) * 8;
    std::vector<std::uint8_t> gfx(tableSize), pal(tableSize), block(kBlock);
    if (!ReadAll(rom, gfx.data(), tableSize, gfxTable) || !ReadAll(rom, pal.data(), tableSize, palTable)) return 1;
    ::mkdir("pics", 0777);
    const std::vector<std::uint8_t> bmp(kBmpSize, 0x11);
    for (int i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(i) * 8;
        // A block may run past the end of the file, as the dump's does.
        (void)::pread(rom, block.data(), kBlock, static_cast<off_t>(Word(&gfx[entry]) - kRomBase));
        (void)::pread(rom, block.data(), kBlock, static_cast<off_t>(Word(&pal[entry]) - kRomBase));
        char name[32];
        std::snprintf(name, sizeof name, "pics/pkmn-%03X.bmp", static_cast<unsigned>(i));
        // Written over, then cut to its size: a file emptied by O_TRUNC and
        // written again has ext4 start writing it to the disk at its close,
        // which a dump over its own files need not pay.
        const int out = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (out < 0 || ::write(out, bmp.data(), bmp.size()) != static_cast<ssize_t>(bmp.size()) ||
            ::ftruncate(out, static_cast<off_t>(bmp.size())) != 0) {
            return 1;
        }
        ::close(out);
    }
    ::close(rom);
    std::printf("wrote %d\n", count);
    return 0;
}
