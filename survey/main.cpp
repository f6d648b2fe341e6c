/*
 * Runs the command on the process's standard streams and exits with its status, or with 1 once
 * standard output has refused a write.
 */
#include <string>
#include <vector>

#include "cli/standard_streams.hpp"
#include "survey/messages.hpp"
#include "survey/program.hpp"

int main(int argc, char** argv) {
    cli::failWritesInsteadOfSignals();
    survey::StandardMessages messages;
    const int status = survey::runMagsurvey(std::vector<std::string>(argv + 1, argv + argc), messages);
    if (messages.refusedOutput() == 0) return status;
    messages.err(cli::standardOutputFailure("magsurvey", messages.refusedOutput()));
    return 1;
}
