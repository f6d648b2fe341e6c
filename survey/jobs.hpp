#pragma once

#include <string>

#include "survey/messages.hpp"

namespace survey {

struct JobsOptions {
    std::string folder;
    std::string edgefit = "edgefit"; // the programs as the machines that run the jobs name them
    std::string dyke = "dyke";
    bool everything = false;         // also the runs whose report is already complete
    bool commandsOnly = false;       // only the command column
};

// `magsurvey jobs`: one line per run of a program on a deck, "DECK<TAB>REPORT<TAB>COMMAND",
// paths as the folder was given. The command needs nothing but the deck (and the program): it
// changes into the folder, writes the report under a temporary name and renames it when the
// program succeeded, so that only complete reports come back.
int printJobs(const JobsOptions& options, Messages& messages);

// `text` in single quotes for a POSIX shell.
std::string shellQuoted(const std::string& text);

} // namespace survey
