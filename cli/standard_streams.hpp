#pragma once

#include <string_view>

namespace cli {

// Writes all of `bytes` to the file descriptor `fd`, writing again after an interrupted or a
// short write; stops silently at any other error.
void writeAll(int fd, std::string_view bytes);

// Writes a finished run's standard output, then its standard error, to the process's streams.
void writeStandardStreams(std::string_view standardOutput, std::string_view standardError);

} // namespace cli
