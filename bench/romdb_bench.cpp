// Time to load a five-game database file, from disk and from memory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "romdb/rom_database.h"

namespace {

// Drops each message and answers Ok, whatever the style. A load that goes wrong therefore shows up
// in the benchmarks only through the record count.
class DiscardingSink : public pelloran::MessageSink {
public:
    pelloran::MessageAnswer ShowMessage(const std::string&, pelloran::MessageStyle, const std::string&) override {
        return pelloran::MessageAnswer::Ok;
    }
};

// One section with every key, a comment here and there, hexadecimal and
// decimal values; the later sections start from the first one.
std::string Section(const std::string& code, const std::string& name, int salt, bool inherit) {
    static const char* const kNumberKeys[] = {
        "romtype", "language", "cries", "mapheaders", "maps", "maplabels", "monsternames", "monsterbasestats",
        "monsterdexdata", "trainerclasses", "trainerdata", "trainerpics", "trainerpals", "trainerpiccount",
        "trainerbackpics", "trainerbackpals", "trainerbackpiccount", "itemnames", "monsterpics", "monsterpals",
        "monstershinypals", "monsterpiccount", "monsterframes", "monsterbackpics", "homelevel", "spritebase",
        "spritecolors", "spritenormalset", "spritesmallset", "spritelargeset", "wildpokemon", "fontgfx",
        "fontwidths", "attacknamelist", "attacktable", "startposboy", "startposgirl"};
    std::string text = "; " + name + "\r\n[" + code + "]\r\n";
    // The number keys are still written out below, so an inheriting section is as long as the
    // first one and does not lean on inherited values for them.
    if (inherit) text += "inherit = AXVE\r\n";
    text += "Name = " + name + "   ; shown in the list\r\n";
    text += "WorldMap = map.bmp\r\nMusicList = \r\n";
    int i = 0;
    for (const char* key : kNumberKeys) {
        // Values stay below 30000 and differ between sections through salt. With salt 1 the first
        // key gets 131, written in decimal, and the second 1108, written as &H454.
        const int value = (salt * 131 + i * 977) % 30000;
        if (i % 2 == 0) {
            text += std::string(key) + " = " + std::to_string(value) + "\r\n";
        } else {
            // The longest value, &H752F, needs seven characters with its terminator, so 16 is
            // ample.
            char hex[16];
            std::snprintf(hex, sizeof hex, "&H%X", value);
            text += std::string(key) + " = " + hex + " ' table\r\n";
        }
        ++i;
    }
    return text + "\r\n";
}

const std::string& DatabaseText() {
    // The AXVE section comes first because the other four name it in their inherit line. The
    // benchmarks' check for 5 records has to follow the number of sections joined here.
    static const std::string text = Section("AXVE", "Ruby (US)", 1, false) + Section("AXPE", "Sapphire (US)", 2, true) +
                                    Section("BPEE", "Emerald (US)", 3, true) + Section("BPRE", "Fire Red (US)", 4, true) +
                                    Section("BPGE", "Leaf Green (US)", 5, true);
    return text;
}

// The database file, written once into a fresh directory removed at exit.
class DatabaseOnDisk {
public:
    DatabaseOnDisk() {
        std::string pattern = (std::filesystem::temp_directory_path() / "romdb_bench_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // real name can be copied to dir_ only afterwards. Without a directory there is nothing to
        // measure, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        path_ = dir_ + "/pokeroms.ini";
        // The temporary stream closes at the end of this statement, so the whole text is flushed
        // before the first load opens the file.
        std::ofstream(path_, std::ios::binary) << DatabaseText();
    }
    ~DatabaseOnDisk() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing; an
        // exception leaving this destructor would end the program.
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// The file is written on the first call, before the timed loop, and its directory is removed when
// the static object is destroyed at exit.
const DatabaseOnDisk& Disk() {
    static const DatabaseOnDisk disk;
    return disk;
}

void BM_LoadRomDatabase(benchmark::State& state) {
    const std::string& path = Disk().path();
    DiscardingSink sink;
    for (auto _ : state) {
        // The database lives for one iteration, so its destruction is timed along with opening,
        // reading and parsing the file.
        pelloran::RomDatabase db = pelloran::LoadRomDatabase(path, sink);
        if (db.RomCount() != 5) state.SkipWithError("unexpected record count");
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(DatabaseText().size()));
}
BENCHMARK(BM_LoadRomDatabase);

// Parses the same text that the file holds, so the gap between this result and BM_LoadRomDatabase
// is roughly the cost of reading the file. Both report throughput over the same number of bytes.
void BM_ParseRomDatabase(benchmark::State& state) {
    const std::string& text = DatabaseText();
    DiscardingSink sink;
    for (auto _ : state) {
        pelloran::RomDatabase db = pelloran::ParseRomDatabase(text, sink);
        if (db.RomCount() != 5) state.SkipWithError("unexpected record count");
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseRomDatabase);

}  // namespace
