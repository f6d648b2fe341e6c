#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/operator_console.hpp"

namespace files {

// The operator's console: standard input, standard output, standard error and the
// command interpreter. Everything that talks to the operator goes through one Console,
// so that standard input is read through a single buffer (a deck read from the console
// and a pause reply share it) and so that the "line still open" state is known to the
// pause, the console report device and the stop line alike.
class Console : public solver::OperatorConsole {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console() = default;

    // Standard output. Leaves the line open unless the bytes end with LF.
    void write(std::string_view bytes) final;
    // Standard output, stating whether a line end is still pending afterwards (a report line sent
    // to the console device is, even when its carriage control bytes end with LF).
    void write(std::string_view bytes, bool lineLeftOpen);
    // Standard error. Does not touch the standard output line state. Returns 0, or the error
    // number of a write that standard error refused.
    int writeError(std::string_view bytes);

    // Reads standard input up to and including the next LF, at most `capacity` bytes.
    // Returns the number of bytes stored; 0 at end of input or after a failed read.
    std::size_t readLine(char* buffer, std::size_t capacity);
    // Reads standard input up to and including the next LF, however long the line is. The line
    // replaces `line`, of which at most `keep` bytes are stored; the rest of it is read and
    // dropped. Returns the whole line's length (more than line.size() when it was cut), 0 at
    // end of input.
    std::size_t readWholeLine(std::string& line, std::size_t keep) final;
    // Reads at most `capacity` bytes of standard input, as many as are available
    // (at least one unless input has ended). Returns 0 at end of input.
    std::size_t read(char* buffer, std::size_t capacity);

    // Hands one command line to the command interpreter and waits for it; its result is ignored.
    void runCommand(const std::string& commandLine) final;

    // True while the last console operation was a standard-output write whose line end is pending.
    bool lineOpen() const final { return lineOpen_; }

    // Pushes pending output to the real streams. Returns 0, or the error number of a write that
    // standard output refused since the last flush (the output it held is dropped).
    int flush();

protected:
    virtual void putOutput(std::string_view bytes) = 0;
    virtual void putError(std::string_view bytes) = 0;
    virtual void flushOutput() {}
    // Raw read of standard input: returns bytes read, 0 at end of input or on failure.
    virtual std::size_t fetchInput(char* buffer, std::size_t capacity) = 0;
    virtual void execute(const std::string& commandLine) = 0;
    // Called by a stream that refused a write; the next flush() or writeError() reports it.
    void outputRefused(int error) { if (outputError_ == 0) outputError_ = error; }
    void errorRefused(int error) { if (errorStreamError_ == 0) errorStreamError_ = error; }

private:
    bool fillInput();

    bool lineOpen_ = false;
    int outputError_ = 0;
    int errorStreamError_ = 0;
    bool inputEnded_ = false;
    // Made at the first read: most consoles (those of worker threads among them) never read.
    std::vector<char> input_;
    std::size_t inputBegin_ = 0;
    std::size_t inputEnd_ = 0;
};

// Runs `commandLine` through /bin/sh -c and waits for it; the result is ignored.
void runShellCommand(const std::string& commandLine);

// The process's own standard streams. Output is buffered and pushed before every read
// of standard input, before a command runs, and on flush or destruction.
class StandardConsole final : public Console {
public:
    StandardConsole();
    ~StandardConsole() override;

protected:
    void putOutput(std::string_view bytes) override;
    void putError(std::string_view bytes) override;
    void flushOutput() override;
    std::size_t fetchInput(char* buffer, std::size_t capacity) override;
    void execute(const std::string& commandLine) override;

private:
    std::string pending_;
};

// A console for tests: standard input comes from a string, output and error are captured,
// and commands are recorded (and run through the shell when `runCommands` is set).
class ScriptedConsole final : public Console {
public:
    explicit ScriptedConsole(std::string input = {}, bool runCommands = false)
        : script_(std::move(input)), runCommands_(runCommands) {}

    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }
    const std::vector<std::string>& commands() const { return commands_; }
    // Limits every raw fetch to this many bytes, to exercise partial reads.
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }
    // Makes every later write to standard output (or standard error) fail with `error`, as a
    // full, closed or abandoned stream does; 0 lets writes through again.
    void failOutput(int error) { outputFailure_ = error; }
    void failError(int error) { errorFailure_ = error; }

protected:
    void putOutput(std::string_view bytes) override {
        if (outputFailure_ == 0) output_.append(bytes);
        else outputRefused(outputFailure_);
    }
    void putError(std::string_view bytes) override {
        if (errorFailure_ == 0) error_.append(bytes);
        else errorRefused(errorFailure_);
    }
    std::size_t fetchInput(char* buffer, std::size_t capacity) override;
    void execute(const std::string& commandLine) override;

private:
    std::string script_;
    std::size_t position_ = 0;
    std::size_t fetchLimit_ = 0;
    bool runCommands_;
    int outputFailure_ = 0;
    int errorFailure_ = 0;
    std::string output_;
    std::string error_;
    std::vector<std::string> commands_;
};

} // namespace files
