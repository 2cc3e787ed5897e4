// One export, a whole-bank dump (through the operation alone and through the
// console), the yardstick a dump is held to (the same 440 files written with
// one open, write and close each) and the bare file work a dump cannot avoid
// (two 16 KiB block reads and one BMP-sized write per picture), all on the
// same synthetic ROM, in one run. A dump should cost at most 1.3 times the
// yardstick.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "bench/bench_window.h"
#include "cli/command_line.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pelloran;
using pelloran::testing::RubyUsLayout;
using pelloran::bench::BenchWindow;
using pelloran::testing::SyntheticRom;

struct Fixture {
    pelloran::testing::TempDir dir;
    std::vector<pelloran::testing::PictureData> monsters;  // 64 x 64, Ruby layout
    RomDatabase database;

    Fixture() {
        SyntheticRom ruby(RubyUsLayout::kDataStart, "AXVE");
        monsters = ruby.AddBank(RubyUsLayout::kMonsterPics, RubyUsLayout::kMonsterPals, 440, 64, 1000);
        ruby.WriteTo(dir / "ruby.gba");

        SyntheticRom emerald(0x1000, "BPEE");
        emerald.AddBank(0x100, 0x800, 16, 128, 50);
        emerald.WriteTo(dir / "emerald.gba");

        RomRecord tall;
        tall.code = "BPEE";
        tall.monsterpics = 0x100;
        tall.monsterpals = 0x800;
        tall.monsterpiccount = 16;
        database = RomDatabase({BuiltInRecord(), tall});
        ::chdir(dir.path().c_str());
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Range 0 dumps into an empty folder (a first dump), range 1 over the files
// of the run before (a dump repeated after an edit).
void EmptyPicsUnlessRepeating(benchmark::State& state) {
    if (state.range(0) == 1) return;
    state.PauseTiming();
    std::filesystem::remove_all("pics");
    ::mkdir("pics", 0777);
    state.ResumeTiming();
}

const char* DumpLabel(benchmark::State& state) { return state.range(0) == 1 ? "over existing files" : "into an empty folder"; }

void BM_PictureExport(benchmark::State& state) {
    Fixture& f = Shared();
    BenchWindow window;
    PictureOperations ops(window, f.database, Language::English);
    window.boxes[Box::Rom] = state.range(0) == 64 ? "ruby.gba" : "emerald.gba";
    window.boxes[Box::Bank] = "1";
    window.boxes[Box::Image] = "7";
    window.boxes[Box::Bmp] = "poke.bmp";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ops.PictureExport());
    }
    if (window.messages != 0) state.SkipWithError("the export showed a message");
    state.SetLabel("64x" + std::to_string(state.range(0)));
}
BENCHMARK(BM_PictureExport)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_DumpBank440(benchmark::State& state) {
    Fixture& f = Shared();
    BenchWindow window;
    PictureOperations ops(window, f.database, Language::English);
    window.boxes[Box::Rom] = "ruby.gba";
    window.boxes[Box::Bank] = "1";
    window.boxes[Box::Bmp] = "poke.bmp";
    for (auto _ : state) {
        EmptyPicsUnlessRepeating(state);
        const auto result = ops.DumpBank();
        if (result.exported != 440) state.SkipWithError("the dump did not export 440 pictures");
    }
    state.SetItemsProcessed(state.iterations() * 440);
    state.SetLabel(DumpLabel(state));
}
BENCHMARK(BM_DumpBank440)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same dump through the console, whose preview checks each file it is
// handed as the window's loads it.
void BM_ConsoleDumpBank440(benchmark::State& state) {
    Shared();
    for (auto _ : state) {
        EmptyPicsUnlessRepeating(state);
        std::ostringstream out, err;
        RunCommandLine({"--db", "missing.ini", "dump", "ruby.gba", "1"}, out, err, false);
        if (out.str() != "dumped 440\n") state.SkipWithError("the dump did not export 440 pictures");
    }
    state.SetItemsProcessed(state.iterations() * 440);
    state.SetLabel(DumpLabel(state));
}
BENCHMARK(BM_ConsoleDumpBank440)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick of the dump: the same 440 files, each written with one
// open, one write and one close, nothing read.
void BM_Write440Files(benchmark::State& state) {
    ::mkdir("pics", 0777);
    const std::vector<std::uint8_t> bmp(kBmpHeaderSize + 32 * 64, 0x11);
    for (auto _ : state) {
        EmptyPicsUnlessRepeating(state);
        for (int i = 0; i < 440; ++i) {
            const std::string name = DumpFileName("pics/pkmn-", i);
            const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            benchmark::DoNotOptimize(::write(out, bmp.data(), bmp.size()));
            ::close(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * 440);
    state.SetLabel(DumpLabel(state));
}
BENCHMARK(BM_Write440Files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What any dump has to do: for each picture, read its two blocks and write
// one file of the BMP's size.
void BM_BareDumpIo440(benchmark::State& state) {
    Fixture& f = Shared();
    ::mkdir("pics", 0777);
    std::vector<std::uint8_t> block(0x4000);
    const std::vector<std::uint8_t> bmp(2166, 0x11);
    for (auto _ : state) {
        EmptyPicsUnlessRepeating(state);
        const int rom = ::open("ruby.gba", O_RDONLY);
        for (int i = 0; i < 440; ++i) {
            const auto& p = f.monsters[static_cast<std::size_t>(i)];
            benchmark::DoNotOptimize(::pread(rom, block.data(), block.size(), p.picOffset));
            benchmark::DoNotOptimize(::pread(rom, block.data(), block.size(), p.palOffset));
            const std::string name = "pics/pkmn-" + std::to_string(i) + ".bmp";
            const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            benchmark::DoNotOptimize(::write(out, bmp.data(), bmp.size()));
            ::close(out);
        }
        ::close(rom);
    }
    state.SetItemsProcessed(state.iterations() * 440);
    state.SetLabel(DumpLabel(state));
}
BENCHMARK(BM_BareDumpIo440)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
