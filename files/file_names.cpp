/*
 * Splits, labels and compares output names, and finds the file that a name leads to. The split and
 * label helpers look at spelling alone, while followLinks and nameOneFile ask the file system.
 * nameOneFile goes from cheap evidence to costly: equal spelling, then device and inode numbers,
 * then resolved paths, for which the links are followed first. Nothing here keeps state between
 * calls.
 */
#include "files/file_names.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace files {

namespace {

// As the kernel allows when it resolves a path itself.
constexpr int mostLinksFollowed = 40;

// A failed followLinks is not fatal here: the name itself is resolved instead. weakly_canonical
// then accepts a path whose last parts do not exist yet.
std::optional<std::filesystem::path> resolved(const std::string& name) {
    std::string destination;
    if (followLinks(name, destination) != 0) destination = name;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(destination, failed);
    if (failed) return std::nullopt;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, failed);
    if (failed) return std::nullopt;
    return canonical;
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isStandardOutput(std::string_view name) { return name == "-"; }

std::string outputLabel(const std::string& name) { return isStandardOutput(name) ? "standard output" : name; }

std::optional<std::string> sharedStandardOutput(std::initializer_list<NamedOutput> outputs) {
    const NamedOutput* first = nullptr;
    for (const NamedOutput& output : outputs) {
        if (!output.name || !isStandardOutput(*output.name)) continue;
        if (first == nullptr) {
            first = &output;
            continue;
        }
        return std::string(first->option) + " and " + std::string(output.option) + " both go to standard output (\"-\")";
    }
    return std::nullopt;
}

int followLinks(const std::string& name, std::string& destination) {
    std::string path = name;
    // Up to 41 passes: 40 links can be followed, and the pass after the last still has to find
    // that its path is no link. A 41st link ends in ELOOP.
    for (int followed = 0; followed <= mostLinksFollowed; ++followed) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            destination = path;
            return 0;
        }
        // The extra byte reveals a target that grew after lstat: with a size of 5 the buffer holds
        // 6, and a readlink that fills all 6 may have been cut short. A reported size of 0 gets
        // 256 bytes.
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) >= link.size()) return ENAMETOOLONG; // changed meanwhile
        const std::string next(link.data(), static_cast<std::size_t>(length));
        if (next.empty()) return ENOENT;
        if (next.front() == '/' || path.find('/') == std::string::npos) {
            path = next;
        } else {
            // A link "d/l" with the target "x" leads to "d/x".
            path = folderOf(path) + "/" + next;
        }
    }
    return ELOOP;
}

bool nameOneFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (isStandardOutput(a) || isStandardOutput(b)) return false;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    const auto left = resolved(a);
    const auto right = resolved(b);
    if (!left || !right) return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    return *left == *right;
}

} // namespace files
