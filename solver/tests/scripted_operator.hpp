#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/operator_console.hpp"

namespace solver::testing {

// An operator for the tests: replies come from a string, what is shown is kept, and the
// commands handed to the interpreter are recorded, not run.
class ScriptedOperator final : public OperatorConsole {
public:
    explicit ScriptedOperator(std::string replies = {}) : replies_(std::move(replies)) {}

    const std::string& output() const { return output_; }
    const std::vector<std::string>& commands() const { return commands_; }

    bool lineOpen() const override { return !output_.empty() && output_.back() != '\n'; }
    void write(std::string_view bytes) override { output_.append(bytes); }
    std::size_t readWholeLine(std::string& line, std::size_t keep) override {
        const std::size_t lf = replies_.find('\n', position_);
        const std::size_t end = lf == std::string::npos ? replies_.size() : lf + 1;
        const std::size_t length = end - position_;
        line = replies_.substr(position_, length < keep ? length : keep);
        position_ = end;
        return length;
    }
    void runCommand(const std::string& commandLine) override { commands_.push_back(commandLine); }

private:
    std::string replies_;
    std::size_t position_ = 0;
    std::string output_;
    std::vector<std::string> commands_;
};

} // namespace solver::testing
