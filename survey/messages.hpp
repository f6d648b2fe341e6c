#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace survey {

// Where a command's text goes: standard output, standard error, and whether standard error is a
// terminal (progress bars only there). Tests pass a string-backed one.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
    virtual bool errIsTerminal() const = 0;
};

// Messages on the process's standard streams.
class StandardMessages : public Messages {
public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    bool errIsTerminal() const override;
    // The error number of the first write that standard output refused; 0 when none did.
    int refusedOutput() const { return refusedOutput_; }

private:
    int refusedOutput_ = 0;
};

// Messages kept in strings.
class RecordedMessages : public Messages {
public:
    void out(std::string_view text) override { standardOutput.append(text); }
    void err(std::string_view text) override { standardError.append(text); }
    bool errIsTerminal() const override { return terminal; }
    std::string standardOutput;
    std::string standardError;
    bool terminal = false;
};

// Progress of `total` items on standard error: on a terminal a bar redrawn in place (done /
// total, elapsed, estimate left); otherwise a plain line at every tenth of the work, and only
// for work of at least `plainMinimum` items. Quiet shows nothing.
class Progress {
public:
    Progress(Messages& messages, std::string what, std::size_t total, bool quiet, std::size_t plainMinimum = 20);
    void advance(std::size_t count = 1);
    void finish(); // ends the bar's line

private:
    void draw();
    Messages& messages_;
    std::string what_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool terminal_;
    bool shown_;
    std::size_t nextPlainTenth_ = 1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool finished_ = false;
};

} // namespace survey
