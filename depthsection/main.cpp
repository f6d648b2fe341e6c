#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "depthsection/program.hpp"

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
    depthsection::RunOutput output;
    const int status = depthsection::runDepthSection(std::vector<std::string>(argv + 1, argv + argc), output);
    writeAll(STDOUT_FILENO, output.standardOutput);
    writeAll(STDERR_FILENO, output.standardError);
    return status;
}
