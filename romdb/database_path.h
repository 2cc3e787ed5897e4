#pragma once
// Which "pokeroms.ini" the program reads.

#include <string>

namespace pelloran {

// "pokeroms.ini" in the working folder when there is one there, so that a
// user's own file always wins; else the copy installed with the program,
// <executableDir>/../share/pelloran/pokeroms.ini, when it exists; else
// "pokeroms.ini", whose absence the loader then reports. An empty
// executableDir has no installed copy. On Windows, where the program is
// unpacked with its database, the installed copy is the one beside it,
// <executableDir>\pokeroms.ini.
std::string DatabasePath(const std::string& executableDir);

// The folder of the running program's own file (from /proc/self/exe, on
// Windows from GetModuleFileNameW), as UTF-8; empty when it cannot be told.
std::string ExecutableDir();

}  // namespace pelloran
