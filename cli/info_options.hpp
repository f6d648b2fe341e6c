#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/console.hpp"

namespace cli {

// The informational options every program answers before it touches a deck: `--help` or `-h`
// (the synopsis from the program's manual page) and `--version` ("edgefit 1.0.0"). They count
// only as the one and only argument, so that any other command line keeps naming files.
// Writes the text to standard output and returns the exit status when the argument is one of
// them: 0, or 1 when standard output refused the text (with the message of
// standardOutputFailure on standard error); returns nothing, and writes nothing, otherwise.
std::optional<int> handleInfoOptions(std::string_view program, int argc, char** argv, files::Console& console);

// The `--help` text of `program`, generated from its manual page; empty for a program that has
// no manual page.
std::string_view helpText(std::string_view program);

// The `--version` line of `program`, LF ended.
std::string versionText(std::string_view program);

// What a command line asks for before anything else: `--help` or `-h`, `--version`, or neither.
enum class InfoRequest { none, help, version };

// The first of `--help`, `-h` and `--version` among `arguments`, up to a `--` that ends the
// options. It wins over everything else on the line, so that it answers even beside a mistake.
InfoRequest findInfoOption(const std::vector<std::string>& arguments);

// The text of a usage error of `program`: "PROGRAM: MESSAGE" and a line that points to
// `PROGRAM --help`, each LF ended.
std::string usageErrorText(std::string_view program, std::string_view message);
// The same for a command of `program`: "PROGRAM: COMMAND: MESSAGE", pointing to
// `PROGRAM COMMAND --help`.
std::string usageErrorText(std::string_view program, std::string_view command, std::string_view message);

} // namespace cli
