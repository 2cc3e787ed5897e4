/*
 * Reads stretches of a file through one descriptor held in fd_, which is -1 while no file is open.
 * Opening closes the file held before, and reads give their own offset, so they can come in any
 * order.
 */
#include "banks/lunar_compress.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelloran {

bool LunarCompress::LunarOpenFile(const std::string& path, int /*mode*/) {
    LunarCloseFile();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0;
}

std::uint32_t LunarCompress::LunarReadFile(std::span<std::uint8_t> destination, std::uint32_t size,
                                           std::uint32_t offset, int /*seek*/) {
    const std::size_t wanted = std::min<std::size_t>(size, destination.size());
    std::size_t got = 0;
    while (fd_ >= 0 && got < wanted) {
        const ssize_t n = ::pread(fd_, destination.data() + got, wanted - got,
                                  static_cast<off_t>(offset) + static_cast<off_t>(got));
        // A signal can interrupt the read before any byte arrives; it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end of the file, or no file to read
        got += static_cast<std::size_t>(n);
    }
    // Clears the part not read: 16 bytes wanted with 10 left in the file returns 10 and zeroes the
    // last 6.
    std::memset(destination.data() + got, 0, wanted - got);
    return static_cast<std::uint32_t>(got);
}

void LunarCompress::LunarCloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pelloran
