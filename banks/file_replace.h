#pragma once
// Replacing a file's contents all at once: the new contents go to a new file
// beside it, which is then renamed over it, so a reader, a failure or a crash
// finds either the old file or the new one, never a mix of the two.

#include <cstdint>
#include <span>
#include <string>

namespace pelloran {

enum class ReplaceStatus {
    Replaced,
    NotWritable,  // no regular file, or one its permissions keep unwritten (for root too)
    Failed,       // the new file could not be made, written or renamed
};

// Gives the file at path exactly the bytes of contents. A symbolic link is
// followed: its target is replaced and the link stays. The new file keeps the
// old one's permission bits and, where allowed, its owner and group; it is
// flushed to the disk before it takes the name. On any failure the old file
// is kept as it was and no new file is left behind; error, when given, then
// holds a short reason.
ReplaceStatus ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> contents,
                                  std::string* error = nullptr);

}  // namespace pelloran
