#pragma once
// Files that are no regular files, made in a test's own scratch folder: a
// FIFO with a reader on the other end, and a device node. POSIX only.

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace pelloran::testing {

inline bool IsFifo(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

inline bool IsCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

inline bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A FIFO at path (made unless it is there) and a thread that reads it to its end: what a program piping
// the file onwards gets. Received() waits for the writer to close it, or
// gives up after some seconds without one.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : path_(path) {
        made_ = ::mkfifo(path.c_str(), 0666) == 0 || (errno == EEXIST && IsFifo(path));
        if (made_) thread_ = std::thread([this] { Read(); });
    }
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool made() const { return made_; }
    const std::string& Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    // Opened without waiting, so that a writer that replaced the FIFO
    // instead of writing into it ends the test with a failure, not a hang.
    void Read() {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        bool writerCame = false;
        char buffer[4096];
        for (int idle = 0; idle < 300;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                ++idle;
                continue;
            }
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                writerCame = true;
                received_.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 && (writerCame || (ready.revents & POLLHUP) != 0)) {
                break;  // every writer has closed its end
            } else if (got == 0 || errno == EAGAIN) {
                ++idle;
                ::poll(nullptr, 0, 10);
            }
        }
        ::close(fd);
    }

    std::string path_;
    bool made_ = false;
    std::string received_;
    std::thread thread_;
};

// A character device node at path that discards what is written to it (the
// null device's numbers); false where this user may not make device nodes.
inline bool MakeNullDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

}  // namespace pelloran::testing

#endif
