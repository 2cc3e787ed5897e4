#include "banks/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pelloran {
namespace {

ReplaceStatus Fail(ReplaceStatus status, std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return status;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

ReplaceStatus ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> contents,
                                  std::string* error) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) return Fail(ReplaceStatus::Failed, error, ec.message());

    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return Fail(ReplaceStatus::Failed, error, Reason("stat"));
    if (!S_ISREG(info.st_mode)) return Fail(ReplaceStatus::NotWritable, error, "not a regular file");
    // The rename needs only the folder's permission, so the file's own is
    // checked here; a file marked read-only stays so even for root.
    if ((info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return Fail(ReplaceStatus::NotWritable, error, "no write permission");
    }

    // A hidden name in the same folder, so the rename stays on one file system
    // and file lists of ROMs never show the new file half-written.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temporary = (target.parent_path() / name).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail(ReplaceStatus::Failed, error, Reason("create"));

    const auto abandon = [&](const char* what) {
        const std::string reason = Reason(what);
        ::close(fd);
        ::unlink(temporary.c_str());
        return Fail(ReplaceStatus::Failed, error, reason);
    };

    // One write: the contents are in memory already, and the kernel does the
    // rest faster in one call than in chunks.
    if (!WriteAll(fd, contents)) return abandon("write");
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
    if (::fchmod(fd, info.st_mode & 07777) != 0) return abandon("chmod");
    // On the disk before it takes the name: a crash after the rename must
    // never find a ROM whose blocks were not written yet.
    if (::fsync(fd) != 0) return abandon("fsync");
    if (::close(fd) != 0) {
        const std::string reason = Reason("close");
        ::unlink(temporary.c_str());
        return Fail(ReplaceStatus::Failed, error, reason);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string reason = Reason("rename");
        ::unlink(temporary.c_str());
        return Fail(ReplaceStatus::Failed, error, reason);
    }
    // The new name itself on the disk; the file is already whole either way.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return ReplaceStatus::Replaced;
}

}  // namespace pelloran
