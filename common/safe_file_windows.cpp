#include "common/safe_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/file_system.h"
#include "common/temporary_name.h"
#include "common/windows_system.h"

namespace pelloran {
namespace {

namespace fs = std::filesystem;
using windows::Reason;

// The attributes a replacement carries over; the rest (folder, device,
// compressed, ...) are the file system's to set.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

ReplaceStatus Fail(ReplaceStatus status, std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return status;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH;
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file, bytes.data(), chunk, &put, nullptr)) return false;
        if (put == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes = bytes.subspan(put);
    }
    return true;
}

bool ProcessIsRunning(std::uint32_t process) {
    const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    // A process we may not look at is running all the same.
    if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    ::CloseHandle(handle);
    return running;
}

// Removes the temporary files for the same name that processes which are no
// longer running left in folder: a killed import would otherwise leave a
// hidden copy of a whole ROM behind for good.
void RemoveLeftovers(const fs::path& folder, const std::string& prefix) {
    WIN32_FIND_DATAW found{};
    const fs::path pattern = (folder.empty() ? fs::path(L".") : folder) / L"*";
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    const DWORD self = ::GetCurrentProcessId();
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        const std::optional<std::uint32_t> process =
            temporary_name::MadeBy(windows::Utf8FromWide(found.cFileName), prefix);
        // Our own process may be writing it on another thread.
        if (!process || *process == self || ProcessIsRunning(*process)) continue;
        ::DeleteFileW((folder / found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Creates a fresh hidden file beside target and returns its handle, or
// INVALID_HANDLE_VALUE with the last error set.
HANDLE CreateTemporaryBeside(const fs::path& target, fs::path& temporary) {
    const std::string prefix = temporary_name::Prefix(Utf8FromPath(target.filename()));
    const fs::path folder = target.parent_path();
    RemoveLeftovers(folder, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / PathFromUtf8(temporary_name::Make(prefix, ::GetCurrentProcessId()));
        const HANDLE file =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// The attributes for a file that replaces one with these attributes (or,
// for INVALID_FILE_ATTRIBUTES, a new file).
DWORD ReplacementAttributes(DWORD old) {
    if (old == INVALID_FILE_ATTRIBUTES) return FILE_ATTRIBUTE_ARCHIVE;
    const DWORD kept = old & kKeptAttributes;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// Whether an open handle is a device (NUL, CON, a serial port) or a pipe,
// which take bytes as a stream and have no file to replace.
bool IsStream(HANDLE file) {
    const DWORD type = ::GetFileType(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

enum class StreamWrite { Written, Failed, NoStream };

// Writes bytes into target when it names a device or a pipe, as a
// redirection would; a replacement would put a file of that name in its
// place, or fail. Reserved names have no attributes to look at, so the name
// is opened and its handle asked.
StreamWrite WriteIfStream(const fs::path& target, std::span<const std::uint8_t> bytes, DWORD& error) {
    const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return StreamWrite::NoStream;
    if (!IsStream(file)) {
        ::CloseHandle(file);
        return StreamWrite::NoStream;
    }
    const bool written = WriteAll(file, bytes);
    error = written ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(file);
    return written ? StreamWrite::Written : StreamWrite::Failed;
}

enum class Overwrite { Done, Failed, NotPossible };

// Replaces the contents of an existing file in place, which keeps all it
// has and costs far less than a rename. Space the file does not have yet is
// taken first, so a full disk is found before a byte changes; where it
// cannot be taken the caller writes a new file and renames it instead.
Overwrite OverwriteInPlace(const fs::path& path, std::span<const std::uint8_t> bytes, DWORD& error) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return Overwrite::NotPossible;
    }
    if (IsStream(file)) {
        const bool written = WriteAll(file, bytes);
        error = written ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle(file);
        return written ? Overwrite::Done : Overwrite::Failed;
    }
    // Growing the file to its new size first takes the space from the disk
    // (Windows' file systems allocate what the size covers); if that fails,
    // the file has its old size and bytes still.
    LARGE_INTEGER size{};
    bool reserved = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size);
    if (reserved && static_cast<std::uint64_t>(size.QuadPart) < bytes.size()) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(bytes.size());
        reserved = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
        if (!reserved) {
            ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
            ::SetEndOfFile(file);
        }
    }
    if (!reserved) {
        ::CloseHandle(file);
        error = ERROR_SUCCESS;
        return Overwrite::NotPossible;
    }
    const LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        error = ::GetLastError();
        ::CloseHandle(file);
        return Overwrite::Failed;
    }
    if (!WriteAll(file, bytes) || !::SetEndOfFile(file)) {
        error = ::GetLastError();
        ::CloseHandle(file);
        return Overwrite::Failed;
    }
    if (!::CloseHandle(file)) {
        error = ::GetLastError();
        return Overwrite::Failed;
    }
    return Overwrite::Done;
}

// Gives the finished temporary file the target's name, as one step.
bool TakeName(const fs::path& temporary, const fs::path& target, bool targetExists) {
    // ReplaceFileW keeps what the old file has besides its bytes (security,
    // creation time, streams). Where it cannot work (some network and
    // emulated file systems), the plain rename still replaces at once; it
    // also mends the one failure that leaves the old name empty.
    if (targetExists &&
        ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        return true;
    }
    return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    if (path.empty()) return Fail(error, "no file name");
    const fs::path target = PathFromUtf8(path);
    if (target.empty()) return Fail(error, Reason("cannot create file", ERROR_INVALID_NAME));

    // A new file has nothing to keep: write it under its own name, and
    // remove it again if that fails (it is ours).
    fs::path written;
    const DWORD old = ::GetFileAttributesW(target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DEVICE) != 0) {
        DWORD streamError = ERROR_SUCCESS;
        switch (WriteIfStream(target, bytes, streamError)) {
            case StreamWrite::Written: return true;
            case StreamWrite::Failed: return Fail(error, Reason("cannot write file", streamError));
            case StreamWrite::NoStream: break;
        }
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    if (old == INVALID_FILE_ATTRIBUTES) {
        file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (file == INVALID_HANDLE_VALUE) return Fail(error, Reason("cannot create file"));
        written = target;
    } else {
        if ((old & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(error, "is a folder");
        if ((old & FILE_ATTRIBUTE_READONLY) != 0) return Fail(error, "file is read-only");
        DWORD openError = ERROR_SUCCESS;
        switch (OverwriteInPlace(target, bytes, openError)) {
            case Overwrite::Done: return true;
            case Overwrite::Failed: return Fail(error, Reason("cannot write file", openError));
            case Overwrite::NotPossible: break;
        }
        if (openError == ERROR_ACCESS_DENIED) return Fail(error, "file is read-only");
        file = CreateTemporaryBeside(target, written);
        if (file == INVALID_HANDLE_VALUE) return Fail(error, Reason("cannot create file"));
    }

    const auto abandon = [&](const char* what, DWORD err) {
        ::DeleteFileW(written.c_str());
        return Fail(error, Reason(what, err));
    };
    if (!WriteAll(file, bytes)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(file);
        return abandon("cannot write file", err);
    }
    if (!::CloseHandle(file)) return abandon("cannot write file", ::GetLastError());
    if (written != target) {
        ::SetFileAttributesW(written.c_str(), ReplacementAttributes(old));
        if (!::MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return abandon("cannot replace file", ::GetLastError());
        }
    }
    return true;
}

ReplaceStatus ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> contents, std::string* error,
                                  IfMissing ifMissing, IfNotRegular ifNotRegular) {
    const fs::path target = PathFromUtf8(path);
    if (target.empty()) return Fail(ReplaceStatus::Failed, error, Reason("stat", ERROR_INVALID_NAME));
    const DWORD old = ::GetFileAttributesW(target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DEVICE) != 0) {
        DWORD streamError = ERROR_SUCCESS;
        const StreamWrite stream =
            ifNotRegular == IfNotRegular::Stream ? WriteIfStream(target, contents, streamError) : StreamWrite::NoStream;
        if (stream == StreamWrite::Written) return ReplaceStatus::Replaced;
        if (stream == StreamWrite::Failed) return Fail(ReplaceStatus::Failed, error, Reason("write", streamError));
    }
    const bool exists = old != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD err = ::GetLastError();
        if (!IsMissing(err) || ifMissing == IfMissing::Fail)
            return Fail(ReplaceStatus::Failed, error, Reason("stat", err));
    }
    if (exists && (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return Fail(ReplaceStatus::NotWritable, error, "not a regular file");
    }
    // The rename needs only the folder's permission, so the file's own is
    // checked here.
    if (exists && (old & FILE_ATTRIBUTE_READONLY) != 0) {
        return Fail(ReplaceStatus::NotWritable, error, "no write permission");
    }
    if (exists) {
        const HANDLE probe =
            ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
            return Fail(ReplaceStatus::NotWritable, error, "no write permission");
        }
        if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
    }

    fs::path temporary;
    const HANDLE file = CreateTemporaryBeside(target, temporary);
    if (file == INVALID_HANDLE_VALUE) return Fail(ReplaceStatus::Failed, error, Reason("create"));

    const auto abandon = [&](const char* what, bool open, DWORD err) {
        if (open) ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        return Fail(ReplaceStatus::Failed, error, Reason(what, err));
    };
    if (!WriteAll(file, contents)) return abandon("write", true, ::GetLastError());
    // On the disk before it takes the name: a crash after the rename must
    // never find a file whose blocks were not written yet.
    if (!::FlushFileBuffers(file)) return abandon("fsync", true, ::GetLastError());
    if (!::CloseHandle(file)) return abandon("close", false, ::GetLastError());
    ::SetFileAttributesW(temporary.c_str(), ReplacementAttributes(exists ? old : INVALID_FILE_ATTRIBUTES));
    if (!TakeName(temporary, target, exists)) return abandon("rename", false, ::GetLastError());
    return ReplaceStatus::Replaced;
}

bool MayReplaceOrCreate(const std::string& path) {
    const fs::path target = PathFromUtf8(path);
    if (target.empty()) return false;
    // Folders have no write bit here: whether a file can be made in it is
    // found by making one, which is gone again when its handle closes.
    const fs::path probeName =
        target.parent_path() / PathFromUtf8(temporary_name::Make(
                                   temporary_name::Prefix(Utf8FromPath(target.filename())), ::GetCurrentProcessId()));
    const HANDLE probe =
        ::CreateFileW(probeName.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(probe);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(::GetLastError());
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) == 0;
}

}  // namespace pelloran
