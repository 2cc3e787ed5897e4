// Writes the demo ROM to the file named by its last argument. With
// "--moved N" its tables are moved to the free space and lengthened by N
// Pokemon and N trainers, as the tools that expand a game do.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_start.h"
#include "tools/demo_rom/demo_rom.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = pelloran::ProgramArguments(argc, argv);
    pelloran::demo::DemoHack hack;
    if (args.size() == 3 && args[0] == "--moved") {
        char* end = nullptr;
        const long extra = std::strtol(args[1].c_str(), &end, 10);
        if (args[1].empty() || *end != '\0' || extra < 0 || extra > 1000) {
            std::fprintf(stderr, "make_demo_rom: --moved takes a number from 0 to 1000\n");
            return 2;
        }
        hack.moveTables = true;
        hack.extraMonsters = hack.extraTrainers = static_cast<int>(extra);
    } else if (args.size() != 1) {
        std::fprintf(stderr, "usage: make_demo_rom [--moved N] <file.gba>\n");
        return 2;
    }
    const std::string& path = args.back();
    std::string error;
    if (!pelloran::demo::WriteDemoRom(path, &error, hack)) {
        std::fprintf(stderr, "make_demo_rom: cannot write %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
