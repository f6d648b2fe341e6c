/*
 * Tells special files from ordinary ones by their stat mode, and opens a path so that a missing
 * peer cannot hang the open.
 */
#include "files/device_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {
// A FIFO's reader may still be starting up when its writer opens it.
constexpr int readerWaitSteps = 50;
constexpr useconds_t readerWaitStep = 20000; // microseconds
} // namespace

bool isSpecialFile(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool isFifo(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

int openWithoutBlocking(const char* path, int flags) {
    int fd = ::open(path, flags | O_NONBLOCK, 0666);
    const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
    // With O_NONBLOCK, opening a FIFO write-only fails with ENXIO while it has no reader. The
    // isFifo check ends the loop for a device giving the same errno; 50 waits of 20000
    // microseconds make one second.
    for (int step = 0; fd < 0 && errno == ENXIO && forWriting && step < readerWaitSteps && isFifo(path); ++step) {
        ::usleep(readerWaitStep);
        fd = ::open(path, flags | O_NONBLOCK, 0666);
    }
    if (fd < 0) return -1;
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

} // namespace files
