#pragma once

#include <string>
#include <vector>

namespace depthsection {

// What a run sends to the standard streams.
struct RunOutput {
    std::string standardOutput;
    std::string standardError;
};

// One run of the program on the arguments after its name; returns the exit status.
// Every failure is one line "depthsection: FILE:LINE: message" in standardError and status 1,
// and then no output file has been written.
int runDepthSection(const std::vector<std::string>& arguments, RunOutput& output);

} // namespace depthsection
