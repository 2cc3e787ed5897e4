#pragma once
// A fresh directory for one test, removed with everything in it afterwards.
// Its path is UTF-8, with "/" between folders on every system.

#include <string>
#include <vector>

namespace pelloran::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// File names outside ASCII, and outside any one "ANSI" code page of
// Windows, so that a name passed through a code page is lost on every system.
inline const std::vector<std::string> kNamesOutsideAscii = {"Rub\u00ed", "\u30eb\u30d3\u30fc",
                                                             "\u0421\u0430\u043f\u0444\u0438\u0440 \U0001F4BE"};

// Runs the enclosed code with the working directory changed, and goes back.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& path);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::string previous_;
};

// Whole files; names are UTF-8 on every system, as in the program.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Takes every write permission from a file (on Windows: its read-only
// attribute); false when that fails.
bool MakeReadOnly(const std::string& path);
// Gives the owner the write permission back (clears the attribute).
bool MakeWritable(const std::string& path);

// Sets or removes an environment variable of this process (on Windows an
// empty value removes it).
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace pelloran::testing
