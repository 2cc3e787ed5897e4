#include "common/folder_lock.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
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

// Windows locks no byte of a folder, and a lock on the ROM or its history
// would keep them from being replaced while another program waits on it. A
// named mutex per folder does the same work: it leaves no file, and the
// system hands it on when its holder ends, however it ends.
FolderLock::FolderLock(const std::string& file) {
    std::error_code error;
    std::wstring folder = std::filesystem::absolute(FolderOf(file), error).lexically_normal().wstring();
    if (error) return;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    ::CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
    // The name from the folder's path: FNV-1a over its UTF-16 units, the same in every build.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : folder) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    ::swprintf(name, 64, L"Local\\pelloran-folder-%016llx", static_cast<unsigned long long>(hash));
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return;
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    locked_ = true;
}

FolderLock::~FolderLock() {
    if (!locked_) return;
    const auto mutex = reinterpret_cast<HANDLE>(handle_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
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
