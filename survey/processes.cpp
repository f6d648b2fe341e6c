#include "survey/processes.hpp"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Spawn attributes that give a child the default actions of the signals this process ignores
// (SIGPIPE, SIGXFSZ), as a program started from a shell has them.
class DefaultSignals {
public:
    DefaultSignals() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultSignals() { ::posix_spawnattr_destroy(&attributes_); }
    DefaultSignals(const DefaultSignals&) = delete;
    DefaultSignals& operator=(const DefaultSignals&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

} // namespace

pid_t startChild(const ChildLaunch& launch) {
    FileActions actions;
    int failed = ::posix_spawn_file_actions_addchdir_np(actions.get(), launch.workingFolder.c_str());
    if (failed == 0) failed = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (failed == 0) {
        failed = ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, launch.standardOutput.c_str(),
                                                    O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (failed == 0) {
        failed = ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, launch.standardError.c_str(),
                                                    O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (failed != 0) throw ProcessError(std::string("cannot prepare a process: ") + std::strerror(failed));

    std::vector<std::string> words;
    words.push_back(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const DefaultSignals signals;
    failed = ::posix_spawn(&pid, launch.program.c_str(), actions.get(), signals.get(), argv.data(), environ);
    if (failed != 0) throw ProcessError("cannot start " + launch.program + ": " + std::strerror(failed));
    return pid;
}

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
