#include "files/console.hpp"

#include "files/write_all.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace files {

namespace {
constexpr std::size_t inputBufferSize = 65536;
} // namespace

void Console::write(std::string_view bytes) {
    if (bytes.empty()) return;
    putOutput(bytes);
    lineOpen_ = bytes.back() != '\n';
}

void Console::write(std::string_view bytes, bool lineLeftOpen) {
    if (!bytes.empty()) putOutput(bytes);
    lineOpen_ = lineLeftOpen;
}

int Console::writeError(std::string_view bytes) {
    if (!bytes.empty()) putError(bytes);
    return std::exchange(errorStreamError_, 0);
}

int Console::flush() {
    flushOutput();
    return std::exchange(outputError_, 0);
}

bool Console::fillInput() {
    if (inputBegin_ < inputEnd_) return true;
    if (inputEnded_) return false;
    flushOutput();
    inputBegin_ = 0;
    if (input_.empty()) input_.resize(inputBufferSize);
    inputEnd_ = fetchInput(input_.data(), input_.size());
    if (inputEnd_ == 0) inputEnded_ = true;
    return inputEnd_ > 0;
}

std::size_t Console::readLine(char* buffer, std::size_t capacity) {
    lineOpen_ = false;
    std::size_t stored = 0;
    while (stored < capacity && fillInput()) {
        const char* begin = input_.data() + inputBegin_;
        const std::size_t available = std::min(inputEnd_ - inputBegin_, capacity - stored);
        const void* lf = std::memchr(begin, '\n', available);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1 : available;
        std::memcpy(buffer + stored, begin, take);
        stored += take;
        inputBegin_ += take;
        if (lf) break;
    }
    return stored;
}

std::size_t Console::readWholeLine(std::string& line, std::size_t keep) {
    lineOpen_ = false;
    line.clear();
    std::size_t length = 0;
    while (fillInput()) {
        const char* begin = input_.data() + inputBegin_;
        const std::size_t available = inputEnd_ - inputBegin_;
        const void* lf = std::memchr(begin, '\n', available);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1 : available;
        if (line.size() < keep) line.append(begin, std::min(take, keep - line.size()));
        length += take;
        inputBegin_ += take;
        if (lf) break;
    }
    return length;
}

std::size_t Console::read(char* buffer, std::size_t capacity) {
    lineOpen_ = false;
    if (capacity == 0 || !fillInput()) return 0;
    const std::size_t take = std::min(inputEnd_ - inputBegin_, capacity);
    std::memcpy(buffer, input_.data() + inputBegin_, take);
    inputBegin_ += take;
    return take;
}

void Console::runCommand(const std::string& commandLine) {
    flushOutput();
    execute(commandLine);
}

void runShellCommand(const std::string& commandLine) {
    const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

StandardConsole::StandardConsole() {
    // A reader that goes away, or a file that reaches the size limit, makes a write fail (and
    // be reported) instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

StandardConsole::~StandardConsole() { flushOutput(); }


void StandardConsole::putOutput(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= 65536) flushOutput();
}

void StandardConsole::putError(std::string_view bytes) {
    flushOutput(); // keep standard output and standard error in the order they were written
    if (const int error = writeAll(STDERR_FILENO, bytes)) errorRefused(error);
}

void StandardConsole::flushOutput() {
    if (const int error = writeAll(STDOUT_FILENO, pending_)) outputRefused(error);
    pending_.clear();
}

std::size_t StandardConsole::fetchInput(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

void StandardConsole::execute(const std::string& commandLine) { runShellCommand(commandLine); }

std::size_t ScriptedConsole::fetchInput(char* buffer, std::size_t capacity) {
    std::size_t take = std::min(capacity, script_.size() - position_);
    if (fetchLimit_ > 0) take = std::min(take, fetchLimit_);
    std::memcpy(buffer, script_.data() + position_, take);
    position_ += take;
    return take;
}

void ScriptedConsole::execute(const std::string& commandLine) {
    commands_.push_back(commandLine);
    if (runCommands_) runShellCommand(commandLine);
}

} // namespace files
