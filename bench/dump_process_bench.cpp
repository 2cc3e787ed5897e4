// "pelloran-cli dump ROM 1" as a whole process, everything a user waits for
// (the start, the database, the 440 files), against the bare floor program
// (dump_floor.cpp) that only reads what the tables point at and writes files
// of the same sizes. Both run in turn, many rounds, on a Ruby-layout ROM
// padded to 16 MiB as the real game is, each over the files of its last run.
// A dump should take at most 1.3 times the floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

extern "C" char** environ;

namespace {

using pelloran::testing::ReadFileBytes;
using pelloran::testing::RubyUsLayout;
using pelloran::testing::TempDir;

constexpr std::size_t kRealRomSize = 16u << 20;

// The scratch folder: the ROM, and a folder for each program to run in,
// the dump's with the shipped database as a user keeps it beside the ROM.
struct Fixture {
    TempDir dir;
    std::string dumpFolder = dir / "dump";
    std::string floorFolder = dir / "floor";

    Fixture() {
        pelloran::testing::SyntheticRom rom = pelloran::testing::BuiltRubyUsRom().rom;
        rom.PadTo(kRealRomSize);
        rom.WriteTo(dir / "ruby.gba");
        std::filesystem::create_directory(dumpFolder);
        std::filesystem::create_directory(floorFolder);
        std::filesystem::copy_file(PELLORAN_SHIPPED_DATABASE, dumpFolder + "/pokeroms.ini");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Runs program with args in folder, its output into files there; the
// seconds from the start to its end, negative when it did not exit with 0.
double TimedRun(const std::string& folder, const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = folder + "/stdout.txt";
    const std::string err = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The child starts in its folder; this process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (spawned == 0) ::waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
    double dump = 0;
    double floor = 0;
    double ratio = 0;
    std::size_t rounds = 0;
};
Medians lastMedians;

// Each iteration is one round: the dump, then the floor. The iteration's
// time is the dump's.
void BM_DumpAgainstFloor(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<std::string> dumpArgs{"dump", "../ruby.gba", "1"};
    const std::vector<std::string> floorArgs{"../ruby.gba", std::to_string(RubyUsLayout::kMonsterPics),
                                             std::to_string(RubyUsLayout::kMonsterPals),
                                             std::to_string(RubyUsLayout::kMonsterCount)};
    const auto runDump = [&] { return TimedRun(f.dumpFolder, PELLORAN_CLI, dumpArgs); };
    const auto runFloor = [&] { return TimedRun(f.floorFolder, DUMP_FLOOR, floorArgs); };
    // A first round outside the measurement: the files exist from then on,
    // and the ROM and both programs are in the cache.
    if (runDump() < 0 || runFloor() < 0) {
        state.SkipWithError("a first run failed");
        return;
    }
    if (ReadFileBytes(f.dumpFolder + "/stdout.txt") != "dumped 440\n") {
        state.SkipWithError("the dump did not write 440 pictures");
        return;
    }
    std::vector<double> dumps, floors, ratios;
    for (auto _ : state) {
        const double dump = runDump();
        const double floor = runFloor();
        if (dump < 0 || floor < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(dump);
        dumps.push_back(dump);
        floors.push_back(floor);
        ratios.push_back(dump / floor);
    }
    lastMedians = {Median(dumps) * 1e3, Median(floors) * 1e3, Median(ratios), dumps.size()};
    state.counters["dump_ms"] = lastMedians.dump;
    state.counters["floor_ms"] = lastMedians.floor;
    state.counters["ratio"] = lastMedians.ratio;
}
BENCHMARK(BM_DumpAgainstFloor)->UseManualTime()->MinTime(4.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (lastMedians.rounds > 0) {
        std::printf("dump/floor median ratio %.2f (dump %.1f ms, floor %.1f ms, %zu rounds)\n", lastMedians.ratio,
                    lastMedians.dump, lastMedians.floor, lastMedians.rounds);
    }
    return 0;
}
