// Writes the demo ROM to the file named by its one argument.

#include <cstdio>
#include <string>

#include "tools/demo_rom/demo_rom.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_rom <file.gba>\n");
        return 2;
    }
    std::string error;
    if (!pelloran::demo::WriteDemoRom(argv[1], &error)) {
        std::fprintf(stderr, "make_demo_rom: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
