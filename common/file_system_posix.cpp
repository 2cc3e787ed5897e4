/*
 * Reads whole regular files into memory, tells what kind of thing a path names and makes folders,
 * all through POSIX calls. Both ReadWholeFile overloads share the template ReadInto, which opens
 * the file, checks its type and size on the open descriptor, then reads to the end and reports the
 * outcome in FileBytes. KindOf asks by path instead, and MakeFolder turns to it when the name is
 * already taken.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_system.h"

namespace pelloran {
namespace {

std::string Reason(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

template <typename Bytes>
FileBytes ReadInto(const std::string& path, Bytes& bytes, std::uint64_t maxSize) {
    bytes.clear();
    FileBytes result;
    // Without blocking, so that a FIFO cannot hang the caller; it is refused
    // below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved before the string work below, which may change errno. A path that runs through
        // something that is no folder (ENOTDIR) counts as missing too.
        const int err = errno;
        result.status = err == ENOENT || err == ENOTDIR ? FileBytes::Status::Missing : FileBytes::Status::CannotOpen;
        result.reason = Reason("cannot open file", err);
        return result;
    }
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer holds for the very file that is read,
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.status = FileBytes::Status::NotRegular;
        result.reason = "not a regular file";
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
        ::close(fd);
        result.status = FileBytes::Status::TooLarge;
        result.reason = "file too large";
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // From here on a read should wait for its data instead of failing with EAGAIN.
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // Read to the end, which need not be where fstat said: a file that grows
    // while it is read is taken up to the limit.
    char more[65536];
    for (;;) {
        // Fills bytes up to the size fstat gave, then continues through more. An unchanged 10-byte
        // file ends with a read into more that returns 0.
        const bool inside = got < bytes.size();
        const ssize_t n = inside ? ::read(fd, bytes.data() + got, bytes.size() - got) : ::read(fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.resize(got);
            result.status = FileBytes::Status::ReadFailed;
            result.reason = Reason("cannot read file", err);
            return result;
        }
        if (n == 0) break;
        if (!inside) {
            if (got + static_cast<std::uint64_t>(n) > maxSize) {
                ::close(fd);
                bytes.clear();
                result.status = FileBytes::Status::TooLarge;
                result.reason = "file too large";
                return result;
            }
            bytes.insert(bytes.end(), more, more + n);
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the zero-filled tail left when the file shrank during reading.
    bytes.resize(got);
    result.status = FileBytes::Status::Read;
    return result;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(std::string(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

PathKind KindOf(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone counts as Missing.
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISREG(info.st_mode)) return PathKind::File;
    if (S_ISDIR(info.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

FileBytes ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize) {
    return ReadInto(path, bytes, maxSize);
}

FileBytes ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize) {
    return ReadInto(path, bytes, maxSize);
}

bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // EEXIST also comes back for a plain file of that name, hence the second question. errno is
    // tested first because KindOf may overwrite it.
    return errno == EEXIST && KindOf(path) == PathKind::Folder;
}

}  // namespace pelloran
