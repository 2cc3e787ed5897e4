// The bank browser on the demo ROM's 440-picture Pokémon bank, from the
// click to every thumbnail painted; and the console's sheet of that bank
// against a PNG dump of it, each a whole process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/frmBank.h"
#include "bench/window_bench_support.h"
#include "tests/support/temp_dir.h"

namespace {

using pelloran::testing::ScopedWorkingDirectory;
using pelloran::bench::DemoFolder;
using pelloran::testing::TempDir;

extern "C" char** environ;

// What the Browse button does before the dialog waits for the user: the bank
// read, the dialog built and shown, and painted. Range 0: at the size it
// opens with, or large enough that every thumbnail is on screen; range 1:
// the bank, the Pokémon's 440 pictures or the 218 overworld sprites (whose
// read scans the ROM for their frame lists).
void BM_OpenBankBrowser(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    TempDir settings;
    pelloran::Form1::Surroundings surroundings;
    surroundings.arguments = QStringList{"demo.gba"};
    surroundings.programFolder = QString::fromStdString(settings.path());
    pelloran::Form1 form(surroundings);
    const int bankIndex = static_cast<int>(state.range(1));
    form.BankList()->setCurrentIndex(bankIndex);
    form.Operations().BankSelected();
    const std::size_t expected = bankIndex == 6 ? 218 : 440;
    int items = 0;
    for (auto _ : state) {
        const auto bank = form.Operations().ReadBankPictures();
        if (!bank || bank->pictures.size() != expected) {
            state.SkipWithError("the bank was not read");
            return;
        }
        pelloran::frmBank dialog(*bank, form.BankList()->currentText(), 25, form.UserLanguage(), &form);
        if (state.range(0) == 1) dialog.resize(16 * 84 + 60, 28 * 100 + 80);
        dialog.show();
        QApplication::processEvents();  // the grid's delayed layout
        benchmark::DoNotOptimize(dialog.grab());  // paints every visible cell
        items = dialog.findChild<QListWidget*>("lstBank")->count();
        dialog.hide();
    }
    state.counters["thumbnails"] = items;
}
BENCHMARK(BM_OpenBankBrowser)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 6})
    ->Args({1, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int RunCli(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    const std::string program = PELLORAN_CLI;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_SheetProcess(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    for (auto _ : state) {
        if (RunCli({"sheet", "demo.gba", "1", "sheet.png"}) != 0) {
            state.SkipWithError("the sheet failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 440);
}
BENCHMARK(BM_SheetProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DumpPngProcess(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    for (auto _ : state) {
        if (RunCli({"dump", "demo.gba", "1", "--png"}) != 0) {
            state.SkipWithError("the dump failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 440);
}
BENCHMARK(BM_DumpPngProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return pelloran::bench::RunWindowBenchmarks(argc, argv); }
