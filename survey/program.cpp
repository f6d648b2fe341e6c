/*
 * Turns the command line of magsurvey into a call of one subcommand and its exit status. The first
 * argument is looked up in a table, and the function found there parses the rest against its own
 * option definitions, fills an options struct and hands it to the code that does the work. The
 * readers of these structs are shared, so that "all" can parse once, fill the structs of three
 * steps and run them in order on one folder. A UsageError raised on the way is caught in a single
 * place, which prints it and returns 1.
 */
#include "survey/program.hpp"

#include "cli/info_options.hpp"
#include "files/file_names.hpp"
#include "survey/command_line.hpp"
#include "survey/deck_text.hpp"
#include "survey/decks.hpp"
#include "survey/decks_options.hpp"
#include "survey/folder_lock.hpp"
#include "survey/stop_signals.hpp"
#include "survey/collect.hpp"
#include "survey/jobs.hpp"
#include "survey/run.hpp"
#include "survey/slurm_jobs.hpp"
#include "interpretation/sources_options.hpp"
#include "solutions/filter_settings.hpp"

namespace survey {

namespace {

constexpr std::string_view prefix = "magsurvey: ";

// One row of the table of commands. The function gets the arguments after the command's name,
// returns the exit status, and may raise UsageError, which runMagsurvey turns into a message.
struct Subcommand {
    std::string_view name;
    std::string_view summary;
    int (*run)(const std::vector<std::string>& arguments, Messages& messages);
};

int decksCommand(const std::vector<std::string>& arguments, Messages& messages) {
    const Arguments parsed(arguments, decksOptionDefinitions());
    if (parsed.operands().size() != 1) throw UsageError("decks takes one line-data file");
    return runDecks(readDecksOptions(parsed, parsed.operands()[0]), messages);
}

// Shared by run and all. jobs defines its own --edgefit and --dyke instead.
std::vector<OptionDefinition> runOptionDefinitions() {
    return {{"--jobs", "-j", OptionDefinition::value, "", "N", cli::integer(cli::between(1, 4096))},
            {"--edgefit", "", OptionDefinition::value, "", "PROGRAM"},
            {"--dyke", "", OptionDefinition::value, "", "PROGRAM"}};
}

std::vector<OptionDefinition> collectOptionDefinitions() {
    std::vector<OptionDefinition> definitions = {
        {"--csv", "", OptionDefinition::value, "", "FILE"},
        {"--gis", "", OptionDefinition::value, "", "FILE"},
        {"--gis-format", "", OptionDefinition::value, "--format", "FORMAT"},
        {"--no-csv", "", OptionDefinition::flag},
        {"--no-gis", "", OptionDefinition::flag},
        {"--no-pictures", "", OptionDefinition::flag},
        {"--no-spatial-index", "", OptionDefinition::flag},
        {"--cluster-csv", "", OptionDefinition::value, "", "FILE"},
        {"--ve", "", OptionDefinition::value, "", "FACTOR", cli::number(cli::between(1e-6, 1e6))},
        {"--show-dropped", "", OptionDefinition::flag},
    };
    // The filtering and clustering options, as depthsection spells them, and those of the sources.
    for (OptionDefinition& definition : solutions::filterOptionDefinitions()) definitions.push_back(std::move(definition));
    for (OptionDefinition& definition : interpretation::sourceOptionDefinitions()) definitions.push_back(std::move(definition));
    return definitions;
}

// Appends b to a, keeping the order. Names are not compared, so an option that is in both lists
// stays in the result twice.
std::vector<OptionDefinition> join(std::vector<OptionDefinition> a, const std::vector<OptionDefinition>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Kept apart from the run and collect lists: all joins those two, and the option would be in the
// result twice if each held it.
const OptionDefinition quietSpec{"--quiet", "-q", OptionDefinition::flag};

// Leaves options.reports empty. runCommand fills it from the operands; for all it stays empty,
// which makes runSurvey consider every report of the folder.
RunOptions readRunOptions(const Arguments& parsed, const std::string& folder) {
    RunOptions options;
    options.folder = folder;
    // 0 means that --jobs was not given, and runSurvey then uses the number of usable CPUs. The
    // option's range starts at 1, so a user's value cannot be taken for it.
    options.jobs = static_cast<unsigned>(parsed.integer("--jobs").value_or(0));
    options.edgefit = parsed.text("--edgefit");
    options.dyke = parsed.text("--dyke");
    options.quiet = parsed.has("--quiet");
    return options;
}

// Reads the options of collect for both collect and all. The filter settings come before the
// cluster CSV and the sources, since both depend on whether clustering is on.
CollectOptions readCollectOptions(const Arguments& parsed, const std::string& folder) {
    CollectOptions options;
    options.folder = folder;
    options.csv = parsed.text("--csv");
    options.gis = parsed.text("--gis");
    if (parsed.has("--no-csv")) {
        // Tested before the assignment below: up to here options.csv has a value only if --csv
        // gave one.
        if (options.csv) throw UsageError("--csv and --no-csv contradict each other");
        options.csv = "";
    }
    if (parsed.has("--no-gis")) {
        if (options.gis) throw UsageError("--gis and --no-gis contradict each other");
        options.gis = "";
    }
    options.pictures = !parsed.has("--no-pictures");
    options.spatialIndex = !parsed.has("--no-spatial-index");
    // The section pictures' options, as depthsection spells them.
    options.sections.verticalExaggeration = parsed.number("--ve");
    options.sections.showDropped = parsed.has("--show-dropped");
    // Without --gis-format the format that CollectOptions starts with is kept.
    if (const auto format = parsed.text("--gis-format")) options.format = *format;
    options.quiet = parsed.has("--quiet");
    options.table.filter = solutions::readFilterSettings(parsed, surveyFilterDefaults());
    // Clustering needs a misfit limit here: when neither the options nor the survey's defaults set
    // one, surveyMaxMisfit is filled in. A limit already set is kept, and without clustering none
    // is added.
    if (options.table.filter.cluster && !options.table.filter.maxMisfit) options.table.filter.maxMisfit = surveyMaxMisfit;
    options.table.clusterCsv = parsed.text("--cluster-csv");
    if (options.table.clusterCsv && !options.table.filter.cluster) throw UsageError("--cluster-csv needs --cluster");
    options.table.sources = interpretation::readSourceSettings(parsed, options.table.filter.cluster);
    return options;
}

int runCommand(const std::vector<std::string>& arguments, Messages& messages) {
    const Arguments parsed(arguments, join(runOptionDefinitions(), {quietSpec}));
    if (parsed.operands().empty()) throw UsageError("run takes one survey folder");
    RunOptions options = readRunOptions(parsed, parsed.operands()[0]);
    // Operands after the folder name the reports to run: "run F a b" gives the folder F and the
    // reports a and b. The check above guarantees a first operand, so begin() + 1 is valid. With
    // no names the list is empty and runSurvey takes the folder for itself alone; with names it
    // shares it.
    options.reports.assign(parsed.operands().begin() + 1, parsed.operands().end());
    return runSurvey(options, messages);
}

int collectCommand(const std::vector<std::string>& arguments, Messages& messages) {
    const Arguments parsed(arguments, join(collectOptionDefinitions(), {quietSpec}));
    if (parsed.operands().size() != 1) throw UsageError("collect takes one survey folder");
    return collectSurvey(readCollectOptions(parsed, parsed.operands()[0]), messages);
}

// Sends standard output's text to standard error: the steps before collect say their summaries
// there when collect writes an output to standard output.
class OutputAsErrors : public Messages {
public:
    explicit OutputAsErrors(Messages& messages) : messages_(messages) {}
    void out(std::string_view text) override { messages_.err(text); }
    void err(std::string_view text) override { messages_.err(text); }
    // Progress is shown on standard error, which is the same stream with or without this wrapper,
    // so the answer is passed through.
    bool errIsTerminal() const override { return messages_.errIsTerminal(); }

private:
    // Not owned: the wrapped object must outlive this one.
    Messages& messages_;
};

bool writesToStandardOutput(const CollectOptions& options) {
    // Pointers spare a copy of each optional: *output asks whether the output was named, **output
    // is its name. An output that was not named is passed over.
    for (const std::optional<std::string>* output : {&options.csv, &options.gis, &options.table.clusterCsv}) {
        if (*output && files::isStandardOutput(**output)) return true;
    }
    return false;
}

// Reads the options of all three steps before the first one starts, so that a usage error leaves
// the folder untouched. Run and collect both work in the folder that decks writes to.
int allCommand(const std::vector<std::string>& arguments, Messages& messages) {
    // --format has named the line data's format here, as in decks: collect's older spelling of
    // --gis-format is not taken.
    std::vector<OptionDefinition> definitions = join(join(decksOptionDefinitions(), runOptionDefinitions()), collectOptionDefinitions());
    for (OptionDefinition& definition : definitions) {
        if (definition.name == "--gis-format") definition.alias.clear();
    }
    const Arguments parsed(arguments, definitions);
    if (parsed.operands().size() != 1) throw UsageError("all takes one line-data file");
    const DecksOptions decks = readDecksOptions(parsed, parsed.operands()[0]);
    const RunOptions run = readRunOptions(parsed, decks.outDir);
    CollectOptions collect = readCollectOptions(parsed, decks.outDir);
    collect.deckParameters = {{"dec", decks.dec ? numberText(*decks.dec) + "\u00b0" : "per line, from the data's declination column"},
                              {"line data", decks.data}};
    // Refused before the decks are written and the programs run, not after.
    if (const auto problem = collectOptionsProblem(collect)) {
        messages.err(std::string(prefix) + *problem + "\n");
        return 1;
    }
    OutputAsErrors summariesAsErrors(messages);
    // Only decks and run write through steps; collect below gets the caller's messages.
    Messages& steps = writesToStandardOutput(collect) ? summariesAsErrors : messages;
    // One stop and one hold of the folder across the three: no signal between two of them is
    // lost, and no other command changes the folder in between.
    const StopSignals signals(true);
    // Filled by runDecks. Keeping it until the function returns keeps the folder held after
    // runSurvey has dropped its own pointer.
    std::shared_ptr<FolderLock> lock;
    if (const int status = runDecks(decks, steps, &lock); status != 0) return status;
    // Starts false because runSurvey sets it only when it reaches its summary; an earlier return,
    // as for a folder without line records, leaves it alone. The status cannot tell a stop from a
    // failed run, as both give 1.
    bool stopped = false;
    const int runStatus = runSurvey(run, steps, &stopped);
    // Stopped by the user: the table is not replaced by one of the runs done so far.
    if (stopped) return runStatus;
    const int collectStatus = collectSurvey(collect, messages);
    // Failed runs do not keep collect from gathering the other reports, but their status comes
    // first: run 1 and collect 0 give 1.
    return runStatus != 0 ? runStatus : collectStatus;
}

// A list of its own because jobsCommand also walks it to refuse these options without --slurm. An
// option added here is covered by that check too.
std::vector<OptionDefinition> slurmOptionDefinitions() {
    using cli::between;
    return {{"--slurm", "", OptionDefinition::flag},
            {"--runs-per-task", "", OptionDefinition::value, "", "N", cli::integer(between(1, 1000000))},
            {"--cpus-per-task", "", OptionDefinition::value, "", "N", cli::integer(between(1, 4096))},
            {"--account", "", OptionDefinition::value, "", "NAME"},
            {"--partition", "", OptionDefinition::value, "", "NAME"},
            {"--time", "", OptionDefinition::value, "", "TIME"},
            {"--magsurvey", "", OptionDefinition::value, "", "PROGRAM"}};
}

SlurmOptions readSlurmOptions(const Arguments& parsed, const std::string& folder) {
    if (parsed.has("--all")) throw UsageError("--slurm runs the pending runs only: --all does not go with it");
    if (parsed.has("--commands")) throw UsageError("--slurm writes a script: --commands does not go with it");
    SlurmOptions options;
    options.folder = folder;
    options.magsurvey = parsed.text("--magsurvey");
    options.edgefit = parsed.text("--edgefit");
    options.dyke = parsed.text("--dyke");
    // One run and one CPU per task unless the options say otherwise.
    options.runsPerTask = static_cast<unsigned>(parsed.integer("--runs-per-task").value_or(1));
    options.cpusPerTask = static_cast<unsigned>(parsed.integer("--cpus-per-task").value_or(1));
    // Each pair ties an option's name to the field it fills. An option that was not given leaves
    // its field without a value and skips the check.
    for (const auto& [name, value] : {std::pair{"--account", &options.account}, std::pair{"--partition", &options.partition}}) {
        *value = parsed.text(name);
        if (!*value) continue;
        if (const auto problem = sbatchValueProblem(**value)) throw UsageError(std::string(name) + " " + *problem);
    }
    options.time = parsed.text("--time");
    if (options.time) {
        if (const auto problem = slurmTimeProblem(*options.time)) throw UsageError("--time " + *problem);
    }
    return options;
}

int jobsCommand(const std::vector<std::string>& arguments, Messages& messages) {
    const Arguments parsed(arguments, join({{"--edgefit", "", OptionDefinition::value, "", "NAME"},
                                            {"--dyke", "", OptionDefinition::value, "", "NAME"},
                                            {"--all", "", OptionDefinition::flag},
                                            {"--commands", "", OptionDefinition::flag},
                                            quietSpec},
                                           slurmOptionDefinitions()));
    if (parsed.operands().size() != 1) throw UsageError("jobs takes one survey folder");
    if (parsed.has("--slurm")) return printSlurmScript(readSlurmOptions(parsed, parsed.operands()[0]), messages);
    // Reached only without --slurm, so the list's own --slurm entry never raises the error.
    for (const OptionDefinition& definition : slurmOptionDefinitions()) {
        if (parsed.has(definition.name)) throw UsageError(definition.name + " needs --slurm");
    }
    JobsOptions options;
    options.folder = parsed.operands()[0];
    // Falls back on the name that JobsOptions starts with.
    options.edgefit = parsed.text("--edgefit").value_or(options.edgefit);
    options.dyke = parsed.text("--dyke").value_or(options.dyke);
    options.everything = parsed.has("--all");
    options.commandsOnly = parsed.has("--commands");
    return printJobs(options, messages);
}

// The order here is the order of the listing. Each name also forms the name of its help text,
// "magsurvey_" and the command.
constexpr Subcommand subcommands[] = {
    {"decks", "turn line data into one deck per survey line", decksCommand},
    {"run", "run edgefit and dyke on every deck of a survey folder", runCommand},
    {"collect", "gather every report into one table of solutions on the map", collectCommand},
    {"all", "decks, run and collect in one go", allCommand},
    {"jobs", "print one command per run, for GNU parallel or a batch system", jobsCommand},
};

std::string listing() {
    std::string text = "usage: magsurvey COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const Subcommand& command : subcommands) {
        std::string name(command.name);
        // Pads the name so that the summaries line up: "collect" has 7 letters and gets 3 spaces.
        // A name of 10 letters or more would lose its gap or its end.
        name.resize(10, ' ');
        text.append("   ").append(name).append(command.summary).append("\n");
    }
    text.append("\n'magsurvey COMMAND --help' describes a command; 'man magsurvey' all of them.\n");
    return text;
}

} // namespace

// Checks for no arguments, then for help and version, then for a command. No arguments prints the
// listing on standard output with status 0; an unknown command prints it on standard error with
// status 1.
int runMagsurvey(const std::vector<std::string>& arguments, Messages& messages) {
    if (arguments.empty()) {
        messages.out(listing());
        return 0;
    }
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h" || first == "help") {
        messages.out(cli::helpText("magsurvey"));
        return 0;
    }
    if (first == "--version") {
        messages.out(cli::versionText("magsurvey"));
        return 0;
    }
    for (const Subcommand& command : subcommands) {
        if (first != command.name) continue;
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        // Looked for before the command parses anything, so that "magsurvey run --help" works
        // without the folder that runCommand insists on.
        switch (cli::findInfoOption(rest)) {
        case cli::InfoRequest::help:
            messages.out(cli::helpText("magsurvey_" + std::string(command.name)));
            return 0;
        case cli::InfoRequest::version:
            messages.out(cli::versionText("magsurvey"));
            return 0;
        case cli::InfoRequest::none:
            break;
        }
        try {
            // Only UsageError is caught here; any other exception goes on to the caller.
            return command.run(rest, messages);
        } catch (const UsageError& error) {
            messages.err(cli::usageErrorText("magsurvey", command.name, error.what()));
            return 1;
        }
    }
    messages.err(std::string(prefix) + "\"" + first + "\" is not a command\n" + listing());
    return 1;
}

} // namespace survey
