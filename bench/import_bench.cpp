// One picture import into a 16 MiB ROM (the place search, the compression
// and the replacement of the whole file), beside one plain copy of that ROM
// file: the least an import that replaces the file can cost.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "bench/bench_window.h"
#include "codec/bitmap.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pelloran;
using pelloran::testing::RubyUsLayout;
using pelloran::bench::BenchWindow;
using pelloran::testing::SyntheticRom;

constexpr std::size_t kRomSize = 16 << 20;

// Two edited versions of picture 7, busier than the original, so that every
// import really changes the ROM and takes the free-space path at the tail.
std::vector<std::uint8_t> EditedBmp(const pelloran::testing::PictureData& picture, int variant) {
    std::vector<std::uint8_t> rows(2048, 0);
    TilesToRows(picture.tiles, 2048, rows);
    for (std::size_t i = 0; i < 1024; ++i) {
        rows[i] = static_cast<std::uint8_t>(rows[i] ^ ((i * 37 + static_cast<std::size_t>(variant) * 11) % 251));
    }
    BmpPaletteEntries colours{};
    ConvertPalette(picture.palette, colours);
    return EncodeBmp(64, colours, rows);
}

struct Fixture {
    pelloran::testing::TempDir dir;
    RomDatabase database{{BuiltInRecord()}};
    std::string images[2];

    Fixture() {
        SyntheticRom ruby(RubyUsLayout::kDataStart, "AXVE");
        const auto monsters = ruby.AddBank(RubyUsLayout::kMonsterPics, RubyUsLayout::kMonsterPals, 440, 64, 1000);
        ruby.PadTo(kRomSize);  // an expanded ROM: megabytes of 0xFF after the data
        ruby.WriteTo(dir / "ruby.gba");
        for (int variant = 0; variant < 2; ++variant) {
            const auto bmp = EditedBmp(monsters[7], variant);
            images[static_cast<std::size_t>(variant)] = variant == 0 ? "edited0.bmp" : "edited1.bmp";
            pelloran::testing::WriteFileBytes(dir / images[static_cast<std::size_t>(variant)],
                                              std::string(bmp.begin(), bmp.end()));
        }
        if (::chdir(dir.path().c_str()) != 0) std::abort();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_ImportBitmap(benchmark::State& state) {
    Fixture& f = Shared();
    BenchWindow window;
    PictureOperations ops(window, f.database, Language::English);
    window.boxes = {{Box::Rom, "ruby.gba"}, {Box::Bank, "1"}, {Box::Image, "7"}};
    // Kept across the runs the library makes, so the next image always differs
    // from what the ROM holds.
    static int variant = 0;
    for (auto _ : state) {
        window.boxes[Box::NewBmp] = f.images[static_cast<std::size_t>(variant)];
        variant ^= 1;
        ImportResult result;
        if (!ops.ImportBitmap(&result)) {
            state.SkipWithError(window.last.c_str());
            break;
        }
        if (result.unchanged) state.SkipWithError("the import changed nothing");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRomSize));
    state.SetLabel("64x64 into a 16 MiB ROM");
}
BENCHMARK(BM_ImportBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: read the ROM file once and write it into a new file, with
// (range 1) or without (range 0) flushing that file to the disk, which a
// replacement safe from crashes has to do.
void BM_CopyRomFile(benchmark::State& state) {
    Shared();
    std::vector<std::uint8_t> buffer(kRomSize);
    for (auto _ : state) {
        const int in = ::open("ruby.gba", O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        ::close(in);
        const int out = ::open("copy.gba", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t put = ::write(out, buffer.data(), static_cast<std::size_t>(got));
        if (state.range(0) == 1) ::fsync(out);
        ::close(out);
        if (got != static_cast<ssize_t>(kRomSize) || put != got) state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRomSize));
    state.SetLabel(state.range(0) == 1 ? "read, write, fsync" : "read, write");
}
BENCHMARK(BM_CopyRomFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
