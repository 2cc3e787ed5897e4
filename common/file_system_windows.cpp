/*
 * Does the reading, the path questions and the folder making through the Win32 wide-character
 * calls. Each UTF-8 name is first turned into UTF-16, and an empty result is treated as a name
 * that leads to no file. Both ReadWholeFile overloads share the template ReadInto, which checks
 * type and size on the open handle before it reads to the end. KindOf works from the file
 * attributes alone, and MakeFolder uses it to tell an existing folder from another thing of that
 * name.
 */
#include "common/file_system.h"

#include <algorithm>

#include "common/windows_system.h"

namespace pelloran {
namespace {

using windows::WideFromUtf8;

PathKind KindOfAttributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
    return PathKind::File;
}

// Besides an absent file or folder, a malformed name, an absent drive and an unreachable network
// path count as missing. Other errors become CannotOpen in ReadInto and Unknown in KindOf.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH;
}

template <typename Bytes>
FileBytes ReadInto(const std::string& path, Bytes& bytes, std::uint64_t maxSize) {
    bytes.clear();
    FileBytes result;
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        // The status stays at Missing, the value FileBytes starts with.
        result.reason = windows::Reason("cannot open file", ERROR_FILE_NOT_FOUND);
        return result;
    }
    // Others may go on reading, writing, renaming or deleting the file
    // meanwhile, as they may on Linux.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Taken before GetFileAttributesW, which can replace the last error. The attributes are
        // needed because CreateFileW, called without FILE_FLAG_BACKUP_SEMANTICS, fails on a folder
        // with an error that does not say it was one.
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            result.status = FileBytes::Status::NotRegular;
            result.reason = "not a regular file";
            return result;
        }
        result.status = IsMissing(error) ? FileBytes::Status::Missing : FileBytes::Status::CannotOpen;
        result.reason = windows::Reason("cannot open file", error);
        return result;
    }
    LARGE_INTEGER size{};
    // A pipe or a console can be opened by name as well, but only a disk file has a size to rely
    // on here.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        ::CloseHandle(file);
        result.status = FileBytes::Status::NotRegular;
        result.reason = "not a regular file";
        return result;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > maxSize) {
        ::CloseHandle(file);
        result.status = FileBytes::Status::TooLarge;
        result.reason = "file too large";
        return result;
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    char more[65536];
    for (;;) {
        // While inside, reads go straight into bytes, which already has the reported size. After
        // that they go through more, so bytes grows only by what really arrived and got stays
        // equal to its size.
        const bool inside = got < bytes.size();
        void* into = inside ? static_cast<void*>(bytes.data() + got) : static_cast<void*>(more);
        const std::size_t room = inside ? bytes.size() - got : sizeof more;
        DWORD n = 0;
        // ReadFile takes its count as a 32-bit DWORD, so one call asks for at most 1 GiB. A 3 GiB
        // file therefore needs at least three calls before the one that finds the end.
        if (!::ReadFile(file, into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            bytes.resize(got);
            result.status = FileBytes::Status::ReadFailed;
            result.reason = windows::Reason("cannot read file", error);
            return result;
        }
        // A read that succeeds with no bytes marks the end of the file.
        if (n == 0) break;
        if (!inside) {
            if (got + static_cast<std::uint64_t>(n) > maxSize) {
                ::CloseHandle(file);
                bytes.clear();
                result.status = FileBytes::Status::TooLarge;
                result.reason = "file too large";
                return result;
            }
            bytes.insert(bytes.end(), more, more + n);
        }
        got += n;
    }
    ::CloseHandle(file);
    // Cuts off what was never filled if the file became shorter meanwhile.
    bytes.resize(got);
    result.status = FileBytes::Status::Read;
    return result;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(WideFromUtf8(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return windows::Utf8FromWide(path.native()); }

PathKind KindOf(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return PathKind::Missing;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissing(::GetLastError()) ? PathKind::Missing : PathKind::Unknown;
    return KindOfAttributes(attributes);
}

FileBytes ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize) {
    return ReadInto(path, bytes, maxSize);
}

FileBytes ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize) {
    return ReadInto(path, bytes, maxSize);
}

bool MakeFolder(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return false;
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // The last error is tested before KindOf runs, since its own system call may replace it.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && KindOf(path) == PathKind::Folder;
}

}  // namespace pelloran
