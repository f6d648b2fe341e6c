/*
 * Hands the arguments after the program name to runDepthSection, then writes the collected texts
 * and returns its status.
 */
#include <string>
#include <vector>

#include "cli/standard_streams.hpp"
#include "depthsection/program.hpp"

int main(int argc, char** argv) {
    depthsection::RunOutput output;
    const int status = depthsection::runDepthSection(std::vector<std::string>(argv + 1, argv + argc), output);
    cli::writeStandardStreams(output.standardOutput, output.standardError);
    return status;
}
