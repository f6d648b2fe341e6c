/*
 * Passes text straight to the process's standard streams, keeping note of errors on standard
 * output alone.
 */
#include "survey/messages.hpp"

#include <unistd.h>

#include "cli/standard_streams.hpp"

namespace survey {

void StandardMessages::out(std::string_view text) {
    const int refused = cli::writeAll(STDOUT_FILENO, text);
    // A later result, even 0, never replaces a kept error.
    if (refusedOutput_ == 0) refusedOutput_ = refused;
}
void StandardMessages::err(std::string_view text) { cli::writeAll(STDERR_FILENO, text); }
bool StandardMessages::errIsTerminal() const { return ::isatty(STDERR_FILENO) == 1; }

} // namespace survey
