/*
 * Runs the program on the arguments after its name, then writes the collected texts to the
 * standard streams with the exit status.
 */
#include <string>
#include <vector>

#include "cli/standard_streams.hpp"
#include "depthsection/program.hpp"

int main(int argc, char** argv) {
    cli::failWritesInsteadOfSignals();
    depthsection::RunOutput output;
    const int status = depthsection::runDepthSection(std::vector<std::string>(argv + 1, argv + argc), output);
    return cli::writeStandardStreams("depthsection", status, output.standardOutput, output.standardError);
}
