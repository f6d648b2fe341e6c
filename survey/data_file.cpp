/*
 * Opens a path once and serves byte ranges of it. The constructor settles the mode: a regular file
 * keeps its descriptor in fd_ and each read goes to the file, while other input is drained into
 * held_ and fd_ stays -1, which read and checkUnchanged test first. Failures leave as FileError
 * with the path.
 */
#include "survey/data_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "survey/file_access.hpp"

namespace survey {

namespace {

[[noreturn]] void refuse(const std::string& path, int error) {
    throw FileError(path, std::string("cannot read: ") + std::strerror(error));
}

} // namespace

DataFile::DataFile(std::string path) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) refuse(path_, errno);
    struct stat status {};
    // No destructor runs when a constructor throws, so the descriptor is closed by hand before the
    // throw.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw FileError(path_, "cannot read: is a folder");
    }
    if (S_ISREG(status.st_mode)) {
        fd_ = fd;
        size_ = status.st_size;
        modified_ = status.st_mtim;
        return;
    }
    held_ = readAndClose(fd, path_, 0);
}

DataFile::~DataFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DataFile::read(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (fd_ < 0) {
        // An offset past the end gives empty text; substr alone would throw there.
        out.assign(offset < held_.size() ? std::string_view(held_).substr(offset, size) : std::string_view());
        return;
    }
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        // pread leaves the shared file position alone; it may return less than asked, hence the
        // loop.
        const ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            refuse(path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
}

void DataFile::checkUnchanged() const {
    if (fd_ < 0) return;
    struct stat status {};
    if (::fstat(fd_, &status) != 0) refuse(path_, errno);
    if (status.st_size != size_ || status.st_mtim.tv_sec != modified_.tv_sec || status.st_mtim.tv_nsec != modified_.tv_nsec) {
        throw FileError(path_, "changed while it was read");
    }
}

} // namespace survey
