#pragma once
// The console program run in-process: its exit status and what it printed.

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace pelloran::testing {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

inline CliRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err, false);
    return {status, out.str(), err.str()};
}

}  // namespace pelloran::testing
