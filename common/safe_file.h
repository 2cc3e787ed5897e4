#pragma once
// Writing a file so that a failure never leaves it partial or mixed. Every
// system call that writes a file lives in safe_file_posix.cpp and
// safe_file_windows.cpp, one of which is built; file names are UTF-8 on both
// (on Windows they reach the system as UTF-16).
//
// Temporary files are made in the target's folder, so that the rename stays
// on one file system, under one scheme: ".<name>.pelloran-<process>-<random>".
// The leading dot hides them from file lists (a ROM list never shows a
// half-written ROM); on Windows they are marked hidden as well. Before a
// temporary file is made for a name, those that a process no longer running
// left for the same name are removed; those of a running process are its work
// in progress and are kept.
//
// What differs on Windows, where each function says "Windows:": there are no
// permission bits, owners or symbolic links to keep. A file "may not be
// written" when it has the read-only attribute or the system refuses to open
// it for writing; the attributes (hidden, archive, ...) are what a
// replacement keeps, and ReplaceFileW keeps the file's security settings and
// creation time too. A file another program holds open without sharing it
// cannot be replaced; that is reported as a failure and the file is kept.

#include <cstdint>
#include <span>
#include <string>

namespace pelloran {

// For a picture file: never partial, and fast enough for a dump of hundreds.
// Writes bytes to path, creating the file or replacing it. A name that is no
// regular file (a device, a FIFO, or a symbolic link to one) is written into
// as a stream, as a shell's redirection writes it, and stays what it was: no
// temporary file, no rename, no space reserved (opening a FIFO waits for its
// reader). A folder or a socket at the name is refused. A new file that
// cannot be written whole is removed again. An existing file is overwritten
// in place once the space for it is reserved (it keeps its mode and links);
// where space cannot be reserved, the bytes go to a temporary file that then
// takes the name. Either way a failure leaves the old file as it was. An
// existing file that may not be written (read-only) is refused and kept.
// Nothing is flushed to the disk: a crash may lose the picture, which can be
// exported again. On failure returns false and, when error is given, a short
// reason. Windows: the same, the space reserved by growing the file to its
// new size before writing; "read-only" is the attribute; a device (NUL, CON,
// a serial port) or a named pipe is written as a stream.
bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error = nullptr);

enum class ReplaceStatus {
    Replaced,
    NotWritable,  // no regular file (unless streamed), or one its permissions keep unwritten (for root too)
    Failed,       // the new file could not be made, written or renamed
};

// What ReplaceFileContents does when no file is at the path (or at the end of
// its symbolic links).
enum class IfMissing { Fail, Create };

// What ReplaceFileContents does when the path is a device or a FIFO: a ROM
// and its history must be regular files and are refused; a settings file
// may be sent elsewhere on purpose and is then written as a stream, as
// WriteFileSafely writes one (a folder or socket is refused either way).
enum class IfNotRegular { Refuse, Stream };

// For a ROM or a settings file: all or nothing, synced, links followed, mode
// and owner kept. Gives the file at path exactly the bytes of contents: they
// go to a temporary file, which is flushed to the disk and then renamed over
// the file, so a reader, a failure or a crash finds either the old file or
// the new one, never a mix of the two. A symbolic link is followed: its
// target is replaced and the link stays. The new file keeps the old one's
// permission bits and, where allowed, its owner and group. A missing file
// fails, or with IfMissing::Create is made with the mode a new file gets. On
// any failure the old file is kept as it was and no temporary file is left
// behind; error, when given, then holds a short reason. Windows: the
// temporary file is flushed with FlushFileBuffers and takes the name with
// ReplaceFileW (or, where that cannot be done, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which is as atomic as
// a rename; the attributes are kept in place of the mode, and a symbolic
// link is not followed but replaced by the file.
ReplaceStatus ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> contents,
                                  std::string* error = nullptr, IfMissing ifMissing = IfMissing::Fail,
                                  IfNotRegular ifNotRegular = IfNotRegular::Refuse);

// Whether ReplaceFileContents(path, ..., IfMissing::Create) is allowed, as far
// as permissions tell, without trying it: the folder of path may be written,
// and a file at path is a regular file that may be written (its write bits
// count for root too). A missing file counts as writable. Windows: the
// folder is asked by making (and at once dropping) a file in it, and the
// file may not have the read-only attribute.
bool MayReplaceOrCreate(const std::string& path);

}  // namespace pelloran
