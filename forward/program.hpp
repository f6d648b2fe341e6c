#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace forward {

// What a run sends to the standard streams, and where its progress goes while it runs.
struct RunOutput {
    std::string standardOutput;
    std::string standardError;
    // Progress lines for a terminal (carriage-return updates); none when not given.
    std::function<void(std::string_view)> progress;
};

// One run of magforward on the arguments after its name; returns the exit status. Every failure
// is one line "magforward: FILE:LINE: message" (or "magforward: message") in standardError and
// status 1, and then no output file has been written.
int runMagforward(const std::vector<std::string>& arguments, RunOutput& output);

} // namespace forward
