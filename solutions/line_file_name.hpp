#pragma once

#include <string>

namespace solutions {

// The part of a file name that stands for a survey line: its id with letters, digits, '.', '_'
// and '-' kept and anything else '_', cut to a length that keeps every file of the line within
// what the programs and file systems take, and "L" before it when it would be empty or start
// with '.' or '-'. Every file made for a line is named with it, so that two lines that would
// share one name share them all, which `magsurvey decks` refuses.
std::string lineFileName(const std::string& lineId);

} // namespace solutions
