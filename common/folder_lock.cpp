#include "common/folder_lock.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace pelloran {
namespace {

std::filesystem::path FolderOf(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(FileBehindLinks(file)).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::string FileBehindLinks(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return file;
    const std::filesystem::path target = std::filesystem::canonical(file, error);
    return error ? file : target.string();
}

#ifdef _WIN32

// A folder opened with backup semantics is a handle like a file's, and a
// byte of it far past any data is what is locked.
FolderLock::FolderLock(const std::string& file) {
    const std::wstring folder = FolderOf(file).wstring();
    HANDLE handle = ::CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) {
        ::CloseHandle(handle);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    locked_ = true;
}

FolderLock::~FolderLock() {
    if (!locked_) return;
    const auto handle = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    ::UnlockFileEx(handle, 0, 1, 0, &where);
    ::CloseHandle(handle);
}

#else

FolderLock::FolderLock(const std::string& file) {
    const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    handle_ = fd;
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
}

FolderLock::~FolderLock() {
    // Closing the folder lets go of the lock.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

#endif

}  // namespace pelloran
