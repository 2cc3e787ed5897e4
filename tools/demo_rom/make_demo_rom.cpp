// Writes the demo ROM to the file named by its last argument. With
// "--moved N" its tables are moved to the free space and lengthened by N
// Pokemon and N trainers, as the tools that expand a game do. With
// "--like DATABASE CODE REVISION" its tables lie where that section of the
// database says, under its game code: a ROM shaped like Fire Red or Emerald,
// whose trainer back pictures are plain tiles.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/program_start.h"
#include "romdb/rom_database.h"
#include "tools/demo_rom/demo_rom.h"

namespace {

// Messages of the database loader go to standard error.
class ErrorSink : public pelloran::MessageSink {
public:
    pelloran::MessageAnswer ShowMessage(const std::string& text, pelloran::MessageStyle, const std::string&) override {
        std::cerr << "make_demo_rom: " << text << '\n';
        return pelloran::MessageAnswer::Ok;
    }
};

bool ReadNumber(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = pelloran::ProgramArguments(argc, argv);
    pelloran::demo::DemoHack hack;
    const std::string first = args.empty() ? "" : args[0];
    if (args.size() == 3 && first == "--moved") {
        long extra = 0;
        if (!ReadNumber(args[1], 0, 1000, extra)) {
            std::fprintf(stderr, "make_demo_rom: --moved takes a number from 0 to 1000\n");
            return 2;
        }
        hack.moveTables = true;
        hack.extraMonsters = hack.extraTrainers = static_cast<int>(extra);
    } else if (args.size() == 5 && first == "--like") {
        long revision = 0;
        if (!ReadNumber(args[3], 0, 255, revision)) {
            std::fprintf(stderr, "make_demo_rom: the revision is a number from 0 to 255\n");
            return 2;
        }
        ErrorSink sink;
        const pelloran::RomDatabase database = pelloran::LoadRomDatabase(args[1], sink);
        const std::int16_t index = database.FindRomIndex(args[2], static_cast<std::uint8_t>(revision));
        if (index < 1) {
            std::fprintf(stderr, "make_demo_rom: %s has no section for %s revision %ld\n", args[1].c_str(),
                         args[2].c_str(), revision);
            return 1;
        }
        hack.like = database.Record(index);
    } else if (args.size() != 1) {
        std::fprintf(stderr, "usage: make_demo_rom [--moved N | --like DATABASE CODE REVISION] <file.gba>\n");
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
