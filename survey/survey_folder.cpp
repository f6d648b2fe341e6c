/*
 * Finds the segments of a survey folder through their line records and derives the report names
 * and file times that go with them. listSegments collects the matching names, sorts them and then
 * reads each record. A record that cannot be read or parsed keeps its place in the list with the
 * reason, while a folder that cannot be opened raises FileError.
 */
#include "survey/survey_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "survey/file_access.hpp"

namespace survey {

std::string programExecutable(solutions::Program program) {
    return program == solutions::Program::edge ? "edgefit" : "dyke";
}

std::string reportName(const std::string& baseName, solutions::Program program) {
    return baseName + "." + programExecutable(program) + ".rep";
}

// Any failure of stat gives none, not only a missing file. The nanoseconds let two files written
// within the same second be told apart.
std::optional<long long> modificationTime(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

std::vector<SegmentFiles> listSegments(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) throw FileError(folder, std::string("cannot read the folder: ") + std::strerror(errno));
    std::vector<std::string> names;
    const std::string suffix(solutions::lineRecordSuffix);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // The size is tested first, since the unsigned subtraction below would wrap for a name
        // shorter than the suffix.
        if (name.size() > suffix.size() && name.front() != '.' &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    // readdir promises no order. The sort is by characters, so "10-1.line" comes before
    // "2-1.line".
    std::sort(names.begin(), names.end());

    std::vector<SegmentFiles> segments;
    for (const std::string& name : names) {
        SegmentFiles segment;
        segment.baseName = name.substr(0, name.size() - suffix.size());
        segment.recordPath = joinPath(folder, name);
        try {
            segment.record = solutions::readLineRecord(readWholeFile(segment.recordPath));
        } catch (const solutions::LineRecordError& error) {
            // A line number of 0 or less adds no prefix, leaving the message alone.
            segment.recordProblem = (error.line() > 0 ? std::to_string(error.line()) + ": " : std::string()) + error.what();
        } catch (const FileError& error) {
            segment.recordProblem = error.what();
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

} // namespace survey
