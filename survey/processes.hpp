#pragma once

#include <cstddef>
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

// Memory that a program's standard output or error goes to (an anonymous file: nothing in any
// folder), read back once the program has ended.
class CapturedOutput {
public:
    CapturedOutput(); // raises ProcessError
    ~CapturedOutput();
    CapturedOutput(CapturedOutput&& other) noexcept;
    CapturedOutput& operator=(CapturedOutput&&) = delete;
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    int descriptor() const { return fd_; }
    // Everything written to it; empty when it cannot be read.
    std::string text() const;

private:
    int fd_ = -1;
};

// A program run as a separate process: in `workingFolder`, standard input from /dev/null,
// standard output and error into the descriptors given (of this process; the program gets copies).
struct ChildLaunch {
    std::string program; // a path to the executable
    std::vector<std::string> arguments; // after the program name
    std::string workingFolder;
    int standardOutput = -1;
    int standardError = -1;
};

// The process group the programs of a command run in, led by a keeper: a small copy of this
// process that lives as long as this process does. When this process ends, killed or not, the
// keeper sees it (the pipe between them closes) and kills the whole group: no program, nor
// anything a program started, outlives the command.
class RunGroup {
public:
    RunGroup(); // raises ProcessError
    // Ends the keeper, and with it what is left of the group.
    ~RunGroup();
    RunGroup(const RunGroup&) = delete;
    RunGroup& operator=(const RunGroup&) = delete;

    // Starts the program in the group, as a child of this process, on the CPUs of the calling
    // thread, and returns its process id. Raises ProcessError.
    pid_t start(const ChildLaunch& launch);
    // Asks the programs and what they started to end, with SIGTERM; the keeper stays.
    void stop();
    // The keeper, which a wait for any child may also return.
    pid_t keeper() const { return keeper_; }

private:
    pid_t keeper_ = 0;
    int commandAlive_ = -1; // the write end of the keeper's pipe
};

struct FinishedChild {
    pid_t pid = 0;
    int exitStatus = 0;        // the exit status, or 128 + the signal that ended it
    std::optional<int> signal; // the signal that ended it
};

// Waits for any child to end; none when there is no child or the wait was interrupted by a signal.
std::optional<FinishedChild> waitForChild();
// Waits for that child to end, through signals.
FinishedChild waitForChild(pid_t child);

// Raises this process's soft limit of open files to `count` where it is lower and the hard limit
// allows; the programs it starts inherit the limit.
void allowOpenFiles(std::size_t count);

// The executable to run for `name`: `chosen` when given (it must be executable); otherwise the
// program beside the running one (`self`, the path of the running executable), then in the
// build folder's layout (self's folder/../NAME/NAME), then on PATH. Raises ProcessError naming
// where it looked.
std::string findProgram(const std::string& name, const std::optional<std::string>& chosen, const std::string& self);

// The path of the running executable.
std::string runningExecutable();

} // namespace survey
