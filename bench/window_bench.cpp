// The window on the demo ROM: the time from process start to the window
// shown, and a dump of the 440-picture Pokémon bank through the window
// (preview repaint and event processing included) against the same dump
// through the console.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "cli/command_line.h"
#include "bench/window_bench_support.h"
#include "tests/support/temp_dir.h"

namespace {

using pelloran::testing::ScopedWorkingDirectory;
using pelloran::bench::DemoFolder;
using pelloran::testing::TempDir;

// Declared by hand because POSIX leaves that to the program; the spawned probe gets this process's
// environment through it, the Qt platform choice included.
extern "C" char** environ;

// Found beside the running benchmark through /proc, so the path is absolute and still holds after
// the working directory changes.
std::string ProbePath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "window_startup_probe").string();
}

void BM_StartUpToWindowShown(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    const std::string probe = ProbePath();
    // posix_spawn wants an array of char* ended by a null pointer. It does not write to the
    // strings, which is why the const_cast is acceptable.
    char* const argv[] = {const_cast<char*>(probe.c_str()), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        // The result is an error number, zero for success, not -1 with errno.
        if (::posix_spawn(&child, probe.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the probe");
            return;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The probe exits with 1 when the form did not start. A probe ended by a signal fails the
        // first test, so neither case is timed as a start-up.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the window did not start");
            return;
        }
    }
}
// The work happens in a child process, so the wall clock has to be measured; this process's own
// CPU time would leave the start-up out.
BENCHMARK(BM_StartUpToWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// Says Yes to the dump's question as soon as it opens.
class QuestionAnswerer {
public:
    QuestionAnswerer() {
        timer_.setInterval(0);
        // The question runs its own event loop inside click(), and the timer fires there too.
        // Ticks without a message box on top find a null pointer and do nothing.
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

void BM_DumpThroughTheWindow(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    TempDir settings;
    pelloran::Form1::Surroundings surroundings;
    surroundings.arguments = QStringList();
    surroundings.programFolder = QString::fromStdString(settings.path());
    // Built once, before the loop, so the form's construction is not part of the measured time.
    pelloran::Form1 form(surroundings);
    QuestionAnswerer answerer;
    auto* dump = form.findChild<QPushButton*>("cmdDumpAll");
    for (auto _ : state) dump->click();
    // One iteration counts as 440 items, so the reported rate is in pictures per second.
    state.SetItemsProcessed(state.iterations() * 440);
}
BENCHMARK(BM_DumpThroughTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DumpThroughTheConsole(benchmark::State& state) {
    ScopedWorkingDirectory cwd(DemoFolder().path());
    std::ostringstream out, err;
    for (auto _ : state) {
        // The last argument turns the progress line off, and the console port answers the question
        // itself.
        if (pelloran::RunCommandLine({"dump", "demo.gba", "1"}, out, err, false) != 0) {
            state.SkipWithError("the dump failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 440);
}
BENCHMARK(BM_DumpThroughTheConsole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return pelloran::bench::RunWindowBenchmarks(argc, argv); }
