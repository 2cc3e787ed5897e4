#pragma once
// Reading and writing one value of a profile (INI) file, as the Windows
// profile-file calls do it, for the settings file that keeps the theme.
// The file is bytes; lines end in CR LF, LF or a lone CR; "[section]" lines
// open sections, "key=value" lines inside them hold the values, lines that
// start with ";" are comments. Section names and keys are compared without
// regard to ASCII letter case.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelloran {

// The value of key in the first section named section, blanks and tabs around
// it dropped, and one pair of enclosing quotes (' or ") removed; only the first
// such key of that section counts. defaultValue when the file, the section or
// the key is missing (a folder or an unreadable file counts as missing). The
// result holds at most size - 1 bytes, as a buffer of that size would.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t size);

// Sets key to value in the first section named section: the key's line is
// rewritten, or a line is added after the section's last key, or the section
// is appended at the end; a missing file is created. Every other byte stays as
// it was. The file (a symbolic link's target) is replaced at once through a
// temporary file beside it, keeping its mode. False, with the file untouched,
// when it cannot be written (read-only folder or file, unreadable file) or when
// a name or the value holds a line break or NUL, which would break the file.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// Gives the file at path (a symbolic link's target) exactly bytes, at once,
// as WriteProfileString does: a missing file is created, an existing one
// keeps its mode. False, with the file untouched, when it cannot be written.
bool ReplaceProfileFile(const std::string& path, std::string_view bytes);

}  // namespace pelloran
