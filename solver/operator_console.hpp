#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace solver {

// What the operator pause needs of the console it talks through: the state of the output line,
// output, one reply line, and the command interpreter. The programs' console implements it; the
// solver knows nothing else of terminals.
class OperatorConsole {
public:
    // True while the last output left its line end pending.
    virtual bool lineOpen() const = 0;
    // Shows `bytes` to the operator. Leaves the line open unless the bytes end with LF.
    virtual void write(std::string_view bytes) = 0;
    // Reads the operator's input up to and including the next LF, however long the line is. The
    // line replaces `line`, of which at most `keep` bytes are stored. Returns the whole line's
    // length (more than line.size() when it was cut), 0 at end of input.
    virtual std::size_t readWholeLine(std::string& line, std::size_t keep) = 0;
    // Hands one command line to the command interpreter and waits for it; its result is ignored.
    virtual void runCommand(const std::string& commandLine) = 0;

protected:
    ~OperatorConsole() = default;
};

} // namespace solver
