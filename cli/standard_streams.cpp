#include "cli/standard_streams.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace cli {

void failWritesInsteadOfSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string standardOutputFailure(std::string_view program, int error) {
    if (error == EPIPE) return {};
    std::string text(program);
    return text.append(": standard output: cannot write: ").append(std::strerror(error)).append("\n");
}

int writeStandardStreams(std::string_view program, int status, std::string_view standardOutput,
                         std::string_view standardError) {
    const int refused = writeAll(STDOUT_FILENO, standardOutput);
    writeAll(STDERR_FILENO, standardError);
    if (refused == 0) return status;
    writeAll(STDERR_FILENO, standardOutputFailure(program, refused));
    return 1;
}

} // namespace cli
