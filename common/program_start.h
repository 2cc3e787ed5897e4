#pragma once
// What both programs take from the system as they start: their arguments as
// UTF-8 text, and what their standard error is.

#include <string>
#include <vector>

namespace pelloran {

// The arguments after the program's name. On Windows they come from the
// wide command line: argv holds them in the ANSI code page, which turns most
// names outside it into question marks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether standard error is a terminal (on Windows a console), where a
// progress line may be rewritten in place.
bool StandardErrorIsTerminal();

// Makes a console show the UTF-8 text the program prints; a Windows console
// reads it in its own code page otherwise. Output to files and pipes, and
// every other system, stays as it is.
void ShowUtf8OnConsole();

}  // namespace pelloran
