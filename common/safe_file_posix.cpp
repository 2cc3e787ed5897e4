#include "common/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "common/temporary_name.h"

namespace pelloran {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

ReplaceStatus Fail(ReplaceStatus status, std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return status;
}

std::string Reason(const char* what, int err = errno) { return std::string(what) + ": " + std::strerror(err); }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

bool ProcessIsRunning(std::uint32_t process) {
    // A number no process can have is kept, as if it ran: kill() would take
    // it for a process group.
    if (process > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return true;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Removes the temporary files for the same name that processes which are no
// longer running left in folder: a killed import would otherwise leave a
// hidden copy of a whole ROM behind for good.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<std::uint32_t> process = temporary_name::MadeBy(entry->d_name, prefix);
        // Our own process may be writing it on another thread.
        if (!process || *process == static_cast<std::uint32_t>(self) || ProcessIsRunning(*process)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Creates a fresh file beside target and returns its descriptor, or -1 with
// errno set. The kernel applies the umask to mode.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string& temporaryPath) {
    const fs::path where(target);
    const std::string prefix = temporary_name::Prefix(where.filename().string());
    RemoveLeftovers(where.parent_path().string(), prefix);
    const fs::path folder = where.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = (folder / temporary_name::Make(prefix, static_cast<std::uint32_t>(::getpid()))).string();
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The file a chain of symbolic links ends at, which need not exist yet, so
// that a link stays a link when its target is replaced.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path link = fs::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link.string() : (fs::path(path).parent_path() / link).string();
    }
    return path;
}

// Whether the permission bits allow writing; checked apart from access()
// because root may write anything, yet a file marked read-only is still meant
// to be kept.
bool MayWrite(const std::string& path, const struct stat& info) {
    return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

enum class Overwrite { Done, Failed, NotPossible };

// Replaces the contents of an existing regular file, open as fd, in place,
// which keeps its owner, mode and links and costs far less than a rename.
// Space the file does not have yet is reserved first, so a full disk is
// found before a byte changes; where it cannot be reserved the caller writes
// a new file and renames it instead. A dump run again writes files of the
// same size, which then take just the write.
Overwrite OverwriteInPlace(int fd, const struct stat& info, std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<off_t>(bytes.size());
    if (size > info.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) return Overwrite::NotPossible;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return Overwrite::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    if (size < info.st_size && ::ftruncate(fd, size) != 0) return Overwrite::Failed;
    return Overwrite::Done;
}

// Writes bytes into something that is no regular file (a device, a FIFO, or
// a link to one), open as fd, as a stream, the way a shell's redirection
// does: a rename would put a regular file in its place, and whoever reads
// the FIFO, or every program that writes to the device, would be left with
// that file. Closes fd.
bool WriteStream(int fd, std::span<const std::uint8_t> bytes, std::string* error) {
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        return Fail(error, Reason("cannot write file", err));
    }
    if (::close(fd) != 0) return Fail(error, Reason("cannot write file"));
    return true;
}

// What an existing name that opens for writing gets: written in place or as
// a stream. Empty when the caller must write a new file and rename it
// instead; fd is closed either way.
std::optional<bool> WriteExisting(int fd, std::span<const std::uint8_t> bytes, std::string* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Root may open a file without write bits; it is still meant to be kept.
    if ((info.st_mode & 0222) == 0) {
        ::close(fd);
        return Fail(error, "file is read-only");
    }
    if (!S_ISREG(info.st_mode)) return WriteStream(fd, bytes, error);
    const Overwrite done = OverwriteInPlace(fd, info, bytes);
    const int err = errno;
    if (::close(fd) != 0 && done == Overwrite::Done) return Fail(error, Reason("cannot write file"));
    if (done == Overwrite::Failed) return Fail(error, Reason("cannot write file", err));
    if (done == Overwrite::NotPossible) return std::nullopt;
    return true;
}

}  // namespace

bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    if (path.empty()) return Fail(error, "no file name");
    // Most names are there already (a dump or an export made again), so they
    // are opened first; opening a FIFO waits for its reader.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        if (const std::optional<bool> written = WriteExisting(fd, bytes, error)) return *written;
    } else if (errno == EISDIR) {
        return Fail(error, "is a folder");
    } else if (errno == ENXIO) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return Fail(error, "is a socket");
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return Fail(error, "file is read-only");
    }

    // A new file has nothing to keep: write it under its own name, and
    // remove it again if that fails (it is ours).
    std::string written;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        written = path;
    } else if (errno != EEXIST) {
        return Fail(error, Reason("cannot create file"));
    } else {
        // Taken meanwhile, or a name (a link to nowhere) that opens to
        // nothing: a new file takes it.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) return Fail(error, "is a folder");
            if (S_ISSOCK(existing.st_mode)) return Fail(error, "is a socket");
            if (!MayWrite(path, existing)) return Fail(error, "file is read-only");
        }
        fd = CreateTemporaryBeside(path, 0666, written);
        if (fd < 0) return Fail(error, Reason("cannot create file"));
    }

    const auto abandon = [&](const char* what, int err) {
        ::unlink(written.c_str());
        return Fail(error, Reason(what, err));
    };
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        return abandon("cannot write file", err);
    }
    if (::close(fd) != 0) return abandon("cannot write file", errno);
    if (written != path && ::rename(written.c_str(), path.c_str()) != 0) {
        return abandon("cannot replace file", errno);
    }
    return true;
}

ReplaceStatus ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> contents, std::string* error,
                                  IfMissing ifMissing, IfNotRegular ifNotRegular) {
    const std::string target = FollowLinks(path);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && (errno != ENOENT || ifMissing == IfMissing::Fail)) {
        return Fail(ReplaceStatus::Failed, error, Reason("stat"));
    }
    if (exists && !S_ISREG(info.st_mode)) {
        if (ifNotRegular == IfNotRegular::Refuse || S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode) ||
            !MayWrite(target, info)) {
            return Fail(ReplaceStatus::NotWritable, error, "not a regular file");
        }
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Fail(ReplaceStatus::Failed, error, Reason("open"));
        return WriteStream(fd, contents, error) ? ReplaceStatus::Replaced : ReplaceStatus::Failed;
    }
    // The rename needs only the folder's permission, so the file's own is
    // checked here.
    if (exists && !MayWrite(target, info)) return Fail(ReplaceStatus::NotWritable, error, "no write permission");

    // Only the owner may read the copy of an existing file until it has the
    // old file's mode; a new file gets the mode any new file gets.
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, exists ? 0600 : 0666, temporary);
    if (fd < 0) return Fail(ReplaceStatus::Failed, error, Reason("create"));

    const auto abandon = [&](const char* what, bool open) {
        const std::string reason = Reason(what);
        if (open) ::close(fd);
        ::unlink(temporary.c_str());
        return Fail(ReplaceStatus::Failed, error, reason);
    };

    // One write: the contents are in memory already, and the kernel does the
    // rest faster in one call than in chunks.
    if (!WriteAll(fd, contents)) return abandon("write", true);
    if (exists) {
        // Owner first: changing it may clear set-id bits that the mode then
        // restores. Only root can give the file back to its owner; for anyone
        // else it already is theirs, and a group they lack is no reason to fail.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        }
        if (::fchmod(fd, info.st_mode & 07777) != 0) return abandon("chmod", true);
    }
    // On the disk before it takes the name: a crash after the rename must
    // never find a file whose blocks were not written yet.
    if (::fsync(fd) != 0) return abandon("fsync", true);
    if (::close(fd) != 0) return abandon("close", false);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon("rename", false);
    // The new name itself on the disk; the file is already whole either way.
    const std::string folder = fs::path(target).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ReplaceStatus::Replaced;
}

bool MayReplaceOrCreate(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    // The effective user decides, and a read-only file system says no too.
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && MayWrite(path, info);
}

}  // namespace pelloran
