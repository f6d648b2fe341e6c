#pragma once

#include <string>
#include <string_view>

namespace cli {

// A reader that goes away or a file that reaches the size limit then makes the write fail, with
// its error number, instead of ending the process by SIGPIPE or SIGXFSZ. Programs started later
// get the signals' default actions back (see survey/processes.cpp).
void failWritesInsteadOfSignals();

// Writes all of `bytes` to the file descriptor `fd`, writing again after an interrupted or a
// short write. Returns 0, or the error number of the write that failed.
int writeAll(int fd, std::string_view bytes);

// The message for standard output's refusal of a write with `error`:
// "PROGRAM: standard output: cannot write: REASON", LF ended. Empty when its reader has left (a
// pipe into `head`): then the run ends quietly, with status 1, as the usual tools do.
std::string standardOutputFailure(std::string_view program, int error);

// Writes a finished run's standard output, then its standard error, to the process's streams.
// Returns `status`, or 1 when standard output refused the text (its message then ends standard
// error).
int writeStandardStreams(std::string_view program, int status, std::string_view standardOutput,
                         std::string_view standardError);

} // namespace cli
