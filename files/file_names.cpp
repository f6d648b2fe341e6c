/*
 * Decides whether two names mean one file, trying the spelling first, then the file's identity on
 * disk, then the resolved paths.
 */
#include "files/file_names.hpp"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace files {

namespace {

std::optional<std::filesystem::path> resolved(const std::string& name) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(name, failed);
    if (failed) return std::nullopt;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, failed);
    if (failed) return std::nullopt;
    return canonical;
}

} // namespace

bool nameOneFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    // If both exist, device and inode settle it alone, so hard links match although their paths
    // differ.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    const auto left = resolved(a);
    const auto right = resolved(b);
    // Falls back to the text alone: ./a.csv still equals a.csv, but links are not followed.
    if (!left || !right) return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    return *left == *right;
}

} // namespace files
