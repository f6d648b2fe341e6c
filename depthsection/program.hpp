#pragma once

#include <string>
#include <vector>

#include "files/console.hpp"

namespace depthsection {

// What a run sends to the standard streams.
struct RunOutput {
    std::string standardOutput;
    std::string standardError;
};

// One run of the program on the arguments after its name; returns the exit status.
// Every failure is one line "depthsection: FILE:LINE: message" in standardError and status 1,
// and then no output file has been written.
// An input named by a device name (con, nul, ...) is read from that device as edgefit and dyke
// would read it; `console` is the console device (the 2-argument form uses the process's own).
int runDepthSection(const std::vector<std::string>& arguments, RunOutput& output);
int runDepthSection(const std::vector<std::string>& arguments, RunOutput& output, files::Console& console);

} // namespace depthsection
