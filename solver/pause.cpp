#include "solver/pause.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace solver {

namespace {

// Reply buffer, line end included.
constexpr std::size_t replyCapacity = 128;
// Bytes a full buffer without a line end gives up, as if they were the line end.
constexpr std::size_t cutLineEnd = 2;

// Length of the reply once its line end is gone.
std::size_t withoutLineEnd(const char* reply, std::size_t length) {
    if (length > 0 && reply[length - 1] == '\n') {
        --length;
        if (length > 0 && reply[length - 1] == '\r') --length;
        return length;
    }
    if (length == replyCapacity) return length - cutLineEnd;
    return length; // the last line of the input, ended by the end of input
}

std::size_t withoutTrailingBlanks(const char* reply, std::size_t length) {
    while (length > 0 && (reply[length - 1] == ' ' || reply[length - 1] == '\t')) --length;
    return length;
}

} // namespace

void operatorPause(Console& console, std::string_view text) {
    if (console.lineOpen()) console.write("\r\n");
    console.write(text);
    console.write("\r\n");

    std::array<char, replyCapacity> reply;
    std::size_t length = console.readLine(reply.data(), reply.size());
    length = withoutLineEnd(reply.data(), length);
    length = withoutTrailingBlanks(reply.data(), length);

    // A single character is taken for a plain acknowledgement, not a command.
    if (length >= 2) console.runCommand(std::string(reply.data(), length));
}

} // namespace solver
