#pragma once
// What the Windows halves of the modules that touch the system share: file
// names turned into UTF-16 for the wide system calls and back, and Windows'
// error codes told as the C library's, so that a reason reads the same as on
// Linux. Included only by those Windows halves.

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace pelloran::windows {

// Empty for text that is not valid UTF-8 (or UTF-16).
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The errno value closest to a Windows error code (EIO for the rest).
int ErrnoFromError(DWORD error);

// "what: <the C library's text for the error>", as the Linux side words it.
std::string Reason(const char* what, DWORD error = ::GetLastError());

}  // namespace pelloran::windows
