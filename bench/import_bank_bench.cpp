// A whole bank put back: import-bank of 440 edited PNG pictures into a 16 MiB
// ROM, its undo and redo, beside dump --png of the same bank, each as the
// console runs it (the database, the question, every file, and for the
// import the one replacement of the ROM file with its history).

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "banks/picture_operations.h"
#include "cli/command_line.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"
#include "tests/support/database_file.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pelloran;
using pelloran::testing::RubyUsLayout;
using pelloran::testing::SyntheticRom;

constexpr std::size_t kRomSize = 16 << 20;
// The success checks and labels below spell out 440 as text and numbers, so they have to change
// together with this constant.
constexpr int kPictures = 440;

// Holds the unedited ROM in memory and the edited pictures on disk. The constructor also changes
// the working directory of the whole process, and the benchmarks rely on that for their relative
// file names.
struct Fixture {
    pelloran::testing::TempDir dir;
    std::vector<std::uint8_t> rom;

    Fixture() {
        SyntheticRom ruby(RubyUsLayout::kDataStart, "AXVE");
        const auto monsters =
            ruby.AddBank(RubyUsLayout::kMonsterPics, RubyUsLayout::kMonsterPals, kPictures, 64, 1000);
        ruby.PadTo(kRomSize);
        rom = ruby.bytes();
        // Has to come before the database and the pictures are written, as their paths are
        // relative. Without the directory the files would land elsewhere, so a failure ends the
        // run.
        if (::chdir(dir.path().c_str()) != 0) std::abort();
        pelloran::testing::WithRubyUs().WriteTo("pokeroms.ini");
        ::mkdir("edited", 0777);
        // Every picture edited, as an editor saves it back: other pixels, a
        // new colour, written as PNG.
        for (int n = 0; n < kPictures; ++n) {
            const auto& picture = monsters[static_cast<std::size_t>(n)];
            std::vector<std::uint8_t> rows(2048, 0);
            TilesToRows(picture.tiles, 2048, rows);
            // Changes the first quarter of the picture's 2048 bytes, with n shifting the pattern
            // from picture to picture. The mask is 0 to 250 and is rarely zero: for n = 0 that
            // happens at i = 0, 251 and 502.
            for (std::size_t i = 0; i < 512; ++i) rows[i] = static_cast<std::uint8_t>(rows[i] ^ ((i * 37 + n) % 251));
            BmpPaletteEntries colours{};
            ConvertPalette(picture.palette, colours);
            // Set after ConvertPalette has filled the table, so that the new colour is not
            // overwritten.
            colours[15] = 0x10E0A8;
            const std::vector<std::uint8_t> png = EncodePng(64, colours, rows);
            pelloran::testing::WriteFileBytes("edited/" + DumpFileName("pkmn-", n, ".png"),
                                              std::string(png.begin(), png.end()));
        }
    }

    // Puts the unedited ROM back, so that an import finds pictures to change again. It leaves the
    // history file alone.
    void FreshRom() const {
        pelloran::testing::WriteFileBytes("ruby.gba", std::string(rom.begin(), rom.end()));
    }
};

// Built on the first call. Each benchmark calls this before its loop, which keeps the costly setup
// out of the timing and sets the working directory first.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Runs one console command in this process and returns its status, which callers compare with 0.
// Error text is dropped; normal output is kept only if a string is passed.
int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err, false);
    if (output != nullptr) *output = out.str();
    return status;
}

int PictureLines(const std::string& out) {
    int lines = 0;
    // The first search has no newline in it, so a match at the very start counts. Later ones need
    // a newline and start past the last match: "PICTURE 0\nPICTURE 1\n" matches at 0 and 9 and
    // gives 2.
    for (std::size_t at = out.find("PICTURE "); at != std::string::npos; at = out.find("\nPICTURE ", at + 1)) ++lines;
    return lines;
}

void BM_ImportBank440(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshRom();
        state.ResumeTiming();
        std::string out;
        // A zero status is not enough: the newlines around "imported 440" rule out longer numbers,
        // and the line count shows that each picture was reported.
        if (Run({"--db", "pokeroms.ini", "import-bank", "ruby.gba", "1", "edited"}, &out) != 0 ||
            out.find("\nimported 440\nchanged ") == std::string::npos || PictureLines(out) != 440) {
            state.SkipWithError("import-bank did not change all 440 pictures");
            break;
        }
    }
    state.SetLabel("440 changed PNG pictures, 16 MiB ROM");
}
// Wall time is used because waiting for the disk does not show up in CPU time.
BENCHMARK(BM_ImportBank440)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo and redo of that import-bank, each through the console: the history
// read and checked, the ranges given back, the history and the ROM written.
bool ImportedBank(Fixture& f) {
    f.FreshRom();
    // Makes this import the first entry of a new history, as the checks for "undone 1" and "redone
    // 1" expect. Removing a file that does not exist is no error, so the first round works too.
    std::filesystem::remove(".ruby.gba.history");
    return Run({"--db", "pokeroms.ini", "import-bank", "ruby.gba", "1", "edited"}) == 0;
}

void BM_UndoImportBank440(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        const bool imported = ImportedBank(f);
        state.ResumeTiming();
        std::string out;
        // A failed import skips the undo through the short circuit. It is tested only here, after
        // timing has resumed, so pause and resume stay paired.
        if (!imported || Run({"undo", "ruby.gba"}, &out) != 0 || !out.starts_with("undone 1 import-bank")) {
            state.SkipWithError("undo failed");
            break;
        }
    }
    state.SetLabel("the 440-picture import-bank, 16 MiB ROM");
}
BENCHMARK(BM_UndoImportBank440)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RedoImportBank440(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // A redo needs an import that has been undone, so both are repeated, untimed, for every
        // round.
        const bool undone = ImportedBank(f) && Run({"undo", "ruby.gba"}) == 0;
        state.ResumeTiming();
        std::string out;
        if (!undone || Run({"redo", "ruby.gba"}, &out) != 0 || !out.starts_with("redone 1 import-bank")) {
            state.SkipWithError("redo failed");
            break;
        }
    }
    state.SetLabel("the 440-picture import-bank, 16 MiB ROM");
}
BENCHMARK(BM_RedoImportBank440)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DumpPng440(benchmark::State& state) {
    Fixture& f = Shared();
    // Other benchmarks may have left an imported ROM behind; this makes the dump independent of
    // the order they run in. Once is enough, as the loop runs no import.
    f.FreshRom();
    for (auto _ : state) {
        if (Run({"--db", "pokeroms.ini", "dump", "ruby.gba", "1", "--png"}) != 0) {
            state.SkipWithError("dump failed");
            break;
        }
    }
    state.SetLabel("440 PNG pictures, 16 MiB ROM");
}
BENCHMARK(BM_DumpPng440)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
