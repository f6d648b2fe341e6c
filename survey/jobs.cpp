/*
 * Turns a survey folder into shell commands, up to one per program for each segment with a
 * readable record. The lines are collected and written together at the end, while problems go to
 * standard error as they are met. A segment without a record makes the status 1 but does not stop
 * the others.
 */
#include "survey/jobs.hpp"

#include "survey/file_access.hpp"
#include "survey/run.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // A quote cannot be escaped inside single quotes, so the string is closed, an escaped
        // quote added and a new string opened: it's becomes 'it'\''s'.
        if (c == '\'') out.append("'\\''");
        else out.push_back(c);
    }
    return out.append("'");
}

int printJobs(const JobsOptions& options, Messages& messages) {
    std::vector<SegmentFiles> segments;
    try {
        segments = listSegments(options.folder);
    } catch (const FileError& error) {
        messages.err("magsurvey: " + error.path() + ": " + error.what() + "\n");
        return 1;
    }
    if (segments.empty()) {
        messages.err("magsurvey: " + options.folder + ": no line records (*.line) in the folder\n");
        return 1;
    }
    std::string out;
    int status = 0;
    for (const SegmentFiles& segment : segments) {
        if (!segment.record) {
            messages.err("magsurvey: " + segment.recordPath + ": " + segment.recordProblem + "\n");
            status = 1;
            continue;
        }
        for (const solutions::Program program : surveyPrograms) {
            const std::string deck = segment.record->deckFor(program);
            const std::string report = reportName(segment.baseName, program);
            const std::string deckPath = joinPath(options.folder, deck);
            const std::string reportPath = joinPath(options.folder, report);
            // No problem found means a complete report, which needs no new run.
            if (!options.everything && !reportProblem(reportPath, deckPath, program)) continue;
            const std::string executable = program == solutions::Program::edge ? options.edgefit : options.dyke;
            // Names come from the folder's files and records: quoted, so that none changes the command.
            const std::string partial = shellQuoted("./." + report + ".part");
            // The leading ./ keeps a name that starts with a dash from being read as an option. If
            // the program or mv fails, the partial report is removed and exit 1 passes the failure
            // on; if cd fails, nothing in the braces runs.
            const std::string command = "cd " + shellQuoted(options.folder) + " && { " + shellQuoted(executable) + " " +
                                        shellQuoted("./" + deck) + " " + partial + " </dev/null >/dev/null && mv " + partial +
                                        " " + shellQuoted("./" + report) + " || { rm -f " + partial + "; exit 1; }; }";
            if (!options.commandsOnly) out.append(deckPath).append("\t").append(reportPath).append("\t");
            out.append(command).append("\n");
        }
    }
    messages.out(out);
    return status;
}

} // namespace survey
