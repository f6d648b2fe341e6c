#include "solver/pause.hpp"

#include <cstddef>
#include <string>

namespace solver {

namespace {

// Far beyond the longest command line the interpreter can be handed; a reply that long is
// read whole but not run, rather than run cut short.
constexpr std::size_t longestReply = std::size_t{1} << 20;

std::string_view withoutLineEnd(std::string_view reply) {
    if (!reply.empty() && reply.back() == '\n') {
        reply.remove_suffix(1);
        if (!reply.empty() && reply.back() == '\r') reply.remove_suffix(1);
    }
    return reply; // the last line of the input may end with the input instead
}

std::string_view withoutTrailingBlanks(std::string_view reply) {
    while (!reply.empty() && (reply.back() == ' ' || reply.back() == '\t')) reply.remove_suffix(1);
    return reply;
}

} // namespace

void operatorPause(OperatorConsole& console, std::string_view text) {
    if (console.lineOpen()) console.write("\r\n");
    console.write(text);
    console.write("\r\n");

    // The whole reply line is one command: nothing of it is left to be taken for the next reply.
    std::string line;
    const std::size_t length = console.readWholeLine(line, longestReply);
    if (length > line.size()) return;
    const std::string_view reply = withoutTrailingBlanks(withoutLineEnd(line));

    // A single character is taken for a plain acknowledgement, not a command.
    if (reply.size() >= 2) console.runCommand(std::string(reply));
}

} // namespace solver
