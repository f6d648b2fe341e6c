#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "cli/progress.hpp"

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

// A command's progress on its standard error (cli::Progress, "magsurvey" on its plain lines).
class Progress : public cli::Progress {
public:
    Progress(Messages& messages, std::string what, std::size_t total, bool quiet, std::size_t plainMinimum = 20)
        : cli::Progress({[&messages](std::string_view text) { messages.err(text); }, messages.errIsTerminal()},
                        "magsurvey", std::move(what), total, quiet, plainMinimum) {}
};

} // namespace survey
