#include "survey/processes.hpp"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace survey {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What the keeper needs, made before the fork: after it, only calls that are safe in a copy of a
// process with several threads are made.
struct Prepared {
    std::vector<std::string> words;
    std::vector<char*> argv;
    const char* program = nullptr;
    const char* folder = nullptr;
    const char* standardOutput = nullptr;
    const char* standardError = nullptr;
    int report = -1; // the write end of the pipe that tells the parent why the program did not start
    pid_t parent = 0;
};

[[noreturn]] void tellAndEnd(int report, int error) {
    [[maybe_unused]] const ssize_t ignored = ::write(report, &error, sizeof error);
    ::_exit(127);
}

void redirect(const char* path, int flags, int target, int report) {
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) tellAndEnd(report, errno);
    if (fd != target) {
        if (::dup2(fd, target) < 0) tellAndEnd(report, errno);
        ::close(fd);
    }
}

[[noreturn]] void startProgram(const Prepared& prepared) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // The signals this process ignores (SIGPIPE, SIGXFSZ) too: the program gets the actions it would
    // have from a shell.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) ::sigaction(signal, &plain, nullptr);
    if (::chdir(prepared.folder) != 0) tellAndEnd(prepared.report, errno);
    redirect("/dev/null", O_RDONLY, STDIN_FILENO, prepared.report);
    redirect(prepared.standardOutput, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO, prepared.report);
    redirect(prepared.standardError, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO, prepared.report);
    ::execve(prepared.program, prepared.argv.data(), environ);
    tellAndEnd(prepared.report, errno);
}

extern "C" void takeTheGroupDown(int) { ::kill(0, SIGKILL); }
extern "C" void ignoreSignal(int) {}

[[noreturn]] void keep(const Prepared& prepared) {
    ::setpgid(0, 0);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGTERM and SIGINT reach the whole group: the program ends on them, the keeper waits for it.
    action.sa_handler = ignoreSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // The parent's death arrives as SIGHUP.
    action.sa_handler = takeTheGroupDown;
    ::sigaction(SIGHUP, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != prepared.parent) takeTheGroupDown(0); // it died before the notice was asked for

    const pid_t program = ::fork();
    if (program < 0) tellAndEnd(prepared.report, errno);
    if (program == 0) startProgram(prepared);
    ::close(prepared.report);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(127);
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    // Ended by a signal: so is the keeper, without a core of its own.
    const int signal = WTERMSIG(status);
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

} // namespace

pid_t startChild(const ChildLaunch& launch) {
    Prepared prepared;
    prepared.words.push_back(launch.program);
    prepared.words.insert(prepared.words.end(), launch.arguments.begin(), launch.arguments.end());
    for (std::string& word : prepared.words) prepared.argv.push_back(word.data());
    prepared.argv.push_back(nullptr);
    prepared.program = launch.program.c_str();
    prepared.folder = launch.workingFolder.c_str();
    prepared.standardOutput = launch.standardOutput.c_str();
    prepared.standardError = launch.standardError.c_str();
    prepared.parent = ::getpid();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(errno));
    prepared.report = report[1];
    const pid_t pid = ::fork();
    if (pid == 0) keep(prepared);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw ProcessError("cannot start " + launch.program + ": " + std::strerror(forkError));
    }
    ::setpgid(pid, pid); // as the keeper does, so that the group exists before this returns
    // Nothing comes through the pipe once the program has started: its end closes on exec.
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw ProcessError("cannot start " + launch.program + ": " + std::strerror(error));
    }
    return pid;
}

void stopChild(pid_t child) { ::kill(-child, SIGTERM); }

std::optional<FinishedChild> waitForChild() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid <= 0) return std::nullopt;
    FinishedChild finished;
    finished.pid = pid;
    if (WIFEXITED(status)) {
        finished.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
        finished.exitStatus = 128 + WTERMSIG(status);
    }
    return finished;
}

std::string runningExecutable() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {

// Children start in another folder: the program is named by its absolute path.
std::string absolute(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

} // namespace

std::string findProgram(const std::string& name, const std::optional<std::string>& chosen, const std::string& self) {
    if (chosen) {
        if (!isExecutableFile(*chosen)) throw ProcessError(*chosen + ": no executable " + name + " there");
        return absolute(*chosen);
    }
    std::string looked;
    if (!self.empty()) {
        const std::string folder = folderOf(self);
        for (const std::string& candidate : {folder + "/" + name, folder + "/../" + name + "/" + name}) {
            if (isExecutableFile(candidate)) return absolute(candidate);
        }
        looked = folder + ", ";
    }
    const char* path = std::getenv("PATH");
    const std::string entries = path ? path : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = entries.find(':', start);
        std::string folder = entries.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) return absolute(candidate);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    throw ProcessError("cannot find the program " + name + " (looked beside magsurvey in " + looked + "and on PATH)");
}

} // namespace survey
