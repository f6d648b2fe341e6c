/*
 * Puts a run's collected text on the process's own streams by direct system calls.
 */
#include "cli/standard_streams.hpp"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace cli {

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // Nothing was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return;
        }
        // After 3 of 10 bytes, the loop goes on with the other 7.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void writeStandardStreams(std::string_view standardOutput, std::string_view standardError) {
    writeAll(STDOUT_FILENO, standardOutput);
    writeAll(STDERR_FILENO, standardError);
}

} // namespace cli
