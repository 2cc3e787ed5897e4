/*
 * Readies the console before anything is printed, then runs the command line, whose result becomes
 * the exit status.
 */
#include <iostream>

#include "cli/command_line.h"
#include "common/program_start.h"

int main(int argc, char** argv) {
    pelloran::ShowUtf8OnConsole();
    return pelloran::RunCommandLine(pelloran::ProgramArguments(argc, argv), std::cout, std::cerr,
                                    pelloran::StandardErrorIsTerminal());
}
