#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "forward/program.hpp"

namespace {
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}
} // namespace

int main(int argc, char** argv) {
    forward::RunOutput output;
    // Progress only on a terminal: a redirected standard error keeps just the messages.
    if (::isatty(STDERR_FILENO) == 1) output.progress = [](std::string_view text) { writeAll(STDERR_FILENO, text); };
    const int status = forward::runMagforward(std::vector<std::string>(argv + 1, argv + argc), output);
    writeAll(STDOUT_FILENO, output.standardOutput);
    writeAll(STDERR_FILENO, output.standardError);
    return status;
}
