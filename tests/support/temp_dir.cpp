/*
 * Makes and removes throwaway folders, switches the working directory and the environment, and
 * reads and writes whole files for the tests. Paths are held as UTF-8 strings and turned into
 * filesystem paths at the point of use, except in the POSIX TempDir constructor, which hands its
 * bytes straight to mkdtemp(). Making a folder, entering one, and reading or writing a file report
 * failure by an exception. The destructors pass an error_code and ignore it, because an exception
 * leaving a destructor would end the test program.
 */
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/file_system.h"

namespace pelloran::testing {

#ifdef _WIN32

TempDir::TempDir() {
    // A name of our own under the system's folder for temporary files,
    // made exclusively as mkdtemp() makes it.
    std::random_device seed;
    std::mt19937 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("pelloran-" + std::to_string(random() % 1000000000u));
        std::error_code error;
        // create_directory() gives false both for a name already taken and for an error, so either
        // case moves on to another random name, up to 100 times.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = Utf8FromPath(candidate.generic_wstring());
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

void SetEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

void UnsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

#else

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp() demands the six X at the very end and
    // replaces them with its own characters.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pelloran-XXXXXX";
    // mkdtemp() writes the final name into its argument, so it needs a writable copy, with the
    // terminating zero that the iterators leave out.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

#endif

TempDir::~TempDir() {
    std::error_code ignored;
    const std::filesystem::path path = PathFromUtf8(path_);
    // Tests may leave read-only files or folders behind; make them removable.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // This runs before increment() descends into the entry, so a folder that had lost its read
        // permission can still be listed.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
}

// The old directory is saved before the body changes it. If the change throws, the destructor does
// not run, and the directory is still the old one.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path)
    : previous_(Utf8FromPath(std::filesystem::current_path())) {
    std::filesystem::current_path(PathFromUtf8(path));
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(PathFromUtf8(previous_), ignored);
}

std::string ReadFileBytes(const std::string& path) {
    // Opening at the end makes tellg() the file's size, hence the seek back to 0 before reading.
    std::ifstream in(PathFromUtf8(path), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state, so this one check covers the open as
    // well as the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(PathFromUtf8(path), ignored);
}

bool MakeReadOnly(const std::string& path) {
    std::error_code error;
    std::filesystem::permissions(PathFromUtf8(path),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, error);
    return !error;
}

bool MakeWritable(const std::string& path) {
    std::error_code error;
    std::filesystem::permissions(PathFromUtf8(path), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    return !error;
}

}  // namespace pelloran::testing
