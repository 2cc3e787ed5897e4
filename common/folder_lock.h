#pragma once
// A lock on a folder that programs changing files in it take in turn: the
// second waits until the first lets go. It leaves no file behind, and the
// system lets go of it when the process ends, however it ends: flock on the
// folder, and on Windows, which locks no part of a folder, a named mutex.

#include <cstdint>
#include <string>

namespace pelloran {

// The file a chain of symbolic links at file ends at, or file itself when it
// is no link (or the chain is broken): the file whose folder is locked.
std::string FileBehindLinks(const std::string& file);

class FolderLock {
public:
    // Waits until the folder that holds file (its parent, behind symbolic links;
    // the working folder for a bare name) is locked by no other process, then locks it. Locked()
    // tells whether that worked; a folder that cannot be opened is not locked.
    explicit FolderLock(const std::string& file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Locked() const { return locked_; }

private:
    bool locked_ = false;
    // The folder's descriptor, or its handle on Windows; -1 when not open.
    std::intptr_t handle_ = -1;
};

}  // namespace pelloran
