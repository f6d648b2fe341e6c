#pragma once

#include <string>

namespace files {

// Whether two names name one file, whether or not it exists yet: the same spelling, one
// existing file under both (a link or another path to it), or the same absolute path once the
// part of each that exists is resolved ("a.csv", "./a.csv", "sub/../a.csv").
bool nameOneFile(const std::string& a, const std::string& b);

} // namespace files
