/*
 * Recognises the hidden names of staged copies (dot, target name, dot, six letters or digits,
 * perhaps .old) and deletes leftover files from a folder. stagedCopyTarget takes such a name apart
 * and isStagedCopyOf compares the result. removeStaleFiles leaves the choice to its caller's
 * isStale.
 */
#include "survey/stale_files.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "survey/file_access.hpp"

namespace survey {

namespace {

constexpr std::string_view oldSuffix = ".old";
constexpr std::size_t uniquePart = 6; // mkstemp's XXXXXX

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::string stagedCopyTarget(std::string_view name) {
    if (name.size() > oldSuffix.size() && name.substr(name.size() - oldSuffix.size()) == oldSuffix) {
        name.remove_suffix(oldSuffix.size());
    }
    // The shortest staged name has nine characters: ".a.abc123" gives "a". An empty result
    // therefore always means no match, and the subtractions below cannot wrap.
    if (name.size() < uniquePart + 3 || name.front() != '.') return {};
    const std::string_view unique = name.substr(name.size() - uniquePart);
    for (const char c : unique) {
        if (!isLetterOrDigit(c)) return {};
    }
    if (name[name.size() - uniquePart - 1] != '.') return {};
    return std::string(name.substr(1, name.size() - uniquePart - 2));
}

bool isStagedCopyOf(std::string_view name, std::string_view target) {
    // Without the first test, an empty target would match every name that is not a staged copy.
    return !target.empty() && stagedCopyTarget(name) == target;
}

std::size_t removeStaleFiles(const std::string& folder, const std::function<bool(const std::string& name)>& isStale) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.front() == '.' && isStale(name)) stale.push_back(name);
    }
    ::closedir(listing);
    std::size_t removed = 0;
    for (const std::string& name : stale) {
        const std::string path = joinPath(folder, name);
        struct stat status {};
        // lstat does not follow links, so a symbolic link stays.
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace survey
