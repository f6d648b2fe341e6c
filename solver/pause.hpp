#pragma once

#include <string_view>

#include "solver/operator_console.hpp"

namespace solver {

// Shows `text` on a line of its own, waits for one reply line, runs the reply through the
// command interpreter when it holds two or more characters, and returns.
void operatorPause(OperatorConsole& console, std::string_view text);

} // namespace solver
