#pragma once
// pelloran-cli: runs the main window's operations from the command line.

#include <ostream>
#include <string>
#include <vector>

namespace pelloran {

// args excludes the program name. Returns the exit status: 0 when the
// operation ran to its end, 1 when it ended with a refusal or failure
// message, 2 for a usage error.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal);

}  // namespace pelloran
