// The table search on a 32 MiB ROM: the demo ROM with its tables moved and
// lengthened, its free space filled with bytes that look like code and data.
// BM_DetectCommand is the whole console command, reading the file included.

#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "banks/tables/table_finder.h"
#include "cli/command_line.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace {

constexpr std::size_t kRomSize = 32 * 1024 * 1024;

const std::vector<std::uint8_t>& Rom() {
    static const std::vector<std::uint8_t> rom = [] {
        std::vector<std::uint8_t> bytes = pelloran::demo::BuildDemoRom({true, 60, 60, std::nullopt});
        std::size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] == 0xFF) --end;
        bytes.resize(kRomSize, 0);
        // Words of every kind, a quarter of them ROM addresses, as in code.
        std::uint32_t state = 0x12345678;
        for (std::size_t at = (end + 0x1000) & ~std::size_t{3}; at + 4 <= kRomSize; at += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            std::uint32_t word = state;
            if ((state & 3) == 0) word = 0x08000000u | (state >> 8 & 0x1FFFFFC);
            if ((state & 0xF0) == 0) word &= 0xFFFF;  // many small values and zero half-words
            for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        return bytes;
    }();
    return rom;
}

void BM_FindTables(benchmark::State& state) {
    const std::vector<std::uint8_t>& rom = Rom();
    for (auto _ : state) {
        const pelloran::TableSearch search = pelloran::FindTables(rom);
        benchmark::DoNotOptimize(search.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRomSize));
}
BENCHMARK(BM_FindTables)->Unit(benchmark::kMillisecond);

void BM_DetectCommand(benchmark::State& state) {
    pelloran::testing::TempDir dir;
    const std::string path = dir / "big.gba";
    pelloran::testing::WriteFileBytes(path, std::string(Rom().begin(), Rom().end()));
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = pelloran::RunCommandLine({"detect", path}, out, err, false);
        if (status != 0) state.SkipWithError("detect failed");
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_DetectCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
