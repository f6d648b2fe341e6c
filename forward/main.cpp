#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "cli/standard_streams.hpp"
#include "forward/program.hpp"

int main(int argc, char** argv) {
    cli::failWritesInsteadOfSignals();
    forward::RunOutput output;
    // Progress only on a terminal: a redirected standard error keeps just the messages.
    if (::isatty(STDERR_FILENO) == 1) output.progress = [](std::string_view text) { cli::writeAll(STDERR_FILENO, text); };
    const int status = forward::runMagforward(std::vector<std::string>(argv + 1, argv + argc), output);
    return cli::writeStandardStreams("magforward", status, output.standardOutput, output.standardError);
}
