// The overworld sprites on a ROM of 32 MiB, the largest a cartridge holds:
// the demo ROM laid out like Emerald (239 sprites), the rest filled with
// bytes as dense in ROM addresses as a game's code and data, so that the
// scan for blocks shaped like a graphics info meets many candidates.
// - the scan itself, from memory and from the file (at most 20 ms);
// - "dump ROM 6" against "dump ROM 1", in time per byte written (the first
//   at most 1.5 times the second);
// - the bank's pictures read as the browser reads them (under 100 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "banks/tables/overworld_tables.h"
#include "cli/command_line.h"
#include "tests/support/fake_window.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace {

using pelloran::testing::ScopedWorkingDirectory;
using pelloran::testing::TempDir;

constexpr std::size_t kCartridge = 32u << 20;

struct Fixture {
    TempDir dir;
    pelloran::RomRecord record;
    std::vector<std::uint8_t> rom;

    Fixture() {
        pelloran::testing::WriteFileBytes(dir / "pokeroms.ini",
                                          pelloran::testing::ReadFileBytes(PELLORAN_SHIPPED_DATABASE));
        pelloran::RomDatabase shipped = [&] {
            struct Sink : pelloran::MessageSink {
                pelloran::MessageAnswer ShowMessage(const std::string&, pelloran::MessageStyle,
                                                    const std::string&) override {
                    return pelloran::MessageAnswer::Ok;
                }
            } sink;
            return pelloran::LoadRomDatabase(PELLORAN_SHIPPED_DATABASE, sink);
        }();
        record = shipped.Record(shipped.FindRomIndex("BPEE", 0));
        pelloran::demo::DemoHack hack;
        hack.like = record;
        rom = pelloran::demo::BuildDemoRom(hack);
        // Past the demo's data: words of which every fourth is a ROM address.
        std::uint32_t x = 0x2545F491u;
        const std::size_t from = rom.size();
        rom.resize(kCartridge);
        for (std::size_t at = from; at + 4 <= rom.size(); at += 4) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            std::uint32_t word = x;
            if ((at / 4) % 4 == 0) word = 0x08000000u | (x & 0x01FFFFFCu);
            for (std::size_t k = 0; k < 4; ++k) rom[at + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        pelloran::testing::WriteFileBytes(dir / "emerald.gba", std::string(rom.begin(), rom.end()));
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_FrameListScanInMemory(benchmark::State& state) {
    const Fixture& f = Shared();
    std::size_t lists = 0;
    for (auto _ : state) {
        const std::vector<std::int32_t> starts = pelloran::ScanFrameListStarts(pelloran::RomBytes(f.rom));
        lists = starts.size();
        benchmark::DoNotOptimize(starts.data());
    }
    state.counters["lists"] = static_cast<double>(lists);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rom.size()));
}
BENCHMARK(BM_FrameListScanInMemory)->Unit(benchmark::kMillisecond);

void BM_FrameListScanFromFile(benchmark::State& state) {
    const Fixture& f = Shared();
    pelloran::RomFile file;
    if (file.Open(f.dir / "emerald.gba") != pelloran::OpenStatus::Opened) {
        state.SkipWithError("no ROM");
        return;
    }
    for (auto _ : state) {
        const std::vector<std::int32_t> starts = pelloran::ScanFrameListStarts(pelloran::RomBytes(file));
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rom.size()));
}
BENCHMARK(BM_FrameListScanFromFile)->Unit(benchmark::kMillisecond);

// The bytes of the files in folder.
std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
    return bytes;
}

double nanosPerByte[7] = {};

// One dump of bank range(0) per iteration, through the console in this
// process, each over the files of the one before (as a user dumps again);
// the counter is the time per byte written.
void BM_Dump(benchmark::State& state) {
    Fixture& f = Shared();
    ScopedWorkingDirectory cwd(f.dir.path());
    const std::string bank = std::to_string(state.range(0));
    std::uintmax_t written = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const auto start = std::chrono::steady_clock::now();
        const int status = pelloran::RunCommandLine({"dump", "emerald.gba", bank}, out, err, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("the dump failed");
            return;
        }
    }
    written = FolderBytes(f.dir / "pics");
    std::filesystem::remove_all(f.dir / "pics");
    nanosPerByte[state.range(0)] =
        seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(written);
    state.counters["bytes_written"] = static_cast<double>(written);
    state.counters["ns_per_byte"] = nanosPerByte[state.range(0)];
}
BENCHMARK(BM_Dump)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the bank browser reads before it draws: every sprite's first frame.
void BM_BrowserReadsBank(benchmark::State& state) {
    Fixture& f = Shared();
    ScopedWorkingDirectory cwd(f.dir.path());
    pelloran::testing::FakeWindow window;
    pelloran::RomDatabase database{std::vector<pelloran::RomRecord>{f.record}};
    pelloran::PictureOperations ops(window, database, pelloran::Language::English);
    window.boxes[pelloran::Box::Rom] = "emerald.gba";
    window.boxes[pelloran::Box::Bank] = std::to_string(state.range(0));
    std::size_t pictures = 0;
    for (auto _ : state) {
        const std::optional<pelloran::BankPictures> bank = ops.ReadBankPictures();
        if (!bank) {
            state.SkipWithError("the bank was not read");
            return;
        }
        pictures = bank->pictures.size();
    }
    state.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(BM_BrowserReadsBank)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (nanosPerByte[1] > 0 && nanosPerByte[6] > 0) {
        std::printf("dump of bank 6 against bank 1, per byte written: %.2f (%.2f and %.2f ns a byte)\n",
                    nanosPerByte[6] / nanosPerByte[1], nanosPerByte[6], nanosPerByte[1]);
    }
    return 0;
}
