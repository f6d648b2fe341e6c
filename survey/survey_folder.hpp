#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"

namespace survey {

// One segment's files in a survey folder, found through its line record.
struct SegmentFiles {
    std::string baseName;   // "1010-1"
    std::string recordPath; // folder + "/1010-1.line"
    std::optional<solutions::LineRecord> record; // none when the record cannot be read
    std::string recordProblem;                   // why not, "LINE: message"
};

// The programs in the order they run and appear in tables.
inline constexpr solutions::Program surveyPrograms[] = {solutions::Program::edge, solutions::Program::dyke};

// "edgefit" or "dyke": the program's executable name.
std::string programExecutable(solutions::Program program);

// The report file name of a segment and program: "1010-1.edgefit.rep".
std::string reportName(const std::string& baseName, solutions::Program program);

// The line records of `folder` (files ending in ".line"), sorted by name, each read when it can
// be. Raises FileError when the folder cannot be listed.
std::vector<SegmentFiles> listSegments(const std::string& folder);

// Modification time of a file in nanoseconds, or none when it does not exist.
std::optional<long long> modificationTime(const std::string& path);

} // namespace survey
