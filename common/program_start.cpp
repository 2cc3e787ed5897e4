#include "common/program_start.h"

#ifdef _WIN32
#include "common/windows_system.h"
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace pelloran {

#ifdef _WIN32

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        // Without the wide line, the narrow one is all there is.
        if (argc > 1) arguments.assign(argv + 1, argv + argc);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(windows::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

// _isatty() says yes for the NUL device too; a console has a console mode.
bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void ShowUtf8OnConsole() { ::SetConsoleOutputCP(CP_UTF8); }

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ShowUtf8OnConsole() {}

#endif

}  // namespace pelloran
