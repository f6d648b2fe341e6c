#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// The folder a path names its file in ("." for a bare name, "/" at the root), and the file's own
// name, as dirname and basename take them (without a trailing slash).
std::string folderOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// The output name that stands for standard output: "-", as every companion spells it.
bool isStandardOutput(std::string_view name);

// What an output name is called in messages: "standard output" for "-", the name otherwise.
std::string outputLabel(const std::string& name);

// An output option and its value, when it was given.
struct NamedOutput {
    std::string_view option;
    const std::optional<std::string>& name;
};

// "OPTION and OPTION both go to standard output ("-")" for the first two outputs that are "-";
// none when at most one is: standard output takes one output.
std::optional<std::string> sharedStandardOutput(std::initializer_list<NamedOutput> outputs);

// Follows every symbolic link at the end of `name` (a relative link target counts from the
// link's folder), so that `destination` is the file a write through `name` reaches, whether it
// exists yet or not. Returns 0, or the error number that stopped it (ELOOP for a cycle or a
// chain longer than the kernel follows).
int followLinks(const std::string& name, std::string& destination);

// Whether two names name one file, whether or not it exists yet: the same spelling, one
// existing file under both (a link or another path to it), or the same absolute path once the
// links at their ends are followed and the part of each that exists is resolved ("a.csv",
// "./a.csv", "sub/../a.csv", a link to "a.csv" made before "a.csv" is). "-" names standard
// output and no file.
bool nameOneFile(const std::string& a, const std::string& b);

} // namespace files
