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

namespace {

// Each job is one line of tab-separated fields: a name holding a tab or a line break would
// make more of either, and no quoting survives a tool that splits at tabs.
bool breaksTheList(const std::string& name) { return name.find_first_of("\t\n\r") != std::string::npos; }

// The name as the message shows it, on one line.
std::string shown(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string listBreakMessage(const std::string& what, const std::string& name) {
    return "magsurvey: jobs: " + what + " \"" + shown(name) +
           "\" holds a tab or a line break, which would split its job over several lines or fields; rename it\n";
}

} // namespace

int printJobs(const JobsOptions& options, Messages& messages) {
    for (const auto& [what, name] : {std::pair<std::string, const std::string*>{"the folder", &options.folder},
                                     {"--edgefit", &options.edgefit},
                                     {"--dyke", &options.dyke}}) {
        if (breaksTheList(*name)) {
            messages.err(listBreakMessage(what, *name));
            return 1;
        }
    }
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
            if (breaksTheList(deck) || breaksTheList(report)) {
                messages.err(listBreakMessage("the segment", segment.recordPath));
                status = 1;
                break;
            }
            if (!options.everything && !reportProblem(reportPath, deckPath, program)) continue;
            const std::string executable = program == solutions::Program::edge ? options.edgefit : options.dyke;
            // Names come from the folder's files and records: quoted, so that none changes the command.
            // Not the name `run` works in, which it removes when it finds it left by a killed run.
            const std::string partial = shellQuoted("./." + report + ".job");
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
