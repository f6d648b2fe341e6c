#include "survey/decks.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "pictures/survey_pictures.hpp"
#include "driver/cpu_budget.hpp"
#include "files/staged_file.hpp"
#include "survey/columns.hpp"
#include "survey/data_file.hpp"
#include "solutions/line_file_name.hpp"
#include "survey/deck_text.hpp"
#include "survey/derivatives.hpp"
#include "survey/file_access.hpp"
#include "survey/folder_lock.hpp"
#include "survey/line_index.hpp"
#include "survey/line_geometry.hpp"
#include "survey/projection.hpp"
#include "survey/run.hpp"
#include "survey/stale_files.hpp"
#include "survey/stop_signals.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

using solutions::InputKind;
using solutions::LineRecord;
using solutions::Program;

namespace {

constexpr std::string_view prefix = "magsurvey: ";
constexpr double pi = 3.14159265358979323846;
// Report span fields are three columns wide.
constexpr std::int32_t widestSpan = 999;
// A CRS whose grid differs from ground distances by more than this is warned about: UTM stays
// within 0.1% across its zone, and Web Mercator is 1.6 times the ground at 52 degrees.
constexpr double maxGridStretch = 0.01;
// An axis less than this cosine away from the line (about 84 degrees) stretches positions too far.
constexpr double smallestAxisCosine = 0.1;
// Points a resampled segment may have: far beyond any survey line, short of exhausting memory.
constexpr std::size_t largestResampledSegment = 50000000;

std::string lineLabel(const SurveyLine& line) { return "line " + line.id; }

std::string formatNumber(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Spans of one program for the windows, with the record's entries and too-long windows.
std::vector<std::int32_t> spansFor(Program program, int gaps, double lengthening, const std::vector<double>& windows,
                                   double spacing, std::size_t points, LineRecord& record,
                                   std::vector<std::string>& warnings, const std::string& label) {
    std::vector<std::int32_t> spans;
    const std::string name = program == Program::edge ? "edgefit" : "dyke";
    for (const double window : windows) {
        const std::int32_t span = spanForWindow(window + lengthening, gaps, spacing);
        const bool fits = span <= widestSpan && static_cast<double>(span) * gaps <= static_cast<double>(points) - 1.0;
        if (!fits) {
            record.unfitWindows.push_back({program, window});
            warnings.push_back(label + ": window " + numberText(window) + " m is too long for " + name + " (" +
                               std::to_string(points) + " readings " + formatNumber(spacing, 3) + " m apart)");
            continue;
        }
        if (std::find(spans.begin(), spans.end(), span) != spans.end()) {
            warnings.push_back(label + ": window " + numberText(window) + " m gives " + name + " the span " +
                               std::to_string(span) + " of a shorter window again; left out");
            continue;
        }
        spans.push_back(span);
        record.spans.push_back({program, span, window, static_cast<double>(span) * gaps * spacing});
    }
    return spans;
}

// Mean declination of the line's readings that carry one, taken around the circle: 359 and 1
// average to 0, not 180. Each value counts by its difference from the first, within +-180.
std::optional<double> lineDeclination(const SurveyLine& line) {
    std::optional<double> first;
    double sum = 0.0;
    std::size_t count = 0;
    for (const Reading& reading : line.readings) {
        if (!reading.declination) continue;
        if (!first) first = *reading.declination;
        // For 359 and 1 the differences are 0 and -358, the latter brought to 2; their mean of 1
        // gives 360, the same direction as 0. The result is not brought back into one turn, which
        // the caller does once it has subtracted it.
        double difference = std::fmod(*reading.declination - *first, 360.0);
        if (difference > 180.0) difference -= 360.0;
        if (difference < -180.0) difference += 360.0;
        sum += difference;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return *first + sum / static_cast<double>(count);
}

// A segment's readings along the distance axis, before anything is made of them for one input.
struct InputSegment {
    const std::vector<double>& positions;
    const std::vector<double>& values;
    const std::vector<std::string>& texts; // the values as the data spelled them
    double medianStep;
    double str;           // of the decks
    std::string baseName; // of its files: "1010-1", or "1010-1.dz" beside the decks of other inputs
    std::string label;    // "line 1010", "line 1010 segment 2 dz"
    std::int64_t sourceLine; // of the line's first reading in the data
};

// The decks of one input of a segment and the part of its line record that they decide (the
// input, deck names, spacing, distances, spans); none, with a warning, when too few points are
// left. The caller fills in the line's geometry.
std::optional<SegmentDecks> inputSegmentDecks(InputKind input, const InputSegment& source, const DecksOptions& options,
                                              std::vector<std::string>& warnings) {
    std::vector<double> positions = source.positions;
    std::vector<double> values = source.values;
    std::vector<std::string> texts = source.texts;
    const std::string& segmentLabel = source.label;
    const bool resample = options.resample || input == InputKind::dz || options.upward > 0.0;
    if (resample) {
        const double step = options.resampleSpacing ? *options.resampleSpacing : source.medianStep;
        if ((positions.back() - positions.front()) / step > static_cast<double>(largestResampledSegment)) {
            throw InputError(source.sourceLine, segmentLabel + ": resampling every " + numberText(step) +
                                                       " m would make more than " +
                                                       std::to_string(largestResampledSegment) + " points");
        }
        const std::vector<double> even = evenPositions(positions.front(), positions.back(), step);
        values = interpolate(positions, values, even);
        positions = even;
        texts.clear();
        // Before any derivative: the derivatives are those of the continued field.
        values = upwardContinuation(values, step, options.upward);
    }
    if (input != InputKind::field) {
        // Readings at one position give no slope; the first of them is kept.
        std::vector<double> distinctPositions;
        std::vector<double> distinctValues;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (!distinctPositions.empty() && positions[i] == distinctPositions.back()) continue;
            distinctPositions.push_back(positions[i]);
            distinctValues.push_back(values[i]);
        }
        positions = std::move(distinctPositions);
        values = horizontalDerivative(positions, distinctValues);
        if (input == InputKind::dz) values = verticalDerivativeFromDx(values);
        texts.clear();
    }
    if (texts.empty()) {
        for (const double value : values) texts.push_back(numberText(value));
    }
    if (positions.size() < shortestSegment) {
        warnings.push_back(segmentLabel + ": " + std::to_string(positions.size()) +
                           " points after resampling, fewer than a dyke window needs; skipped");
        return std::nullopt;
    }
    const double spacing = medianSpacing(positions, {0, positions.size()});

    SegmentDecks segment;
    segment.baseName = source.baseName;
    LineRecord& record = segment.record;
    record.input = input;
    record.spacing = spacing;
    record.resampled = resample;
    record.firstDistance = positions.front();
    record.lastDistance = positions.back();
    record.readings = static_cast<std::int64_t>(positions.size());
    record.upward = options.upward;

    const std::vector<std::int32_t> edgeSpans = spansFor(Program::edge, edgeWindowGaps, 0.0, options.windows, spacing,
                                                         positions.size(), record, warnings, segmentLabel);
    const std::vector<std::int32_t> dykeSpans =
        spansFor(Program::dyke, dykeWindowGaps, dykeWindowLengthening(options.upward), options.windows, spacing,
                 positions.size(), record, warnings, segmentLabel);

    DeckContent deck;
    deck.totf = options.totf;
    deck.inc = options.inc;
    deck.str = source.str;
    deck.tol = options.tol ? *options.tol : 2.0 * spacing;
    deck.positions = std::move(positions);
    deck.valueTexts = std::move(texts);
    deck.spans = edgeSpans;
    if (edgeSpans == dykeSpans) {
        record.edgeDeck = record.dykeDeck = segment.baseName + ".dek";
        segment.edgeDeck = deckText(deck);
    } else {
        record.edgeDeck = segment.baseName + ".edgefit.dek";
        record.dykeDeck = segment.baseName + ".dyke.dek";
        segment.edgeDeck = deckText(deck);
        deck.spans = dykeSpans;
        segment.dykeDeck = deckText(deck);
    }
    return segment;
}

} // namespace

bool deckAxisRunsSouth(double inc) { return inc < 0.0; }

double dykeWindowLengthening(double upward) { return 0.5 * dykeWindowGaps * upward; }

std::string fileNamePart(const std::string& lineId) { return solutions::lineFileName(lineId); }

LineDecks makeLineDecks(const SurveyLine& line, const std::vector<Point>& points, const DecksOptions& options,
                        const SurveyFrame& frame) {
    LineDecks result;
    const std::string label = lineLabel(line);
    result.dropped = line.dropped;
    if (line.dropped > 0) {
        result.warnings.push_back(label + ": " + std::to_string(line.dropped) + " reading" + (line.dropped == 1 ? "" : "s") +
                                  " with dummy values dropped");
    }
    if (points.size() < shortestSegment) {
        result.warnings.push_back(label + ": " + std::to_string(points.size()) + " readings, fewer than the " +
                                  std::to_string(shortestSegment) + " a dyke window needs; skipped");
        result.skippedSegments = 1;
        return result;
    }

    LineFit fit = fitLine(points);
    const double bend = bendAngle(points);
    if (bend > options.bendTolerance) {
        result.warnings.push_back(label + ": bends by " + formatNumber(bend, 1) + " degrees (more than " +
                                  numberText(options.bendTolerance) + "); distances are along its straight fit");
    }

    // Azimuths: the grid's, and the true one through the CRS when it is known.
    const double lineGridAzimuth = gridAzimuth(fit.direction);
    double convergence = 0.0; // true minus grid azimuth at the line's centre
    if (frame.projection) {
        convergence = frame.projection->trueAzimuth(fit.centre, fit.direction.x, fit.direction.y) - lineGridAzimuth;
        convergence = normalizedDegrees(convergence + 180.0) - 180.0;
    }
    double declination = 0.0;
    if (options.dec) {
        declination = *options.dec;
    } else if (const auto fromColumn = lineDeclination(line)) {
        declination = *fromColumn;
    } else {
        throw InputError(line.firstSourceLine, label + ": no declination (give --dec, or a declination column with values)");
    }

    std::optional<Point> axis;
    double axisTrueAzimuth = normalizedDegrees(lineGridAzimuth + convergence);
    if (options.strike) {
        double normal = normalizedDegrees(*options.strike + 90.0);
        const Point lineTrue = directionOfAzimuth(axisTrueAzimuth);
        const Point normalTrue = directionOfAzimuth(normal);
        double cosine = lineTrue.x * normalTrue.x + lineTrue.y * normalTrue.y;
        if (cosine < 0.0) {
            normal = normalizedDegrees(normal + 180.0);
            cosine = -cosine;
        }
        if (cosine < smallestAxisCosine) {
            throw InputError(line.firstSourceLine, label + " runs along the strike " + numberText(*options.strike) +
                                                       "; no distance across the strike to measure");
        }
        axisTrueAzimuth = normal;
        axis = directionOfAzimuth(normalizedDegrees(normal - convergence));
    }

    // The survey's axis runs towards the end of the line within 90 degrees of magnetic north,
    // however the line was flown; the decks' axis runs so that the programs see the effective
    // inclination positive (deckAxisRunsSouth).
    double str = withoutRoundingNoise(normalizedDegrees(axisTrueAzimuth - declination));
    if (std::cos(str * pi / 180.0) < 0.0) {
        str = withoutRoundingNoise(normalizedDegrees(str + 180.0));
        fit.direction = {-fit.direction.x, -fit.direction.y};
        if (axis) axis = Point{-axis->x, -axis->y};
    }
    const bool reversed = deckAxisRunsSouth(options.inc);
    if (reversed) {
        str = withoutRoundingNoise(normalizedDegrees(str + 180.0));
        fit.direction = {-fit.direction.x, -fit.direction.y};
        if (axis) axis = Point{-axis->x, -axis->y};
    }

    const PlacedLine placed = placeOnAxis(points, fit, axis);
    const std::vector<Range> ranges = splitAtGaps(placed.distances, options.gapFactor);

    std::int32_t segmentNumber = 0;
    for (const Range range : ranges) {
        ++segmentNumber;
        const std::size_t count = range.last - range.first;
        const std::string segmentLabel = ranges.size() > 1 ? label + " segment " + std::to_string(segmentNumber) : label;
        if (count < shortestSegment) {
            result.warnings.push_back(segmentLabel + ": " + std::to_string(count) + " readings, fewer than the " +
                                      std::to_string(shortestSegment) + " a dyke window needs; skipped");
            ++result.skippedSegments;
            continue;
        }

        std::vector<double> positions(placed.distances.begin() + static_cast<std::ptrdiff_t>(range.first),
                                      placed.distances.begin() + static_cast<std::ptrdiff_t>(range.last));
        std::vector<double> values;
        std::vector<std::string> texts;
        values.reserve(count);
        texts.reserve(count);
        std::vector<solutions::AlongLineSample> clearance;
        std::vector<solutions::AlongLineSample> elevation;
        for (std::size_t i = range.first; i < range.last; ++i) {
            const Reading& reading = line.readings[placed.order[i]];
            values.push_back(reading.field);
            texts.push_back(reading.fieldText);
            const double distance = placed.distances[i];
            if (reading.clearance && (clearance.empty() || distance > clearance.back().distance)) {
                clearance.push_back({distance, *reading.clearance});
            }
            if (reading.elevation && (elevation.empty() || distance > elevation.back().distance)) {
                elevation.push_back({distance, *reading.elevation});
            }
        }

        const double medianStep = medianSpacing(positions, {0, positions.size()});
        if (!(medianStep > 0.0)) {
            result.warnings.push_back(segmentLabel + ": readings without spacing; skipped");
            ++result.skippedSegments;
            continue;
        }
        const std::string segmentBase = fileNamePart(line.id) + "-" + std::to_string(segmentNumber);
        bool written = false;
        for (const InputKind input : options.inputs) {
            // Several inputs: each has decks and a record of its own, the input in their names.
            const bool several = options.inputs.size() > 1;
            const std::string inputName(solutions::inputKindName(input));
            InputSegment source{positions, values, texts, medianStep, str, several ? segmentBase + "." + inputName : segmentBase,
                                several ? segmentLabel + " " + inputName : segmentLabel, line.firstSourceLine};
            std::optional<SegmentDecks> segment = inputSegmentDecks(input, source, options, result.warnings);
            if (!segment) continue;
            LineRecord& record = segment->record;
            record.line = line.id;
            record.segment = segmentNumber;
            record.crs = frame.crs;
            if (several) record.inputs = options.inputs;
            record.originX = placed.origin.x;
            record.originY = placed.origin.y;
            record.lineDirectionX = placed.lineDirection.x;
            record.lineDirectionY = placed.lineDirection.y;
            record.axisDirectionX = placed.axisDirection.x;
            record.axisDirectionY = placed.axisDirection.y;
            record.azimuth = gridAzimuth(placed.axisDirection);
            record.str = str;
            record.dropped = segmentNumber == 1 ? line.dropped : 0;
            record.maxOffset = placed.maxOffset;
            record.clearance = clearance;
            record.sensorElevation = elevation;
            if (reversed) record.reversed = placed.distances.back();
            result.segments.push_back(std::move(*segment));
            written = true;
        }
        if (!written) {
            ++result.skippedSegments;
            continue;
        }
        result.kept += static_cast<std::int64_t>(count);
    }
    return result;
}

namespace {

DataFormat guessFormat(const std::string& path, std::string_view text) {
    // Where the last dot belongs to a folder, the "extension" holds a slash and matches nothing,
    // so the content decides.
    const std::size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "csv" || extension == "tsv") return DataFormat::csv;
    if (extension == "xyz") return DataFormat::xyz;
    // Otherwise by the first line that is not blank.
    std::size_t at = text.find_first_not_of(" \t\r\n");
    // Blank text goes to the CSV reader, which raises the error for it.
    if (at == std::string_view::npos) return DataFormat::csv;
    const std::string_view head = text.substr(at, 5);
    if (head.front() == '/') return DataFormat::xyz;
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The blank after the word matters: a CSV header "line,x,y" also starts with "line" but is not
    // an XYZ line header.
    if (lower.rfind("line ", 0) == 0 || lower.rfind("tie ", 0) == 0) return DataFormat::xyz;
    return DataFormat::csv;
}

std::string located(const std::string& file, std::int64_t line, const std::string& message) {
    std::string out(prefix);
    out.append(file);
    if (line > 0) out.append(":").append(std::to_string(line));
    return out.append(": ").append(message).append("\n");
}

// Stages one segment's decks and line record, to be committed as one: all of them, or none
// replaced. A file that already holds exactly its new bytes is left alone, time stamp and all, so
// that reports made from it still count as done.
files::StagedFiles stageSegment(const std::string& folder, const SegmentDecks& segment) {
    std::vector<std::pair<std::string, const std::string*>> outputs;
    outputs.emplace_back(segment.record.edgeDeck, &segment.edgeDeck);
    if (!segment.dykeDeck.empty()) outputs.emplace_back(segment.record.dykeDeck, &segment.dykeDeck);
    const std::string recordText = solutions::writeLineRecord(segment.record);
    outputs.emplace_back(segment.baseName + std::string(solutions::lineRecordSuffix), &recordText);
    files::StagedFiles staged;
    for (const auto& [name, text] : outputs) {
        if (holdsExactly(joinPath(folder, name), *text)) continue;
        staged.push_back(std::make_unique<files::StagedFile>(joinPath(folder, name)));
        staged.back()->write(*text);
    }
    return staged;
}

// Distances, windows and depths are taken in the CRS's metres: a CRS that stretches them (Web
// Mercator away from the equator) gives depths off by as much, which the user should hear of.
void warnOfGridScale(const Projection& projection, Point centre, Messages& messages) {
    double scale = 1.0;
    try {
        scale = projection.gridScale(centre);
    } catch (const ProjectionError&) {
        return;
    }
    if (!(std::fabs(scale - 1.0) > maxGridStretch)) return;
    messages.err(std::string(prefix) + "the CRS " + projection.crs() + " stretches distances by a factor of " +
                 formatNumber(scale, 3) + " at the survey's centre: positions, windows and depths come out in its units\n");
}

// What the reading found that the user should hear of, on standard error.
void reportReading(const LineData& data, const DecksOptions& options, Messages& messages) {
    for (const ReadingWarning& warning : data.warnings) messages.err(located(options.data, warning.sourceLine, warning.message));
    const std::int64_t unshown = data.fieldOutliers - static_cast<std::int64_t>(data.warnings.size());
    if (unshown > 0) {
        messages.err(located(options.data, 0, std::to_string(unshown) + " more field value" + (unshown == 1 ? "" : "s") +
                                                  " beyond " + numberText(largestFieldValue) + " nT in size"));
    }
    if (!options.crs) {
        if (const std::string note = unusedLonLatNote(data); !note.empty()) messages.err(located(options.data, 0, note));
    }
    if (const std::string note = unusedHeightsNote(data); !note.empty()) messages.err(located(options.data, 0, note));
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names of the decks a segment may have: one for both programs, or one for each.
std::vector<std::string> deckNames(const std::string& baseName) {
    return {baseName + ".dek", baseName + ".edgefit.dek", baseName + ".dyke.dek"};
}

// Removes files of the folder, and then in one listing of it the staged copies a killed command
// left of them: a listing per file would take time of the square of a large survey's files.
class FolderRemovals {
public:
    explicit FolderRemovals(const std::string& folder) : folder_(folder) {}
    void remove(const std::string& name) {
        ::unlink(joinPath(folder_, name).c_str());
        removed_.insert(name);
    }
    void removeStagedCopies() {
        if (removed_.empty()) return;
        removeStaleFiles(folder_, [&](const std::string& entry) { return removed_.count(stagedCopyTarget(entry)) != 0; });
    }

private:
    const std::string& folder_;
    std::set<std::string> removed_;
};

// Removes a segment that this run did not write, by the names magsurvey gives its files: the
// line record first, so that what is left of it is never taken for a segment, then its decks,
// reports, outcomes, the files of a run killed on it, and its section picture.
void removeSegment(const std::string& folder, const SegmentFiles& segment, const std::set<std::string>& keptSections,
                   FolderRemovals& removals) {
    std::vector<std::string> names = {segment.baseName + std::string(solutions::lineRecordSuffix)};
    for (const std::string& deck : deckNames(segment.baseName)) names.push_back(deck);
    for (const Program program : surveyPrograms) {
        const std::string report = reportName(segment.baseName, program);
        names.push_back(report);
        names.push_back(outcomeName(segment.baseName, program));
        for (const char* temporary : {".part", ".out", ".err"}) names.push_back("." + report + temporary);
    }
    for (const std::string& name : names) removals.remove(name);
    // A record renamed by hand may name a line and segment that a written one has too.
    const std::string section = pictures::sectionPath(*segment.record);
    if (keptSections.count(section) == 0) ::unlink(joinPath(folder, section).c_str());
}

// Brings the folder to the segments just written: the segments of an earlier run that this one
// did not write are removed with their files, and so are the decks of a written segment that
// its record no longer names (one deck for both programs, then one for each). A record that
// cannot be read is left, with a warning: it may not be ours.
void removeUnwrittenSegments(const std::string& folder, const std::vector<const SegmentDecks*>& written, Messages& messages) {
    std::map<std::string, const SegmentDecks*> current;
    std::set<std::string> sections;
    for (const SegmentDecks* segment : written) {
        current.emplace(segment->baseName, segment);
        sections.insert(pictures::sectionPath(segment->record));
    }
    std::vector<SegmentFiles> listed;
    try {
        listed = listSegments(folder);
    } catch (const FileError&) {
        return;
    }
    std::vector<std::string> removed;
    FolderRemovals removals(folder);
    for (const SegmentFiles& segment : listed) {
        const auto found = current.find(segment.baseName);
        if (found != current.end()) {
            const LineRecord& record = found->second->record;
            for (const std::string& deck : deckNames(segment.baseName)) {
                if (deck != record.edgeDeck && deck != record.dykeDeck) removals.remove(deck);
            }
            continue;
        }
        if (!segment.record) {
            messages.err(std::string(prefix) + segment.recordPath + ": not written now and cannot be read (" +
                         segment.recordProblem + "); left in place\n");
            continue;
        }
        removeSegment(folder, segment, sections, removals);
        removed.push_back(segment.baseName);
    }
    removals.removeStagedCopies();
    if (removed.empty()) return;
    std::string named;
    for (std::size_t i = 0; i < removed.size() && i < 3; ++i) named.append(i == 0 ? "" : ", ").append(removed[i]);
    if (removed.size() > 3) named.append(", ...");
    messages.err(std::string(prefix) + folder + ": removed " + std::to_string(removed.size()) + " segment" +
                 (removed.size() == 1 ? "" : "s") + " of an earlier run that this one did not write (" + named +
                 "), with their decks, reports and outcomes\n");
}

// What the window models cannot find from these decks, whichever way their positions run.
void warnOfUnservedCases(const DecksOptions& options, Messages& messages) {
    if (options.inc == 0.0) {
        messages.err(std::string(prefix) + "--inc 0: in a horizontal field edgefit and dyke find no source at all\n");
    }
    if (std::find(options.inputs.begin(), options.inputs.end(), InputKind::dx) != options.inputs.end()) {
        messages.err(std::string(prefix) + "--input dx: dyke reports a dyke's dip plus 90 degrees and keeps only dips "
                                           "below 180, so it misses dykes that are vertical or dip towards decreasing "
                                           "position; --input dz serves every dip\n");
    }
}

// The file's first bytes from the first that is not blank: what guessFormat looks at.
std::string startOfData(const DataFile& file) {
    constexpr std::size_t pieceSize = 1 << 16;
    std::string piece;
    for (std::uint64_t offset = 0;; offset += pieceSize) {
        file.read(offset, pieceSize, piece);
        const std::size_t at = piece.find_first_not_of(" \t\r\n");
        if (at != std::string::npos) {
            file.read(offset + at, 8, piece);
            return piece;
        }
        if (piece.size() < pieceSize) return {};
    }
}

// The folders of `path` that do not exist yet, deepest first: those makeFolder would make.
std::vector<std::string> missingFolders(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string at = path; !at.empty() && !isFolder(at);) {
        missing.push_back(at);
        const std::size_t slash = at.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        at.resize(slash);
    }
    return missing;
}

// Sums the lines' points in the order of the lines, in whatever order they come: the survey's
// centre comes out the same to the last bit however the lines are shared out over threads.
class PointSum {
public:
    void add(std::size_t line, std::vector<Point> points) {
        const std::lock_guard<std::mutex> guard(lock_);
        waiting_.emplace(line, std::move(points));
        for (auto next = waiting_.begin(); next != waiting_.end() && next->first == summed_; next = waiting_.erase(next)) {
            for (const Point& point : next->second) {
                x_ += point.x;
                y_ += point.y;
            }
            count_ += next->second.size();
            ++summed_;
        }
    }
    // The mean point of all lines; none without points.
    std::optional<Point> mean() const {
        if (count_ == 0) return std::nullopt;
        return Point{x_ / static_cast<double>(count_), y_ / static_cast<double>(count_)};
    }

private:
    std::mutex lock_;
    std::map<std::size_t, std::vector<Point>> waiting_; // lines done before one of an earlier line
    std::size_t summed_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
    std::size_t count_ = 0;
};

// A segment whose files are staged, to be committed once every line has become decks; it keeps
// of the segment only what is needed after (its names), not its deck texts.
struct StagedSegment {
    SegmentDecks names;
    files::StagedFiles files;
};

// What one line became: all that is kept of it until the end.
struct StagedLine {
    std::vector<std::string> warnings;
    std::int64_t kept = 0;
    std::int64_t dropped = 0;
    std::int64_t skippedSegments = 0;
    std::vector<StagedSegment> segments;
};

SegmentDecks withoutTexts(SegmentDecks segment) {
    std::string().swap(segment.edgeDeck);
    std::string().swap(segment.dykeDeck);
    std::vector<solutions::AlongLineSample>().swap(segment.record.clearance);
    std::vector<solutions::AlongLineSample>().swap(segment.record.sensorElevation);
    return segment;
}

// The first failure, by line, of one kind.
struct LineFailure {
    std::size_t line = 0;
    InputError error;
};

void keepFirst(std::optional<LineFailure>& first, std::size_t line, const InputError& error) {
    if (!first || line < first->line) first = LineFailure{line, error};
}

} // namespace

// The file is read through once to index its lines (every row is read and checked then, so that
// bad data stops decks before the folder is touched), then line by line on several threads,
// each line made into decks and its files staged in the folder as it comes; they are committed
// when every line has become decks, so that a line that cannot (or a file that cannot be
// written) leaves the folder as it was. Memory holds a few lines at a time, not the survey.
int runDecks(const DecksOptions& options, Messages& messages, std::shared_ptr<FolderLock>* keepLock) {
    const StopSignals signals(true);
    warnOfUnservedCases(options, messages);
    std::unique_ptr<DataFile> file;
    LineIndex index;
    std::unique_ptr<Projection> projection;
    std::string crs;
    try {
        file = std::make_unique<DataFile>(options.data);
        const DataFormat format = options.format ? *options.format : guessFormat(options.data, startOfData(*file));
        index = indexLines(*file, format, options.reader);
        if (index.lines.empty()) throw InputError(0, "no survey lines in the data");

        // Map coordinates in metres: longitude/latitude are projected, x/y taken as they are.
        if (index.summary.geographic) {
            if (options.crs) {
                crs = *options.crs;
            } else {
                const Extent& extent = index.extent;
                if (extent.west > extent.east) throw InputError(0, "no readings with coordinates in the data");
                crs = utmZoneCrs({0.5 * (extent.west + extent.east), 0.5 * (extent.south + extent.north)});
            }
        } else if (options.crs) {
            crs = *options.crs;
        }
        if (!crs.empty()) {
            projection = std::make_unique<Projection>(crs);
            crs = projection->crs();
        }
        reportReading(index.summary, options, messages);
    } catch (const FileError& error) {
        messages.err(located(error.path(), 0, error.what()));
        return 1;
    } catch (const InputError& error) {
        messages.err(located(options.data, error.line(), error.what()));
        return 1;
    } catch (const ProjectionError& error) {
        messages.err(std::string(prefix) + "--crs: " + error.what() + "\n");
        return 1;
    } catch (const Stopped& stop) {
        messages.err(std::string(prefix) + "decks " + stop.what() + "; nothing written\n");
        return 1;
    }

    const std::vector<std::string> madeFolders = missingFolders(options.outDir);
    std::shared_ptr<FolderLock> folderLock;
    try {
        makeFolder(options.outDir);
        folderLock = FolderLock::take(options.outDir);
    } catch (const FileError& error) {
        messages.err(located(error.path(), 0, error.what()));
        return 1;
    } catch (const FolderInUse& error) {
        messages.err(located(error.folder(), 0, error.what()));
        return 1;
    }
    // What a killed decks left: the staged copies of records and decks.
    if (folderLock->held()) {
        removeStaleFiles(options.outDir, [](const std::string& name) {
            const std::string target = stagedCopyTarget(name);
            return endsWith(target, solutions::lineRecordSuffix) || endsWith(target, ".dek");
        });
    }

    // Lines are independent: shared out over threads in their order, each line's outcome kept in
    // its own entry. Failures are reported as the first line that has one, so every line is
    // read and projected whatever fails.
    const std::size_t lineCount = index.lines.size();
    std::vector<StagedLine> staged(lineCount);
    std::mutex lock;
    std::optional<FileError> readFailure;
    std::optional<LineFailure> projectionFailure;
    std::optional<LineFailure> decksFailure;
    std::optional<std::string> stagingFailure;
    std::atomic<std::size_t> nextLine{0};
    PointSum pointSum;
    const unsigned threads = std::min(8u, driver::usableCpus());
    std::vector<std::unique_ptr<Projection>> ownProjections;
    std::vector<SurveyFrame> frames(threads, SurveyFrame{crs, projection.get()});
    try {
        // A PROJ object is used by one thread at a time: each thread gets a projection of its own.
        for (unsigned t = 1; t < threads && projection; ++t) {
            ownProjections.push_back(std::make_unique<Projection>(crs));
            frames[t].projection = ownProjections.back().get();
        }
    } catch (const ProjectionError& error) {
        messages.err(std::string(prefix) + "--crs: " + error.what() + "\n");
        return 1;
    }
    Progress lineProgress(messages, "lines", lineCount, options.quiet);
    const auto makeDecks = [&](unsigned t) {
        for (;;) {
            const std::size_t i = nextLine++;
            if (i >= lineCount || StopSignals::requested()) return;
            bool decksNeeded = true;
            bool stagingWanted = true;
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (readFailure || (projectionFailure && projectionFailure->line < i)) return;
                decksNeeded = !decksFailure || decksFailure->line > i;
                stagingWanted = !stagingFailure;
            }
            SurveyLine line;
            try {
                line = readIndexedLine(*file, index, i, options.reader);
            } catch (const FileError& error) {
                const std::lock_guard<std::mutex> guard(lock);
                if (!readFailure) readFailure = error;
                return;
            }
            std::vector<Point> points;
            points.reserve(line.readings.size());
            for (const Reading& reading : line.readings) points.push_back({reading.x, reading.y});
            if (index.summary.geographic) {
                try {
                    frames[t].projection->fromLonLat(points);
                } catch (const ProjectionError& error) {
                    const std::lock_guard<std::mutex> guard(lock);
                    keepFirst(projectionFailure, i, InputError(line.firstSourceLine, lineLabel(line) + ": " + error.what()));
                    continue;
                }
            }
            if (projection) pointSum.add(i, points);
            if (!decksNeeded) continue;
            LineDecks decks;
            try {
                decks = makeLineDecks(line, points, options, frames[t]);
            } catch (const InputError& error) {
                const std::lock_guard<std::mutex> guard(lock);
                keepFirst(decksFailure, i, error);
                continue;
            } catch (const ProjectionError& error) {
                const std::lock_guard<std::mutex> guard(lock);
                keepFirst(decksFailure, i, InputError(line.firstSourceLine, lineLabel(line) + ": " + error.what()));
                continue;
            }
            StagedLine& out = staged[i];
            out.warnings = std::move(decks.warnings);
            out.kept = decks.kept;
            out.dropped = decks.dropped;
            out.skippedSegments = decks.skippedSegments;
            for (SegmentDecks& segment : decks.segments) {
                StagedSegment entry;
                if (stagingWanted) {
                    try {
                        entry.files = stageSegment(options.outDir, segment);
                    } catch (const files::OutputError& error) {
                        const std::lock_guard<std::mutex> guard(lock);
                        if (!stagingFailure) stagingFailure = located(error.path(), 0, error.what());
                        stagingWanted = false;
                    }
                }
                entry.names = withoutTexts(std::move(segment));
                out.segments.push_back(std::move(entry));
            }
            const std::lock_guard<std::mutex> guard(lock);
            lineProgress.advance();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(makeDecks, t);
    for (std::thread& worker : workers) worker.join();
    lineProgress.finish();

    // Nothing is committed after a failure: the staged files go, and so do the lock and the
    // folders made for this run, which leaves the folder as it was.
    const auto abandon = [&]() {
        staged.clear();
        folderLock.reset();
        for (const std::string& folder : madeFolders) ::rmdir(folder.c_str());
        return 1;
    };
    if (!readFailure) {
        try {
            file->checkUnchanged();
        } catch (const FileError& error) {
            readFailure = error;
        }
    }
    if (readFailure) {
        messages.err(located(readFailure->path(), 0, readFailure->what()));
        return abandon();
    }
    if (StopSignals::requested()) {
        messages.err(std::string(prefix) + "decks " + Stopped().what() + "; nothing written\n");
        return abandon();
    }
    if (projectionFailure) {
        messages.err(located(options.data, projectionFailure->error.line(), projectionFailure->error.what()));
        return abandon();
    }
    if (projection) {
        if (const std::optional<Point> centre = pointSum.mean()) warnOfGridScale(*projection, *centre, messages);
    }
    if (decksFailure) {
        messages.err(located(options.data, decksFailure->error.line(), decksFailure->error.what()));
        return abandon();
    }

    // Two lines whose ids differ only in characters a file name cannot hold would share files.
    std::map<std::string, std::string> owners;
    for (std::size_t i = 0; i < lineCount; ++i) {
        const IndexedLine& line = index.lines[i];
        for (const StagedSegment& segment : staged[i].segments) {
            const auto [at, fresh] = owners.emplace(segment.names.baseName, line.id);
            if (!fresh && at->second != line.id) {
                messages.err(located(options.data, line.firstSourceLine,
                                     "lines \"" + at->second + "\" and \"" + line.id + "\" would share the files " +
                                         segment.names.baseName + ".*"));
                return abandon();
            }
        }
    }

    // A segment with decks of several inputs has a record for each: counted once.
    std::size_t segmentCount = 0, distinctSegments = 0;
    std::int64_t kept = 0, dropped = 0, skipped = 0;
    for (const StagedLine& line : staged) {
        for (const std::string& warning : line.warnings) messages.err(std::string(prefix) + warning + "\n");
        segmentCount += line.segments.size();
        std::set<std::int32_t> numbers;
        for (const StagedSegment& segment : line.segments) numbers.insert(segment.names.record.segment);
        distinctSegments += numbers.size();
        kept += line.kept;
        dropped += line.dropped;
        skipped += line.skippedSegments;
    }
    if (stagingFailure) {
        messages.err(*stagingFailure);
        return abandon();
    }
    if (keepLock) *keepLock = folderLock;

    // Every segment's files are staged (flushed to the disk): committing them is renames only.
    Progress progress(messages, "decks", segmentCount, options.quiet);
    std::vector<const SegmentDecks*> written;
    written.reserve(segmentCount);
    for (StagedLine& line : staged) {
        for (StagedSegment& segment : line.segments) {
            if (StopSignals::requested()) {
                messages.err(std::string(prefix) + options.outDir + ": decks stopped by " + StopSignals::signalName() +
                             " after " + std::to_string(written.size()) + " of " + std::to_string(segmentCount) +
                             " segments\n");
                return 1;
            }
            try {
                files::commitAll(segment.files);
            } catch (const files::OutputError& error) {
                messages.err(located(error.path(), 0, error.what()));
                return 1;
            }
            segment.files.clear();
            written.push_back(&segment.names);
            progress.advance();
        }
    }
    progress.finish();
    // Segments of an earlier cut (other lines, other gaps) would be run and collected with these.
    removeUnwrittenSegments(options.outDir, written, messages);
    const std::string inputs =
        options.inputs.size() > 1 ? " (decks of " + std::to_string(options.inputs.size()) + " inputs each)" : std::string();
    messages.out(std::to_string(lineCount) + " lines, " + std::to_string(distinctSegments) + " segments written" + inputs +
                 (skipped > 0 ? " (" + std::to_string(skipped) + " skipped)" : std::string()) + ", " + std::to_string(kept) +
                 " readings kept, " + std::to_string(dropped) + " dropped\n");
    for (const std::string& line : readingSummary(index.summary)) messages.out(line + "\n");
    return 0;
}

} // namespace survey
