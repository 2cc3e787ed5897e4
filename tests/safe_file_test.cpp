#include "common/safe_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/file_system.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder))) {
        names.insert(Utf8FromPath(entry.path().filename()));
    }
    return names;
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Names that only look like the temporary files of ruby.gba made by the
// process dead, which must never be removed.
std::vector<std::string> LookAlikes(const std::string& dead) {
    return {
        ".ruby.gba.swp",
        "ruby.gba.pelloran-" + dead + "-abcdef",   // not hidden
        ".ruby.gba.pelloran-" + dead + "-abc",     // too short a random part
        ".ruby.gba.pelloran-" + dead + "-ABCDEF",  // letters we never use
        ".ruby.gba.pelloran-x" + dead + "-abcdef",
        ".ruby.gb.pelloran-" + dead + "-abcdef",  // another file's
    };
}

// Every call of the writer and of the file system module, in a folder and
// under a name outside ASCII: the names reach the system whole, and come
// back from a folder listing as the same UTF-8.
TEST(SafeFile, NamesOutsideAsciiAreMadeWrittenReplacedAndListed) {
    TempDir dir;
    for (const std::string& name : testing::kNamesOutsideAscii) {
        SCOPED_TRACE(name);
        const std::string folder = dir / name;
        const std::string file = folder + "/" + name + ".gba";
        EXPECT_EQ(KindOf(folder), PathKind::Missing);
        ASSERT_TRUE(MakeFolder(folder));
        EXPECT_TRUE(MakeFolder(folder));  // there already
        EXPECT_EQ(KindOf(folder), PathKind::Folder);
        EXPECT_TRUE(MayReplaceOrCreate(file));

        std::string error;
        ASSERT_TRUE(WriteFileSafely(file, AsBytes("first"), &error)) << error;
        EXPECT_EQ(KindOf(file), PathKind::File);
        ASSERT_TRUE(WriteFileSafely(file, AsBytes("second, longer"), &error)) << error;
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(file, bytes).ok());
        EXPECT_EQ(bytes, "second, longer");
        ASSERT_EQ(ReplaceFileContents(file, AsBytes("third"), &error), ReplaceStatus::Replaced) << error;
        EXPECT_TRUE(MayReplaceOrCreate(file));
        EXPECT_EQ(ReadFileBytes(file), "third");
        EXPECT_EQ(FilesIn(folder), std::set<std::string>{name + ".gba"});

        const std::string made = folder + "/new " + name + ".ini";
        ASSERT_EQ(ReplaceFileContents(made, AsBytes("[Shared]"), &error, IfMissing::Create), ReplaceStatus::Replaced)
            << error;
        EXPECT_EQ(ReadFileBytes(made), "[Shared]");
    }
    std::set<std::string> folders(testing::kNamesOutsideAscii.begin(), testing::kNamesOutsideAscii.end());
    EXPECT_EQ(FilesIn(dir.path()), folders);
}

#ifndef _WIN32

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    for (const std::string& name : after) {
        if (!before.contains(name)) added.insert(name);
    }
    return added;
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

TEST(ReplaceFileContents, RemovesOnlyTheLeftoversOfStoppedProcessesForTheSameFilePosixOnly) {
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
    const std::vector<std::string> lookAlikes = LookAlikes(dead);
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

#else

// A copy of this program that never runs: it counts as running until it is
// ended, and its process id stays taken while the test holds its handle.
PROCESS_INFORMATION StartIdleProcess() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                          &process)) {
        process.dwProcessId = 0;
    }
    return process;
}

void End(PROCESS_INFORMATION& process) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
}

TEST(ReplaceFileContents, RemovesOnlyTheLeftoversOfStoppedProcessesForTheSameFileWindowsOnly) {
    TempDir dir;
    const std::string rom = dir / "ruby.gba", other = dir / "sapphire.gba";
    WriteFileBytes(rom, std::string(8 * 1024, 'O'));
    WriteFileBytes(other, std::string(8 * 1024, 'O'));
    PROCESS_INFORMATION running = StartIdleProcess(), stopped = StartIdleProcess();
    ASSERT_NE(running.dwProcessId, 0u);
    ASSERT_NE(stopped.dwProcessId, 0u);
    End(stopped);

    const std::string dead = std::to_string(stopped.dwProcessId);
    const std::string killedLeftover = ".ruby.gba.pelloran-" + dead + "-k1ll3d";
    const std::string otherLeftover = ".sapphire.gba.pelloran-" + dead + "-0th3r0";
    const std::string runningLeftover = ".ruby.gba.pelloran-" + std::to_string(running.dwProcessId) + "-ru2n1n";
    for (const std::string& name : {killedLeftover, otherLeftover, runningLeftover}) {
        WriteFileBytes(dir / name, std::string(4096, 'N'));
    }
    const std::vector<std::string> lookAlikes = LookAlikes(dead);
    for (const std::string& name : lookAlikes) WriteFileBytes(dir / name, "mine");
    std::filesystem::create_directory(dir / (".ruby.gba.pelloran-" + dead + "-fedcba"));  // a folder

    std::set<std::string> kept = FilesIn(dir.path());
    kept.erase(killedLeftover);
    const std::string edited(8 * 1024, 'E');
    std::string error;
    ASSERT_EQ(ReplaceFileContents(rom, AsBytes(edited), &error), ReplaceStatus::Replaced) << error;
    EXPECT_EQ(ReadFileBytes(rom), edited);
    EXPECT_EQ(FilesIn(dir.path()), kept);
    for (const std::string& name : lookAlikes) EXPECT_EQ(ReadFileBytes(dir / name), "mine") << name;

    // Once the other process is gone, its file is a leftover too.
    End(running);
    ASSERT_EQ(ReplaceFileContents(rom, AsBytes(edited), &error), ReplaceStatus::Replaced) << error;
    std::set<std::string> withoutRunning = kept;
    withoutRunning.erase(runningLeftover);
    EXPECT_EQ(FilesIn(dir.path()), withoutRunning);
    EXPECT_EQ(ReadFileBytes(other), std::string(8 * 1024, 'O'));
    for (PROCESS_INFORMATION* process : {&running, &stopped}) {
        ::CloseHandle(process->hThread);
        ::CloseHandle(process->hProcess);
    }
}

#endif

#ifndef _WIN32

// Every writer on the names that are no regular file: a FIFO whose reader
// must get exactly the bytes, a link to one, and a device. They are written
// as streams and stay what they were; a folder or a socket is refused.
TEST(SafeFile, FifosLinksToThemAndDevicesAreWrittenAsStreamsPosixOnly) {
    TempDir dir;
    const std::string bytes = "BM" + std::string(5000, '\x5A') + "end";
    using Writer = std::function<bool(const std::string&)>;
    const std::vector<std::pair<std::string, Writer>> writers = {
        {"WriteFileSafely", [&](const std::string& path) { return WriteFileSafely(path, AsBytes(bytes)); }},
        {"ReplaceFileContents streaming",
         [&](const std::string& path) {
             return ReplaceFileContents(path, AsBytes(bytes), nullptr, IfMissing::Create, IfNotRegular::Stream) ==
                    ReplaceStatus::Replaced;
         }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const std::string fifo = dir / (name + ".fifo"), link = dir / (name + ".link");
        ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
        for (const std::string& path : {fifo, link}) {
            testing::FifoReader reader(fifo);
            ASSERT_TRUE(reader.made());
            EXPECT_TRUE(write(path)) << path;
            EXPECT_EQ(reader.Received(), bytes) << path;
        }
        EXPECT_TRUE(testing::IsSymbolicLink(link));
        EXPECT_TRUE(testing::IsFifo(fifo));

        const std::string device = dir / (name + ".null");
        if (testing::MakeNullDevice(device)) {
            EXPECT_TRUE(write(device));
            EXPECT_TRUE(testing::IsCharacterDevice(device));
        }
        EXPECT_EQ(FilesIn(dir.path()).size(), testing::IsCharacterDevice(device) ? 3u : 2u) << "no temporary file left";
        for (const std::string& made : {fifo, link, device}) ::unlink(made.c_str());
    }

    // The ROM and its history must be regular files.
    {
        const std::string fifo = dir / "rom.gba";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        std::string error;
        EXPECT_EQ(ReplaceFileContents(fifo, AsBytes(bytes), &error), ReplaceStatus::NotWritable);
        EXPECT_TRUE(testing::IsFifo(fifo));
        ::unlink(fifo.c_str());
    }

    // A folder and a socket take no bytes.
    const std::string folder = dir / "folder.bmp";
    ASSERT_TRUE(MakeFolder(folder));
    const std::string socketPath = dir / "socket.bmp";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const auto& [path, reason] : {std::pair{folder, "is a folder"}, std::pair{socketPath, "is a socket"}}) {
        std::string error;
        EXPECT_FALSE(WriteFileSafely(path, AsBytes(bytes), &error)) << path;
        EXPECT_EQ(error, reason);
        EXPECT_EQ(ReplaceFileContents(path, AsBytes(bytes), nullptr, IfMissing::Create, IfNotRegular::Stream),
                  ReplaceStatus::NotWritable)
            << path;
    }
    struct stat info {};
    EXPECT_TRUE(::lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
    EXPECT_EQ(KindOf(folder), PathKind::Folder);
    ::close(listener);
}

#else

// A named pipe, as a device name such as NUL is, takes the bytes as a stream
// and is never replaced by a file.
TEST(SafeFile, NamedPipesAreWrittenAsStreamsWindowsOnly) {
    const std::wstring name = L"\\\\.\\pipe\\pelloran-test-" + std::to_wstring(::GetCurrentProcessId());
    const std::string bytes = "BM" + std::string(5000, '\x5A') + "end";
    const HANDLE pipe =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string received;
    std::thread reader([&] {
        // The writer may have come and gone before this: what it wrote is
        // still in the pipe, whatever the wait for it says.
        ::ConnectNamedPipe(pipe, nullptr);
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) received.append(buffer, got);
    });
    std::string error;
    const bool written = WriteFileSafely(Utf8FromPath(std::filesystem::path(name)), AsBytes(bytes), &error);
    reader.join();
    ::CloseHandle(pipe);
    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

#endif

}  // namespace
}  // namespace pelloran
