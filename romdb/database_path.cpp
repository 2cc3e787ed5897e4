#include "romdb/database_path.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace pelloran {
namespace {

constexpr const char* kDatabaseName = "pokeroms.ini";

// Anything at the path counts, even a folder or a file that may not be read:
// the loader then says it could not use it, rather than another file being
// taken in its place without a word.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string DatabasePath(const std::string& executableDir) {
    if (Exists(kDatabaseName)) return kDatabaseName;
    if (!executableDir.empty()) {
        // The installed layout: <prefix>/bin/<program> and <prefix>/share/pelloran/.
        // The prefix is resolved as the system resolves "..", links included,
        // and shown without the "..".
        std::error_code error;
        const std::filesystem::path prefix =
            std::filesystem::weakly_canonical(std::filesystem::path(executableDir) / "..", error);
        if (!error) {
            const std::string installed = (prefix / "share" / "pelloran" / kDatabaseName).string();
            if (Exists(installed)) return installed;
        }
    }
    return kDatabaseName;
}

std::string ExecutableDir() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return {};
    return self.parent_path().string();
}

}  // namespace pelloran
