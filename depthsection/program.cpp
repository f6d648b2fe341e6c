/*
 * Carries one run from the arguments to the finished output files. The deck is read first, because
 * the line record and the reports are checked against it as they are loaded. Their solutions go
 * into one table, which is measured, filtered and then rendered into staged files that are
 * committed together. Trouble with a file travels up as FileFailure to runDepthSection, which
 * turns it into one line of text and status 1. Messages are gathered in RunOutput and left for the
 * caller to write.
 */
#include "depthsection/program.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/info_options.hpp"
#include "depthsection/command_line.hpp"
#include "pictures/axis_scale.hpp"
#include "solutions/deck_match.hpp"
#include "forward/model_file.hpp"
#include "interpretation/solution_misfit.hpp"
#include "interpretation/sources_table.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"
#include "pictures/section_data.hpp"
#include "pictures/section_picture.hpp"
#include "solutions/solution_filter.hpp"
#include "solutions/solution_table.hpp"
#include "solutions/window_attribution.hpp"
#include "files/file_names.hpp"
#include "files/staged_file.hpp"
#include "files/units.hpp"
#include "solutions/survey_deck.hpp"

namespace depthsection {

using namespace ::solutions;
using pictures::ColourBy;
using pictures::LineFacts;
using pictures::NamedReport;
using pictures::SectionData;
using pictures::SectionFilter;
using pictures::SectionLabels;
using pictures::describeSection;
using pictures::lineFactsOf;
using pictures::renderSection;
using pictures::shortestText;

namespace {

constexpr std::string_view programPrefix = "depthsection: ";
// Far beyond any deck or report the programs handle; keeps a wrong file from filling memory.
constexpr off_t largestInput = off_t{64} << 20;

// A failure that names a file and, when known, its line.
class FileFailure : public std::runtime_error {
public:
    FileFailure(std::string path, std::int32_t line, const std::string& message)
        : std::runtime_error(message), path_(std::move(path)), line_(line) {}
    std::string text() const {
        std::string out(programPrefix);
        out.append(path_);
        if (line_ > 0) out.append(":").append(std::to_string(line_));
        return out.append(": ").append(what()).append("\n");
    }

private:
    std::string path_;
    std::int32_t line_;
};

// Owns an open file descriptor and closes it on every way out of the scope, the throws in
// readInput included. Copying is deleted because a second owner would close the same number again,
// perhaps after another open had reused it. The destructor does not test the number, so hand over
// only a descriptor that was really opened.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    int fd;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
};

// The size is checked after each block has been appended, so the text can pass the limit by at
// most that block before the throw; exactly 64 MiB is still accepted. Counting the bytes that
// arrive, rather than asking for a file size, makes the limit hold for pipes and devices too.
void appendWithinLimit(std::string& text, const char* bytes, std::size_t count, const std::string& path,
                       std::string_view kind) {
    text.append(bytes, count);
    if (static_cast<off_t>(text.size()) > largestInput) {
        throw FileFailure(path, 0, "too large to be " + std::string(kind == "deck" ? "a deck" : (kind == "report" ? "a report" : (kind == "model file" ? "a model file" : "a line record"))));
    }
}

// A device name (con, nul, line, ...) is read as edgefit and dyke read their deck from it.
std::string readDevice(const std::string& path, std::string_view kind, files::Console& console) {
    // Only RunError is translated here. The FileFailure that appendWithinLimit throws is of
    // another type and passes through with its own message.
    try {
        const std::unique_ptr<files::Channel> device = files::openForReading(path, console);
        std::string text;
        char buffer[65536];
        while (const std::size_t count = device->read(buffer, sizeof buffer)) {
            appendWithinLimit(text, buffer, count, path, kind);
        }
        // The close stands inside the try block, so a RunError raised by it is also reported as a
        // failed read and the text is not returned.
        device->close();
        return text;
    } catch (const files::RunError& error) {
        throw FileFailure(path, 0, "cannot read the " + std::string(kind) + ": " + std::string(files::messageText(error.code())));
    }
}

std::string readInput(const std::string& path, std::string_view kind, files::Console& console) {
    // The device question is settled before open(), so a name that resolves to a device is not
    // looked up as an ordinary file.
    if (files::resolveUnitName(path).device != files::Device::none) return readDevice(path, kind, console);
    // O_NOCTTY keeps a terminal given as input from becoming the controlling terminal of the
    // process, and O_CLOEXEC keeps the descriptor out of any program started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw FileFailure(path, 0, "cannot read the " + std::string(kind) + ": " + std::strerror(errno));
    const Descriptor open{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw FileFailure(path, 0, "cannot read the " + std::string(kind) + ": " + std::strerror(errno));
    // Opening a directory for reading succeeds, so without this test the mistake would show only
    // at the first read.
    if (S_ISDIR(status.st_mode)) throw FileFailure(path, 0, "cannot read the " + std::string(kind) + ": is a directory");
    std::string text;
    char buffer[65536];
    for (;;) {
        // A read may deliver fewer bytes than the buffer holds without being at the end; only 0
        // marks the end. EINTR means that a signal came before any data was transferred, so the
        // same read is repeated and nothing is lost.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileFailure(path, 0, "cannot read the " + std::string(kind) + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        appendWithinLimit(text, buffer, static_cast<std::size_t>(n), path, kind);
    }
    return text;
}

// The program is given by the caller, not recognised from the text. Parsing and the check against
// the deck share one handler, because both report a misfit as a ReportFormatError with its line.
// Later steps use the report together with the deck and rely on this check having passed.
NamedReport loadReport(const std::string& path, Program program, const SurveyDeck& deck, files::Console& console) {
    const std::string text = readInput(path, "report", console);
    try {
        NamedReport named{path, parseReport(text, program)};
        checkReportMatchesDeck(named.report, deck);
        return named;
    } catch (const ReportFormatError& error) {
        throw FileFailure(path, error.line(), error.what());
    }
}

LineFacts loadLineRecord(const std::string& path, const std::string& deckName, const SurveyDeck& deck,
                         files::Console& console) {
    const std::string text = readInput(path, "line record", console);
    LineRecord record;
    try {
        record = readLineRecord(text);
    } catch (const LineRecordError& error) {
        throw FileFailure(path, error.line(), error.what());
    }
    if (record.readings != static_cast<std::int64_t>(deck.positions.size()) || record.str != deck.str) {
        throw FileFailure(path, 0, "line record of line " + record.line + " does not match the deck " + deckName + ": " +
                                       std::to_string(record.readings) + " readings at str " + shortestText(record.str) +
                                       ", the deck holds " + std::to_string(deck.positions.size()) + " at str " +
                                       shortestText(deck.str));
    }
    return lineFactsOf(record);
}

// Runs before any file is read or staged. parseCommandLine has already refused outputs with equal
// names; nameOneFile is asked here so that two spellings of one file, such as out.csv and
// ./out.csv, are caught as well. An output sent to standard output replaces no file and is skipped
// in the comparison with the inputs.
void refuseOverwritingInputs(const Options& options) {
    std::vector<std::string> inputs = {options.deck};
    if (options.edgeReport) inputs.push_back(*options.edgeReport);
    if (options.dykeReport) inputs.push_back(*options.dykeReport);
    if (options.lineRecord) inputs.push_back(*options.lineRecord);
    if (options.modelFile) inputs.push_back(*options.modelFile);
    for (const std::optional<std::string>& output : {options.csvFile, options.svgFile, options.clusterCsvFile, options.sourcesFile}) {
        if (!output || files::isStandardOutput(*output)) continue;
        for (const std::string& input : inputs) {
            if (files::nameOneFile(*output, input)) throw FileFailure(*output, 0, "output would replace the input file " + input);
        }
    }
    if (options.csvFile && options.svgFile && files::nameOneFile(*options.csvFile, *options.svgFile)) {
        throw FileFailure(*options.svgFile, 0, "--csv and --svg name the same file");
    }
    for (const std::optional<std::string>& other : {options.csvFile, options.svgFile}) {
        if (options.clusterCsvFile && other && files::nameOneFile(*options.clusterCsvFile, *other)) {
            throw FileFailure(*options.clusterCsvFile, 0, "--cluster-csv names the file of another output");
        }
    }
    for (const std::optional<std::string>& other : {options.csvFile, options.svgFile, options.clusterCsvFile}) {
        if (options.sourcesFile && other && files::nameOneFile(*options.sourcesFile, *other)) {
            throw FileFailure(*options.sourcesFile, 0, "--sources names the file of another output");
        }
    }
}

int run(const Options& options, files::Console& console, RunOutput& output) {
    refuseOverwritingInputs(options);

    SurveyDeck deck;
    {
        // The raw text lives only inside this block, so the deck must not keep views into it.
        const std::string text = readInput(options.deck, "deck", console);
        try {
            deck = readSurveyDeck(text);
        } catch (const DeckError& error) {
            throw FileFailure(options.deck, error.line(), error.what());
        }
    }
    std::optional<LineFacts> line;
    if (options.lineRecord) line = loadLineRecord(*options.lineRecord, options.deck, deck, console);
    std::vector<forward::Body> trueBodies;
    if (options.modelFile) {
        const std::string text = readInput(*options.modelFile, "model file", console);
        try {
            trueBodies = forward::readModel(text);
        } catch (const forward::ModelError& error) {
            throw FileFailure(*options.modelFile, error.line(), error.what());
        }
    }
    std::vector<NamedReport> reports;
    // The edge report is loaded before the dyke report, and their rows enter the table in that
    // order.
    if (options.edgeReport) reports.push_back(loadReport(*options.edgeReport, Program::edge, deck, console));
    if (options.dykeReport) reports.push_back(loadReport(*options.dykeReport, Program::dyke, deck, console));

    // Everything is built before the first file is staged, and all files are staged before the
    // first one replaces anything, so a failure leaves every output as it was.
    SolutionTable table;
    std::vector<std::string> warnings;
    for (const NamedReport& named : reports) {
        // Marks where this report's rows begin, so that the steps below touch no rows of an
        // earlier report: after 12 edge rows the dyke rows start at 12. The span is built anew
        // after add(), because a growing table may move its rows in memory.
        const std::size_t first = table.rows.size();
        table.add(named.report, {"", 0, &deck});
        // Misfits and windows are worked out only when their own limit is set, and before
        // filterSolutions, which can judge only by what the rows already hold.
        if (options.filter.maxMisfit) interpretation::measureMisfits(std::span<Solution>(table.rows).subspan(first), named.report, deck);
        if (options.filter.withinWindow) {
            const std::size_t rows = table.rows.size() - first;
            const std::size_t placed = attributeWindows(std::span<Solution>(table.rows).subspan(first), named.report, deck);
            // Rows without a window cause a warning, not a failure: with 37 of 40 rows placed, it
            // speaks of 3 out of 40.
            if (placed < rows) warnings.push_back(unplacedWarning(named.name, rows - placed, rows));
        }
    }
    // Clustering alone counts as filtering, because filterSolutions is also what fills in the
    // clusters. If neither is asked for, the result stays empty and the whole table is used.
    const bool filtering = options.filter.filters() || options.filter.cluster;
    FilterResult filtered;
    if (filtering) filtered = filterSolutions(table, options.filter);

    files::StagedFiles staged;
    try {
        if (options.csvFile) {
            std::vector<Column> columns(reportColumns().begin(), reportColumns().end());
            // The cluster column goes last, so the other columns keep their places whether or not
            // --cluster is given.
            if (options.filter.cluster) columns.push_back(Column::cluster);
            staged.push_back(std::make_unique<files::StagedFile>(*options.csvFile));
            staged.back()->write(csvText(filtering ? table.kept() : table, columns));
        }
        if (options.clusterCsvFile) {
            staged.push_back(std::make_unique<files::StagedFile>(*options.clusterCsvFile));
            staged.back()->write(clusterCsvText(filtered.clusters, false));
        }
        // Declared outside the condition because the picture below takes its sources from the same
        // list. Without --sources it stays empty, and the picture is given none.
        interpretation::SurveySources sources;
        if (options.sourcesFile) {
            // The kind of reading is known from a line record only; without one the values count
            // as field readings.
            const InputKind input = line ? line->input : InputKind::field;
            sources = interpretation::deckSources(deck, input, filtered.clusters, options.sources);
            staged.push_back(std::make_unique<files::StagedFile>(*options.sourcesFile));
            staged.back()->write(interpretation::sourcesCsvText(sources));
        }
        if (options.svgFile) {
            SectionLabels labels{options.deck, options.positionUnit, line, {}, trueBodies, options.sensorHeight};
            labels.options.verticalExaggeration = options.verticalExaggeration;
            labels.options.topDepth = options.topDepth;
            labels.options.maxDepth = options.maxDepth;
            labels.options.colourBy = options.colourBySusc ? ColourBy::susc : ColourBy::window;
            labels.options.showDropped = options.showDropped;
            for (const interpretation::SourceRow& row : sources.sources) labels.sources.push_back(row.source);
            // The picture receives all rows with the verdict on them, while the CSV file received
            // only the kept ones. That way the dropped solutions are still at hand for
            // --show-dropped.
            const SectionFilter verdict{table.rows, filtered.clusters};
            const SectionData data = describeSection(deck, reports, labels, filtering ? &verdict : nullptr);
            staged.push_back(std::make_unique<files::StagedFile>(*options.svgFile));
            staged.back()->write(renderSection(data));
        }
        files::commitAll(staged);
    } catch (const files::OutputError& error) {
        // When the reader of standard output has gone, the error passes on unchanged to
        // runDepthSection, which ends with status 1 and no message. Other output errors become a
        // line that names the file.
        if (error.readerLeftStandardOutput()) throw;
        throw FileFailure(error.path(), 0, error.what());
    }
    // Warnings wait until the commit has succeeded. An earlier throw passes them by, so a failed
    // run leaves just its failure line.
    for (const std::string& warning : warnings) output.standardError.append(programPrefix).append(warning).append("\n");
    // --quiet silences this summary only; the warnings above are given all the same.
    if (filtering && !options.quiet) {
        output.standardError.append(programPrefix).append(summaryLine(filtered.summary, options.filter.cluster));
        output.standardError.append("\n");
    }
    return 0;
}

} // namespace

int runDepthSection(const std::vector<std::string>& arguments, RunOutput& output) {
    files::StandardConsole console;
    return runDepthSection(arguments, output, console);
}

int runDepthSection(const std::vector<std::string>& arguments, RunOutput& output, files::Console& console) {
    Options options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        output.standardError.append(cli::usageErrorText("depthsection", error.what()));
        return 1;
    }
    // Help and version must be answered before run(), since the deck name is empty in both cases.
    if (options.help) {
        output.standardOutput.append(helpText());
        return 0;
    }
    if (options.version) {
        output.standardOutput.append(cli::versionText("depthsection"));
        return 0;
    }
    try {
        return run(options, console, output);
    } catch (const FileFailure& failure) {
        output.standardError.append(failure.text());
    } catch (const std::bad_alloc&) {
        output.standardError.append(programPrefix).append("not enough memory\n");
    } catch (const files::OutputError&) {
        // The reader of standard output has left: nothing to say, and no one to say it to.
    }
    // The handlers above all fall through to this status, the silent one included.
    return 1;
}

} // namespace depthsection
