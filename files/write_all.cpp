/*
 * Hands the bytes to the system's write until none are left, dropping from the front what each
 * call took.
 */
#include "files/write_all.hpp"

#include <cerrno>
#include <unistd.h>

namespace files {

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this return, a write taking nothing would repeat forever.
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace files
