#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace survey {

class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A program run as a separate process: in `workingFolder`, standard input from /dev/null,
// standard output and error into the files named (relative to the working folder).
struct ChildLaunch {
    std::string program; // a path to the executable
    std::vector<std::string> arguments; // after the program name
    std::string workingFolder;
    std::string standardOutput;
    std::string standardError;
};

// Starts the child and returns its process id. The child is a keeper, a copy of this process
// that leads a process group of its own: it starts the program in that group, waits for it and
// ends as the program ended (with its exit status, or by its signal). When this process dies,
// killed or not, the kernel tells the keeper, which kills its whole group: no program, nor
// anything a program started, outlives the run. Raises ProcessError.
pid_t startChild(const ChildLaunch& launch);

// Asks the child's whole process group (the program and what it started) to end, with SIGTERM.
void stopChild(pid_t child);

struct FinishedChild {
    pid_t pid = 0;
    int exitStatus = 0;        // the exit status, or 128 + the signal that ended it
    std::optional<int> signal; // the signal that ended it
};

// Waits for any child to end; none when there is no child or the wait was interrupted by a signal.
std::optional<FinishedChild> waitForChild();

// The executable to run for `name`: `chosen` when given (it must be executable); otherwise the
// program beside the running one (`self`, the path of the running executable), then in the
// build folder's layout (self's folder/../NAME/NAME), then on PATH. Raises ProcessError naming
// where it looked.
std::string findProgram(const std::string& name, const std::optional<std::string>& chosen, const std::string& self);

// The path of the running executable.
std::string runningExecutable();

} // namespace survey
