#pragma once
// Where file names meet the system, for reading. Inside the program a file
// name is UTF-8 text; only the files behind this header and safe_file.h turn
// it into the system's own form (the bytes themselves on Linux, UTF-16 on
// Windows, never the Windows "ANSI" code page, which cannot hold most names).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pelloran {

// A UTF-8 name as a path the standard library hands to the system, and
// back. On Linux the bytes pass unchanged, valid UTF-8 or not; on Windows a
// name that is not valid UTF-8 gives an empty path, which names no file.
std::filesystem::path PathFromUtf8(std::string_view name);
std::string Utf8FromPath(const std::filesystem::path& path);

enum class PathKind {
    Missing,  // nothing at the path
    File,     // a regular file (at the end of its symbolic links)
    Folder,
    Other,    // a FIFO, a device, a socket
    Unknown,  // the system would not tell, as for a folder that may not be searched
};

PathKind KindOf(const std::string& path);

struct FileBytes {
    enum class Status { Read, Missing, CannotOpen, NotRegular, TooLarge, ReadFailed };
    Status status = Status::Missing;
    std::string reason;  // a short text for every status but Read
    bool ok() const { return status == Status::Read; }
};

// The whole of a regular file, at most maxSize bytes of it: a larger file,
// a folder, a FIFO (which is never waited on) or a device gives no bytes.
// Binary on every system: no line ending is translated. When reading fails
// part of the way (ReadFailed), bytes holds what was read before.
FileBytes ReadWholeFile(const std::string& path, std::string& bytes,
                        std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());
FileBytes ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                        std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());

// Makes the folder, with the permissions a new folder gets. True when it was
// made or a folder is there already.
bool MakeFolder(const std::string& path);

}  // namespace pelloran
