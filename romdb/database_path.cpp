#include "romdb/database_path.h"

#ifdef _WIN32
#include "common/windows_system.h"
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/file_system.h"

namespace pelloran {
namespace {

constexpr const char* kDatabaseName = "pokeroms.ini";

// Anything at the path counts, even a folder or a file that may not be read:
// the loader then says it could not use it, rather than another file being
// taken in its place without a word.
bool Exists(const std::string& path) {
    const PathKind kind = KindOf(path);
    return kind != PathKind::Missing && kind != PathKind::Unknown;
}

}  // namespace

#ifdef _WIN32

// The program is unpacked with its database beside it.
std::string DatabasePath(const std::string& executableDir) {
    if (Exists(kDatabaseName)) return kDatabaseName;
    if (!executableDir.empty()) {
        // Shown with the separators Windows users know.
        std::string installed = executableDir;
        std::replace(installed.begin(), installed.end(), '/', '\\');
        if (installed.back() != '\\') installed += '\\';
        installed += kDatabaseName;
        if (Exists(installed)) return installed;
    }
    return kDatabaseName;
}

std::string ExecutableDir() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length == 0) return {};
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);  // cut short: try a larger buffer
    }
    const std::size_t slash = self.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return windows::Utf8FromWide(std::wstring_view(self).substr(0, slash));
}

#else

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

#endif

}  // namespace pelloran
