#pragma once
// The names of the safe writer's temporary files, the same on every system:
// ".<name>.pelloran-<process>-<random>" in the target's folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelloran::temporary_name {

// The start of every temporary name made for the file called fileName, up to
// the process id. The name is cut so that the whole stays below the usual
// limit of 255 bytes.
std::string Prefix(const std::string& fileName);

// A fresh name for the process: prefix, the process id, "-" and random letters.
std::string Make(const std::string& prefix, std::uint32_t process);

// The process that made a name of the scheme for the prefix; empty for any
// other name, which is never touched.
std::optional<std::uint32_t> MadeBy(std::string_view name, const std::string& prefix);

}  // namespace pelloran::temporary_name
