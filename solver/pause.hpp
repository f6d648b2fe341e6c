#pragma once

#include <string_view>

#include "solver/console.hpp"

namespace solver {

// Shows `text` on a line of its own, waits for one reply line, runs the reply through the
// command interpreter when it holds two or more characters, and returns.
void operatorPause(Console& console, std::string_view text);

} // namespace solver
