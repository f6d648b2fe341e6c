/*
 * Computes a magnetic profile over a model of bodies and writes it as a deck, line data, a line
 * record and body outlines, as asked. runMagforward parses the arguments, answers help and version
 * itself and leaves the rest to run, which reads the inputs, computes the values, adds regional,
 * noise and dropouts, and then stages the outputs and commits them together. Stations, points and
 * values share one index throughout, so a dropped-out station stays in place and only its flag
 * changes. Errors in the input become a Failure, whose text goes to the collected standard error
 * with exit status 1.
 */
#include "forward/program.hpp"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <memory>
#include <new>
#include <sstream>
#include <sys/stat.h>

#include "cli/info_options.hpp"
#include "cli/progress.hpp"
#include "files/file_names.hpp"
#include "files/staged_file.hpp"
#include "solutions/line_record.hpp"
#include "solutions/survey_deck.hpp"
#include "forward/anomaly.hpp"
#include "forward/command_line.hpp"
#include "forward/model_file.hpp"
#include "forward/outputs.hpp"

namespace forward {

namespace {

constexpr std::string_view programPrefix = "magforward: ";
// Far beyond any model or station list; keeps a wrong file from filling memory.
constexpr std::streamsize largestInput = std::streamsize{1} << 30;
// Bodies without end are drawn this many times deeper than the deepest depth of the model.
constexpr double outlineDepthFactor = 2.0;

class Failure : public std::runtime_error {
public:
    Failure(std::string path, std::int32_t line, const std::string& message)
        : std::runtime_error(message), path_(std::move(path)), line_(line) {}
    std::string text() const {
        std::string out(programPrefix);
        if (!path_.empty()) {
            out.append(path_);
            if (line_ > 0) out.append(":").append(std::to_string(line_));
            out.append(": ");
        }
        return out.append(what()).append("\n");
    }

private:
    std::string path_;
    std::int32_t line_;
};

// Reads a whole file into memory, or throws a Failure in which `kind` names what the file was
// meant to be.
std::string readInput(const std::string& path, std::string_view kind) {
    struct stat status {};
    // On Linux a directory can be opened as a stream and fails only when read, so it is recognised
    // beforehand. A failing stat is left to the open below, which reports it.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw Failure(path, 0, "cannot read the " + std::string(kind) + ": is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path, 0, "cannot read the " + std::string(kind));
    std::ostringstream text;
    char buffer[65536];
    std::streamsize total = 0;
    // The last block is usually short, which makes read fail although bytes arrived: a file of
    // 70000 bytes comes as 65536 and then 4464. Without the gcount test that tail would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        total += in.gcount();
        // Checked before the block is stored, so the text never grows past the limit; a file of
        // exactly the limit is still accepted.
        if (total > largestInput) throw Failure(path, 0, "too large to be a " + std::string(kind));
        text.write(buffer, in.gcount());
    }
    // The loop also ends on a failed read, and only badbit tells that from the normal end of the
    // file.
    if (in.bad()) throw Failure(path, 0, "cannot read the " + std::string(kind));
    return text.str();
}

// The deepest finite depth of the model, for drawing bodies without end.
double deepestDepth(const std::vector<Body>& bodies) {
    // Starting at 0 keeps the result from being negative, also for an empty list.
    double deepest = 0.0;
    for (const Body& body : bodies) {
        for (const OutlineVertex& v : outline(body, {0.0, 0.0, 0.0})) deepest = std::max(deepest, v.z);
    }
    return deepest;
}

// Picks one source of stations: the station file first, then the deck, then from, to and step. The
// last three are dereferenced without a test, so they must be set when neither file is given. The
// parsers' own errors are turned into a Failure that carries the file's name and, where known, the
// line.
std::vector<LineStation> makeStations(const Options& options) {
    std::vector<LineStation> stations;
    if (options.stationFile) {
        const std::string text = readInput(*options.stationFile, "station file");
        try {
            stations = readStations(text, options.height, options.line);
        } catch (const StationFileError& error) {
            throw Failure(*options.stationFile, error.line(), error.what());
        }
    } else if (options.positionDeck) {
        const std::string text = readInput(*options.positionDeck, "deck");
        try {
            for (const double position : solutions::readSurveyDeck(text).positions) {
                stations.push_back(stationAtPosition(position, options.height, options.line));
            }
        } catch (const solutions::DeckError& error) {
            throw Failure(*options.positionDeck, error.line(), error.what());
        }
        // Caught here because the check after the gaps would blame the gaps for a deck that was
        // empty from the start.
        if (stations.empty()) throw Failure(*options.positionDeck, 0, "the deck holds no profile point");
    } else {
        try {
            stations = stationsAlong(*options.from, *options.to, *options.step, options.height, options.line);
        } catch (const std::invalid_argument& error) {
            throw Failure("", 0, error.what());
        }
    }
    // Both ends of a gap belong to it: a gap from 100 to 200 also removes the stations at 100 and
    // 200. The stations go before any random number is drawn, so they use up none; a gap therefore
    // changes which numbers the stations after it receive, unlike a dropout, which keeps its place
    // in the list.
    std::erase_if(stations, [&](const LineStation& s) {
        return std::any_of(options.gaps.begin(), options.gaps.end(), [&](const std::pair<double, double>& gap) {
            return s.station.along >= gap.first && s.station.along <= gap.second;
        });
    });
    if (stations.empty()) throw Failure("", 0, "no station is left outside the gaps");
    return stations;
}

// Gaps between the points of a window of each program.
constexpr double edgeWindowGaps = 5.0;
constexpr double dykeWindowGaps = 9.0;

// The record of what the deck's positions mean on the map, read by the survey tools and pictures.
std::string lineRecordText(const Options& options, const std::vector<LineStation>& stations, double str) {
    constexpr double radian = std::numbers::pi / 180.0;
    solutions::LineRecord record;
    record.line = options.lineName;
    record.input = options.component == Component::dx   ? solutions::InputKind::dx
                   : options.component == Component::dz ? solutions::InputKind::dz
                                                        : solutions::InputKind::field;
    const std::filesystem::path folder = std::filesystem::absolute(*options.lineRecordFile).parent_path();
    // The deck is named relative to the folder of the record, so the two can be moved together.
    // Both paths are made absolute first because lexically_relative only compares their text: a
    // deck out/a.dek seen from rec/a.rec becomes ../out/a.dek. Needs deckFile to be set.
    record.edgeDeck = record.dykeDeck = std::filesystem::absolute(*options.deckFile).lexically_relative(folder).string();
    record.originX = options.line.originX;
    record.originY = options.line.originY;
    // The azimuth runs clockwise from north, so the sine gives the east part and the cosine the
    // north part: 90 degrees points along +x.
    record.lineDirectionX = record.axisDirectionX = std::sin(options.line.azimuth * radian);
    record.lineDirectionY = record.axisDirectionY = std::cos(options.line.azimuth * radian);
    // fmod keeps the sign of its first argument, so one full turn is added and taken off again:
    // -30 becomes 330, and 350 stays 350 by way of 710.
    record.azimuth = std::fmod(std::fmod(options.line.azimuth, 360.0) + 360.0, 360.0);
    record.str = str;

    std::vector<double> positions;
    std::vector<solutions::AlongLineSample> heights;
    for (const LineStation& s : stations) {
        // Taken before the dropout test, so the offset of a dropped-out station counts too, while
        // the positions and heights below come from readings only.
        record.maxOffset = std::max(record.maxOffset, std::fabs(s.station.offset));
        if (s.dummy) {
            ++record.dropped;
            continue;
        }
        positions.push_back(s.station.along);
        heights.push_back({s.station.along, s.station.height});
    }
    record.readings = static_cast<std::int64_t>(positions.size());
    if (!positions.empty()) {
        // First and last in station order, not smallest and largest: on a line run backwards the
        // first distance is the greater.
        record.firstDistance = positions.front();
        record.lastDistance = positions.back();
    }
    std::vector<double> steps;
    for (std::size_t i = 1; i < positions.size(); ++i) steps.push_back(std::fabs(positions[i] - positions[i - 1]));
    if (!steps.empty()) {
        // The median step, the upper one for an even count, found without a full sort. A gap
        // hardly moves it: steps of 10, 10, 10 and 500 give 10, where the mean would be 132.5.
        std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
        record.spacing = steps[steps.size() / 2];
    }
    for (const std::int64_t span : options.spans) {
        // The record holds the span in 32 bits, so a larger one is capped there; the window
        // lengths below still use the full value.
        const auto s = static_cast<std::int32_t>(std::min<std::int64_t>(span, INT32_MAX));
        // With a span of 2 and a spacing of 10 the edge window is 100 long and the dyke window
        // 180.
        const double edge = static_cast<double>(span) * edgeWindowGaps * record.spacing;
        const double dyke = static_cast<double>(span) * dykeWindowGaps * record.spacing;
        record.spans.push_back({solutions::Program::edge, s, edge, edge});
        record.spans.push_back({solutions::Program::dyke, s, dyke, dyke});
    }
    // The sensor's clearance, at ascending distances.
    std::stable_sort(heights.begin(), heights.end(),
                     [](const solutions::AlongLineSample& a, const solutions::AlongLineSample& b) { return a.distance < b.distance; });
    for (const solutions::AlongLineSample& h : heights) {
        // Keeps one sample per distance. As the sort is stable, that is the first in station
        // order: heights 2 and 3 both given at distance 100 leave 2.
        if (record.clearance.empty() || h.distance > record.clearance.back().distance) record.clearance.push_back(h);
    }
    return solutions::writeLineRecord(record);
}

// A profile with no reading is no profile, and a deck shorter than the shortest window of
// edgefit (5 s + 1 points for the smallest span s) gives neither program a window to fit.
void checkReadingsLeft(const Options& options, const std::vector<LineStation>& stations) {
    // Needs the dummy flags, so it has to run after the dropouts are drawn.
    const auto readings = std::count_if(stations.begin(), stations.end(), [](const LineStation& s) { return !s.dummy; });
    // An outline needs no reading, so a run that writes only outlines passes even with every
    // station dropped.
    if (readings == 0 && (options.deckFile || options.csvFile)) {
        throw Failure("", 0, "no reading is left: every station drops out (--dropout)");
    }
    if (!options.deckFile) return;
    // The smallest span has the shortest window. The list must not be empty when a deck is asked
    // for, as the result is dereferenced directly.
    const std::int64_t span = *std::min_element(options.spans.begin(), options.spans.end());
    // Computed in doubles so that a very large span cannot overflow the integer product; a span of
    // 2 needs 11 points.
    const double needed = static_cast<double>(span) * edgeWindowGaps + 1.0;
    if (static_cast<double>(readings) < needed) {
        throw Failure("", 0, "the deck would hold " + std::to_string(readings) + " profile points, fewer than the " +
                                 exactNumber(needed) + " of the shortest window (edgefit, span " +
                                 std::to_string(span) + ")");
    }
}

// Does the whole job once the options are known and returns 0. A Failure carries what the user
// should read; an OutputError passes through only when the reader of standard output has gone.
int run(const Options& options, RunOutput& output) {
    for (const std::optional<std::string>& target :
         {options.deckFile, options.lineRecordFile, options.csvFile, options.outlineFile}) {
        // Standard output replaces no file, so it cannot clash with an input.
        if (!target || files::isStandardOutput(*target)) continue;
        if (files::nameOneFile(*target, options.model) || (options.stationFile && files::nameOneFile(*target, *options.stationFile)) ||
            (options.positionDeck && files::nameOneFile(*target, *options.positionDeck))) {
            throw Failure(*target, 0, "the output would replace an input file");
        }
    }
    // Spellings the command line could not tell apart ("a.dek", "./a.dek", a link to it): the
    // later output would silently replace the earlier.
    const std::vector<const std::optional<std::string>*> outputs = {&options.deckFile, &options.lineRecordFile,
                                                                     &options.csvFile, &options.outlineFile};
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (*outputs[a] && *outputs[b] && files::nameOneFile(**outputs[a], **outputs[b])) {
                throw Failure(**outputs[b], 0, "another output names the same file");
            }
        }
    }

    // Kept next to the model: bodyExcluding gives an index into this list, and the messages and
    // outlines below are made from it.
    std::vector<Body> bodies;
    {
        // The block frees the text of the file, which may be large, as soon as the bodies are
        // parsed.
        const std::string text = readInput(options.model, "model file");
        try {
            bodies = readModel(text);
        } catch (const ModelError& error) {
            throw Failure(options.model, error.line(), error.what());
        }
    }
    std::unique_ptr<ForwardModel> model;
    try {
        model = std::make_unique<ForwardModel>(bodies, options.field, options.geometry);
    } catch (const GeometryError& error) {
        // The error comes without a line, so the message names the file as a whole.
        throw Failure(options.model, 0, error.what());
    }

    std::vector<LineStation> stations = makeStations(options);
    std::vector<Station> points;
    points.reserve(stations.size());
    for (const LineStation& s : stations) points.push_back(s.station);
    // The sink is given on a terminal only.
    cli::Progress progress({output.progress, true}, "magforward", "stations", points.size(), !output.progress);
    std::vector<double> values = model->along(points, options.component, [&](double fraction) {
        progress.reach(static_cast<std::size_t>(fraction * static_cast<double>(points.size())));
    });
    progress.finish();

    // The shapes return NaN for a point where they have no field, such as one inside a polygon or
    // not above a dyke's top. The first such station ends the run, before noise or regional could
    // hide where the NaN came from.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isnan(values[i])) continue;
        const std::string where = "the station at position " + exactNumber(points[i].along) + ", height " +
                                  exactNumber(points[i].height);
        const std::optional<std::size_t> excluding = model->bodyExcluding(points[i]);
        // No body rules the point out, so the NaN arose in the arithmetic itself.
        if (!excluding) {
            throw Failure(options.model, 0, "the field at " + where +
                                                " cannot be computed: the model's numbers are too large or too small for doubles there");
        }
        const Body& body = bodies[*excluding];
        // The first alternative of the shape is reported as the polygon, which excludes its inside
        // and boundary; for the other kinds the message is that the station is not above the top.
        if (body.shape.index() == 0) throw Failure(options.model, body.line, where + " lies inside or on the polygon");
        throw Failure(options.model, body.line, where + " is not above the top of the " + std::string(kindName(body)));
    }

    // Regional, then noise, then dropouts: each drawn in station order, so a seed gives one line.
    ReproducibleNoise noise(options.seed);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] += options.regional.at(points[i].along);
    // The option is the standard deviation in the unit of the values. At 0 nothing is drawn, so
    // the same seed drops other stations with noise than without it.
    if (options.noise > 0.0) {
        for (double& v : values) v += options.noise * noise.gaussian();
    }
    if (options.dropout > 0.0) {
        // One draw per station, from [0, 1): 0.25 drops about a quarter of them and 1 drops them
        // all. The value itself is kept, and only the flag tells the writers to leave it out.
        for (LineStation& s : stations) s.dummy = noise.uniform() < options.dropout;
    }
    checkReadingsLeft(options, stations);
    // A value beyond the range of doubles (a body or regional of absurd size) would be written
    // as "inf", which no program reads as a number.
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Infinity passes the NaN test further up, and the regional can also push a finite value
        // over the limit, so this looks at the final sums. Dropped-out stations are tested as
        // well.
        if (std::isfinite(values[i])) continue;
        throw Failure(options.model, 0, "the value at the station at position " + exactNumber(points[i].along) +
                                            ", height " + exactNumber(points[i].height) + " is too large to write");
    }

    // Everything is built and staged before the first rename, and a failed rename puts back the
    // outputs already replaced, so a failure leaves no output.
    std::vector<std::unique_ptr<files::StagedFile>> staged;
    try {
        if (options.deckFile) {
            // Reads tol without a test, so it must be set whenever a deck is.
            const DeckHeader header{options.field.intensity, options.field.inclination, model->deckStrike(),
                                    options.spans, *options.tol};
            staged.push_back(std::make_unique<files::StagedFile>(*options.deckFile));
            staged.back()->write(deckText(header, stations, values));
            // Nested under the deck because the record names the deck's path and describes its
            // positions; without a deck no record is written.
            if (options.lineRecordFile) {
                staged.push_back(std::make_unique<files::StagedFile>(*options.lineRecordFile));
                staged.back()->write(lineRecordText(options, stations, model->deckStrike()));
            }
        }
        if (options.csvFile) {
            staged.push_back(std::make_unique<files::StagedFile>(*options.csvFile));
            staged.back()->write(lineDataText(options.lineName, stations, values, options.dummy));
        }
        if (options.outlineFile) {
            // Starts from the first station and widens over all of them, since positions may come
            // in any order; makeStations has made sure there is at least one. If no depth is
            // given, a deepest depth of 400 puts the cut at 800.
            OutlineLimits limits{points.front().along, points.front().along,
                                 options.outlineDepth.value_or(outlineDepthFactor * deepestDepth(bodies))};
            for (const Station& p : points) {
                limits.left = std::min(limits.left, p.along);
                limits.right = std::max(limits.right, p.along);
            }
            staged.push_back(std::make_unique<files::StagedFile>(*options.outlineFile));
            staged.back()->write(outlineText(bodies, limits));
        }
        // The staged texts take their final names only here, so an error in building any of them
        // comes before a target is touched.
        files::commitAll(staged);
    } catch (const files::OutputError& error) {
        // A closed standard output is passed on for the caller to end quietly; other output errors
        // name their file.
        if (error.readerLeftStandardOutput()) throw;
        throw Failure(error.path(), 0, error.what());
    }
    return 0;
}

} // namespace

// Returns the exit status, 0 or 1. Messages, help and version are only appended to `output`, and
// writing them to the real streams is left to the caller.
int runMagforward(const std::vector<std::string>& arguments, RunOutput& output) {
    Options options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        output.standardError.append(cli::usageErrorText("magforward", error.what()));
        return 1;
    }
    if (options.help) {
        output.standardOutput.append(cli::helpText("magforward"));
        return 0;
    }
    if (options.version) {
        output.standardOutput.append(cli::versionText("magforward"));
        return 0;
    }
    // Without the sink, run shows no progress, just as when standard error is not a terminal.
    if (options.quiet) output.progress = nullptr;
    try {
        return run(options, output);
    } catch (const Failure& failure) {
        output.standardError.append(failure.text());
    } catch (const std::bad_alloc&) {
        output.standardError.append(programPrefix).append("not enough memory\n");
    } catch (const files::OutputError&) {
        // The reader of standard output has left: nothing to say, and no one to say it to.
    }
    return 1;
}

} // namespace forward
