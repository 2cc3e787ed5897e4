#include "common/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    for (const std::string& name : after) {
        if (!before.contains(name)) added.insert(name);
    }
    return added;
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void Pause(int) {
    for (;;) ::pause();
}

constexpr rlim_t kFileSizeLimit = 4096;

// A child process that starts replacing path and is stopped by the file-size
// limit partway through writing its temporary file: killed by the signal, or
// (keepRunning) held inside its handler until the test kills it.
pid_t StartReplacementThatStops(const std::string& path, bool keepRunning) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0}, small{kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        if (keepRunning) ::signal(SIGXFSZ, Pause);
        const std::string contents(16 * kFileSizeLimit, 'N');
        ReplaceFileContents(path, AsBytes(contents));
        ::_exit(0);
    }
    return pid;
}

// The temporary file a stopped child left in folder, once it holds as many
// bytes as the limit let it write.
std::string WaitForLeftover(const std::string& folder, const std::set<std::string>& before) {
    for (int tries = 0; tries < 1000; ++tries) {
        for (const std::string& name : Added(before, FilesIn(folder))) {
            struct stat info {};
            if (::stat((folder + "/" + name).c_str(), &info) == 0 &&
                static_cast<rlim_t>(info.st_size) == kFileSizeLimit) {
                return name;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(ReplaceFileContents, RemovesOnlyTheLeftoversOfStoppedProcessesForTheSameFile) {
    TempDir dir;
    const std::string rom = dir / "ruby.gba", other = dir / "sapphire.gba";
    WriteFileBytes(rom, std::string(8 * 1024, 'O'));
    WriteFileBytes(other, std::string(8 * 1024, 'O'));

    // The running one first: each replacement clears the leftovers it finds.
    std::set<std::string> before = FilesIn(dir.path());
    const pid_t running = StartReplacementThatStops(rom, true);
    const std::string runningLeftover = WaitForLeftover(dir.path(), before);
    ASSERT_FALSE(runningLeftover.empty());

    std::string killedLeftover, otherLeftover;
    pid_t deadPid = 0;
    for (const auto& [path, leftover] : {std::pair{rom, &killedLeftover}, std::pair{other, &otherLeftover}}) {
        before = FilesIn(dir.path());
        deadPid = StartReplacementThatStops(path, false);
        int status = 0;
        ASSERT_EQ(::waitpid(deadPid, &status, 0), deadPid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << path;
        const std::set<std::string> added = Added(before, FilesIn(dir.path()));
        ASSERT_EQ(added.size(), 1u) << path;
        *leftover = *added.begin();
    }
    EXPECT_EQ(killedLeftover.front(), '.');  // hidden from the ROM list

    // Names that only look like ours, with a process id no process has.
    const std::string dead = std::to_string(deadPid);
    const std::vector<std::string> lookAlikes = {
        ".ruby.gba.swp",
        "ruby.gba.pelloran-" + dead + "-abcdef",   // not hidden
        ".ruby.gba.pelloran-" + dead + "-abc",     // too short a random part
        ".ruby.gba.pelloran-" + dead + "-ABCDEF",  // letters we never use
        ".ruby.gba.pelloran-x" + dead + "-abcdef",
        ".ruby.gb.pelloran-" + dead + "-abcdef",  // another file's
    };
    for (const std::string& name : lookAlikes) WriteFileBytes(dir / name, "mine");
    std::filesystem::create_directory(dir / (".ruby.gba.pelloran-" + dead + "-fedcba"));  // a folder

    std::set<std::string> kept = FilesIn(dir.path());
    kept.erase(killedLeftover);
    const std::string edited(8 * 1024, 'E');
    std::string error;
    ASSERT_EQ(ReplaceFileContents(rom, AsBytes(edited), &error), ReplaceStatus::Replaced) << error;
    EXPECT_EQ(ReadFileBytes(rom), edited);
    EXPECT_EQ(FilesIn(dir.path()), kept);
    EXPECT_TRUE(kept.contains(runningLeftover) && kept.contains(otherLeftover));
    for (const std::string& name : lookAlikes) EXPECT_EQ(ReadFileBytes(dir / name), "mine") << name;

    // Once the other process is gone, its file is a leftover too.
    ::kill(running, SIGKILL);
    ASSERT_EQ(::waitpid(running, nullptr, 0), running);
    ASSERT_EQ(ReplaceFileContents(rom, AsBytes(edited), &error), ReplaceStatus::Replaced) << error;
    std::set<std::string> withoutRunning = kept;
    withoutRunning.erase(runningLeftover);
    EXPECT_EQ(FilesIn(dir.path()), withoutRunning);
    EXPECT_EQ(ReadFileBytes(other), std::string(8 * 1024, 'O'));
}

}  // namespace
}  // namespace pelloran
