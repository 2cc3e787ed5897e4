#pragma once
// What the benchmarks of the window share: the demo folder as make run lays
// it out (the demo ROM and the shipped database), and a main that runs them
// on the offscreen platform unless another was chosen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>

#include "demo_rom.h"
#include "tests/support/temp_dir.h"

namespace pelloran::bench {

inline const testing::TempDir& DemoFolder() {
    static const testing::TempDir folder;
    static const bool written = [] {
        std::filesystem::copy_file(PELLORAN_SHIPPED_DATABASE, folder / "pokeroms.ini");
        return demo::WriteDemoRom(folder / "demo.gba");
    }();
    (void)written;
    return folder;
}

inline int RunWindowBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace pelloran::bench
