/*
 * Reads, compares and creates files and folders through POSIX calls; failures to read or create
 * become FileError, while the yes/no checks answer false. readWholeFile opens and examines a path,
 * then hands the descriptor to readAndClose, which owns it from there. makeFolder works from the
 * outermost missing parent inwards, using isFolder to end its recursion.
 */
#include "survey/file_access.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace survey {

std::string readAndClose(int fd, const std::string& path, std::size_t expected) {
    std::string text;
    // Only a reservation: the loop reads to end of file, so 0 or an outdated size still yields the
    // whole content.
    text.reserve(expected);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw FileError(path, std::string("cannot read: ") + std::strerror(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw FileError(path, "cannot read: is a folder");
    }
    const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
    return readAndClose(fd, path, sized ? static_cast<std::size_t>(status.st_size) : 0);
}

bool holdsExactly(const std::string& path, std::string_view content) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the regular-file test
    // then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status {};
    bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) == content.size();
    char buffer[1 << 16];
    while (same) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file is a match only if no content remains, so a file that shrank after the
            // size test gives false.
            same = n == 0 && content.empty();
            break;
        }
        const std::size_t length = static_cast<std::size_t>(n);
        same = length <= content.size() && content.compare(0, length, std::string_view(buffer, length)) == 0;
        content.remove_prefix(std::min(length, content.size()));
    }
    ::close(fd);
    return same;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void makeFolder(const std::string& path) {
    if (path.empty()) throw FileError(path, "no folder name");
    if (isFolder(path)) return;
    const std::size_t slash = path.find_last_of('/');
    // For "a/b/c" this makes "a", then "a/b"; "/a" stops here, as its parent is the root.
    if (slash != std::string::npos && slash > 0) makeFolder(path.substr(0, slash));
    // EEXIST is accepted when another process made the folder since the check above.
    if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(path))) {
        throw FileError(path, std::string("cannot make the folder: ") + std::strerror(errno));
    }
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace survey
