#include "survey/processes.hpp"

#include "files/file_names.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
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


// How a program starts: in the working folder, standard input from /dev/null, standard output
// and error into their descriptors, in the group, and with the signals this process catches or ignores
// (SIGPIPE, SIGXFSZ) back at their defaults, as a shell would start it. posix_spawn shares this
// process's memory until the exec instead of copying it as a fork would.
class SpawnSetup {
public:
    SpawnSetup(const ChildLaunch& launch, pid_t group) {
        check(::posix_spawn_file_actions_init(&actions_));
        if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
            ::posix_spawn_file_actions_destroy(&actions_);
            throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(error));
        }
        try {
            sigset_t defaults;
            sigemptyset(&defaults);
            for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, signal);
            sigset_t none;
            sigemptyset(&none);
            check(::posix_spawn_file_actions_addchdir_np(&actions_, launch.workingFolder.c_str()));
            check(::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
            check(::posix_spawn_file_actions_adddup2(&actions_, launch.standardOutput, STDOUT_FILENO));
            check(::posix_spawn_file_actions_adddup2(&actions_, launch.standardError, STDERR_FILENO));
            check(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
            check(::posix_spawnattr_setsigmask(&attributes_, &none));
            check(::posix_spawnattr_setpgroup(&attributes_, group));
            check(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
        } catch (...) {
            ::posix_spawnattr_destroy(&attributes_);
            ::posix_spawn_file_actions_destroy(&actions_);
            throw;
        }
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    static void check(int error) {
        if (error != 0) throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(error));
    }
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// The keeper: leads the group and waits for the end of the pipe from the command, which comes
// when the command ends, killed or not (the kernel closes its files); then it kills the group.
[[noreturn]] void keep(int commandAlive) {
    ::setpgid(0, 0);
    // The command stops the runs with SIGTERM to the group; the keeper stays for the next ones.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) ::sigaction(signal, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing else of the command stays open here (such as the folder's lock).
    if (commandAlive > 0) ::close_range(0, static_cast<unsigned>(commandAlive) - 1, 0);
    ::close_range(static_cast<unsigned>(commandAlive) + 1, ~0u, 0);
    char byte = 0;
    while (::read(commandAlive, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

} // namespace

CapturedOutput::CapturedOutput() : fd_(::memfd_create("output", MFD_CLOEXEC)) {
    if (fd_ < 0) throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(errno));
}

CapturedOutput::~CapturedOutput() {
    if (fd_ >= 0) ::close(fd_);
}

CapturedOutput::CapturedOutput(CapturedOutput&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

std::string CapturedOutput::text() const {
    std::string text;
    char buffer[1 << 14];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

RunGroup::RunGroup() {
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0) throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(alive[1]);
        keep(alive[0]);
    }
    const int forkError = errno;
    ::close(alive[0]);
    if (pid < 0) {
        ::close(alive[1]);
        throw ProcessError(std::string("cannot start a process: ") + std::strerror(forkError));
    }
    ::setpgid(pid, pid); // as the keeper does, so that the group exists before the first run joins it
    keeper_ = pid;
    commandAlive_ = alive[1];
}

RunGroup::~RunGroup() {
    ::close(commandAlive_);
    int status = 0;
    while (::waitpid(keeper_, &status, 0) < 0 && errno == EINTR) {
    }
}

pid_t RunGroup::start(const ChildLaunch& launch) {
    std::vector<std::string> words{launch.program};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const SpawnSetup setup(launch, keeper_);
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, launch.program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
        error != 0) {
        throw ProcessError("cannot start " + launch.program + ": " + std::strerror(error));
    }
    return pid;
}

void RunGroup::stop() { ::kill(-keeper_, SIGTERM); }

namespace {

FinishedChild finishedChild(pid_t pid, int status) {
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

} // namespace

std::optional<FinishedChild> waitForChild() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid <= 0) return std::nullopt;
    return finishedChild(pid, status);
}

FinishedChild waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return finishedChild(child, 0x7f00); // not a child: as if it exited with 127
    }
    return finishedChild(child, status);
}

void allowOpenFiles(std::size_t count) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= count) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? count : std::min<rlim_t>(count, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string runningExecutable() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from n.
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
        const std::string folder = files::folderOf(self);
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
