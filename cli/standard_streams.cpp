/*
 * Turns refused writes into error numbers, and these into a message and an exit status. The
 * signals must be ignored before the first write, or a closed pipe ends the process before its
 * EPIPE can be returned.
 */
#include "cli/standard_streams.hpp"

#include "files/write_all.hpp"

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

int writeAll(int fd, std::string_view bytes) { return files::writeAll(fd, bytes); }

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
    // For EPIPE the message is empty, yet the status is still 1.
    writeAll(STDERR_FILENO, standardOutputFailure(program, refused));
    return 1;
}

} // namespace cli
