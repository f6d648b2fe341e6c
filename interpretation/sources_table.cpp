/*
 * Takes a survey's decks and clusters through to tables of sources and features, as CSV text and
 * as GIS layers. findSegmentSources pairs decks with clusters by line and segment and searches
 * each pair; placeSources then puts the results on the map, numbers them across the survey and
 * links them into features. deckSources is the shorter path for one deck without map positions.
 * The CSV and layer writers share the same cell builders, whose cells match the column lists by
 * position alone.
 */
#include "interpretation/sources_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "solutions/solution_table.hpp"

namespace interpretation {

using solutions::Cluster;
using solutions::LineRecord;

namespace {

constexpr double degree = std::numbers::pi / 180.0;
constexpr int dipDecimals = 2;
constexpr int shareDecimals = 4;

// The decks and clusters of one line and segment.
struct SegmentWork {
    // Borrowed from the caller's span, which must outlive this work.
    std::vector<const SegmentDeck*> decks;
    std::vector<SourceCluster> clusters;
};

} // namespace

// A missing position or depth median becomes NaN and a missing spread 0, while dip, halfwidth and
// susceptibility may stay absent. The input is a separate argument because deckSources gives its
// deck's input to all its clusters instead of their own.
SourceCluster sourceClusterOf(const Cluster& c, solutions::InputKind input) {
    SourceCluster out;
    out.program = c.program;
    out.input = input;
    out.id = c.id;
    out.count = c.count;
    out.x0 = c.x0.median.value_or(std::nan(""));
    out.depth = c.depth.median.value_or(std::nan(""));
    out.depthMad = c.depth.mad.value_or(0.0);
    out.dip = c.dip.median;
    out.halfwidth = c.halfwidth.median;
    out.susc = c.susc.median;
    out.spans = c.spans;
    return out;
}

namespace {

// The bearing from true north of the line from a to b (longitude, latitude in degrees).
double bearing(std::pair<double, double> a, std::pair<double, double> b) {
    // The initial great-circle bearing on a sphere. Longitude comes first in each pair, and atan2
    // leaves the result between -180 and 180 degrees, which the caller folds into a strike.
    const double f1 = a.second * degree, f2 = b.second * degree, dl = (b.first - a.first) * degree;
    return std::atan2(std::sin(dl) * std::cos(f2), std::cos(f1) * std::sin(f2) - std::sin(f1) * std::cos(f2) * std::cos(dl)) /
           degree;
}

// An absent, NaN or infinite value becomes an empty cell, which number() later reads back as no
// value.
std::string rounded(const std::optional<double>& value, int decimals) {
    return value && std::isfinite(*value) ? solutions::roundedText(*value, decimals) : std::string();
}

// Six significant digits rather than fixed decimals, so that small strengths keep their digits:
// 0.000123456789 gives "0.000123457". A negative zero prints as "-0" and is written as plain "0".
std::string significant(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    const std::string text(buffer);
    return text == "-0" ? "0" : text;
}

// stod throws on text that does not start with a number, so tableLayer must be told of each column
// that holds words.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return std::stod(text);
}

void appendRecord(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        solutions::appendCsvField(out, cells[i]);
    }
    out += "\r\n";
}

// The cells of a source's row, by column.
std::vector<std::string> sourceCells(const SourceRow& r) {
    const Source& s = r.source;
    // Cells follow the order of sourceColumns, and sourcesLayer also picks x and y by their
    // places, 5 and 6. A segment of 0 leaves its cell empty.
    return {r.line,
            r.segment > 0 ? std::to_string(r.segment) : std::string(),
            std::to_string(r.id),
            std::string(sourceKindName(s.kind)),
            rounded(s.x0, solutions::metreDecimals),
            rounded(r.x, solutions::metreDecimals),
            rounded(r.y, solutions::metreDecimals),
            rounded(r.lon, solutions::degreeDecimals),
            rounded(r.lat, solutions::degreeDecimals),
            rounded(s.depth, solutions::metreDecimals),
            rounded(r.groundDepth, solutions::metreDecimals),
            rounded(s.dip, dipDecimals),
            rounded(s.width, solutions::metreDecimals),
            significant(s.susceptibility),
            rounded(s.depthSpread, solutions::metreDecimals),
            r.evidence,
            rounded(r.explained, shareDecimals),
            r.feature ? std::to_string(*r.feature) : std::string()};
}

const std::vector<std::string> sourceColumns = {"line",  "segment",        "source",       "kind",     "x0",       "x",
                                                "y",     "lon",            "lat",          "depth",    "ground_depth",
                                                "dip",   "width",          "susceptibility", "depth_spread",
                                                "evidence", "explained",   "feature"};

std::vector<std::string> featureCells(const FeatureRow& r) {
    const Feature& f = r.feature;
    // front() and back() are undefined on an empty path, so a default vertex stands in for both
    // ends.
    const solutions::GisVertex start = r.path.empty() ? solutions::GisVertex{} : r.path.front();
    const solutions::GisVertex end = r.path.empty() ? solutions::GisVertex{} : r.path.back();
    return {std::to_string(f.id),
            std::string(sourceKindName(f.kind)),
            std::to_string(f.lines),
            rounded(r.strike, dipDecimals),
            rounded(f.length, solutions::metreDecimals),
            rounded(f.depth, solutions::metreDecimals),
            rounded(f.depthMin, solutions::metreDecimals),
            rounded(f.depthMax, solutions::metreDecimals),
            rounded(start.x, solutions::metreDecimals),
            rounded(start.y, solutions::metreDecimals),
            rounded(end.x, solutions::metreDecimals),
            rounded(end.y, solutions::metreDecimals)};
}

const std::vector<std::string> featureColumns = {"feature", "kind",    "lines",     "strike",  "length",  "depth",
                                                 "depth_min", "depth_max", "x_start", "y_start", "x_end", "y_end"};

// A layer whose fields hold the cells of a table: the text columns as text, the rest as numbers.
solutions::GisLayer tableLayer(std::string name, const std::vector<std::string>& columns,
                               const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& texts,
                               const std::vector<std::string>& integers) {
    // Turns the rows into one field per column, so each row needs at least as many cells as there
    // are columns. A column named in neither list is real, and text wins if it is in both.
    solutions::GisLayer layer;
    layer.name = std::move(name);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool text = std::find(texts.begin(), texts.end(), columns[c]) != texts.end();
        const bool integer = std::find(integers.begin(), integers.end(), columns[c]) != integers.end();
        solutions::GisField field{columns[c], text ? solutions::GisFieldType::text
                                              : integer ? solutions::GisFieldType::integer
                                                        : solutions::GisFieldType::real,
                                  {}, {}, {}};
        // The three column names longer than ten characters get a short form of at most ten; the
        // others already fit.
        if (columns[c] == "ground_depth") field.shortName = "gnd_depth";
        if (columns[c] == "susceptibility") field.shortName = "suscept";
        if (columns[c] == "depth_spread") field.shortName = "dep_spread";
        for (const std::vector<std::string>& row : rows) {
            if (text) field.texts.push_back(row[c]);
            else field.numbers.push_back(number(row[c]));
        }
        layer.fields.push_back(std::move(field));
    }
    return layer;
}

// The decks and clusters of each line and segment, in the order the segments first come.
std::vector<SegmentWork> segmentWork(std::span<const SegmentDeck> decks, std::span<const Cluster> clusters) {
    // Holds indices rather than pointers, because `work` moves its elements as it grows.
    std::map<std::pair<std::string, std::int32_t>, std::size_t> indexOf;
    std::vector<SegmentWork> work;
    for (const SegmentDeck& deck : decks) {
        // emplace leaves an existing key alone, and work.size() is the index a new element is
        // about to get: decks of A/1, A/1 and B/0 get 0, 0 and 1.
        const auto [at, fresh] = indexOf.emplace(std::pair{deck.record.line, deck.record.segment}, work.size());
        if (fresh) work.emplace_back();
        work[at->second].decks.push_back(&deck);
    }
    for (const Cluster& c : clusters) {
        const auto at = indexOf.find({c.line, c.segment});
        // Clusters of a line and segment without a deck are left out.
        if (at != indexOf.end()) work[at->second].clusters.push_back(sourceClusterOf(c, c.input));
    }
    return work;
}

SegmentSources sourcesOf(const SegmentWork& work, const SourceSettings& settings) {
    SegmentSources out;
    // front() is sound because segmentWork adds an element only when it has a deck to put in it.
    // The first deck's record stands for the whole segment in placeSources.
    out.record = work.decks.front()->record;
    std::vector<SourceProfile> profiles;
    for (const SegmentDeck* deck : work.decks) profiles.push_back({deck->record.input, &deck->deck, deck->record.upward});
    if (!work.clusters.empty()) out.found = findSources(work.clusters, profiles, settings);
    if (out.found) {
        // The source's evidence holds indices into work.clusters, which is not passed on, so it is
        // turned into text here, in step with the sources.
        for (const Source& source : out.found->sources) out.evidence.push_back(evidenceText(work.clusters, source));
    }
    return out;
}

} // namespace

std::vector<SegmentSources> findSegmentSources(std::span<const SegmentDeck> decks, std::span<const Cluster> clusters,
                                               const SourceSettings& settings) {
    std::vector<SegmentSources> out;
    for (const SegmentWork& work : segmentWork(decks, clusters)) out.push_back(sourcesOf(work, settings));
    return out;
}

SurveySources placeSources(std::span<const SegmentSources> segments, const FeatureSettings& settings, const ToLonLat& toLonLat) {
    SurveySources survey;
    std::vector<PlacedSource> placed;
    std::vector<MapLine> lines;
    for (const SegmentSources& segment : segments) {
        const LineRecord& record = segment.record;
        // Added before the check for a result, so that linkFeatures also sees the lines on which
        // nothing was found.
        lines.push_back({record.line, 0, 0, 0, 0});
        const solutions::MapPoint start = record.mapPoint(record.firstDistance), end = record.mapPoint(record.lastDistance);
        lines.back().startX = start.x;
        lines.back().startY = start.y;
        lines.back().endX = end.x;
        lines.back().endY = end.y;
        if (!segment.found) continue;
        for (std::size_t k = 0; k < segment.found->sources.size(); ++k) {
            const Source& source = segment.found->sources[k];
            SourceRow row;
            row.line = record.line;
            row.segment = record.segment;
            // Numbers run from 1 across the whole survey, not per line, so a source's id is its
            // index in survey.sources plus one.
            row.id = static_cast<std::int64_t>(survey.sources.size()) + 1;
            row.source = source;
            row.explained = segment.found->explained;
            if (k < segment.evidence.size()) row.evidence = segment.evidence[k];
            // The map point and the heights along the line are the deck's; depths are the survey's.
            const double along = record.surveyPosition(source.x0);
            const solutions::MapPoint point = record.mapPoint(along);
            row.x = point.x;
            row.y = point.y;
            if (toLonLat) {
                // The conversion may be missing altogether or fail for one point; either way
                // longitude and latitude stay unset and the source is kept.
                if (const auto lonLat = toLonLat(point.x, point.y)) {
                    row.lon = lonLat->first;
                    row.lat = lonLat->second;
                }
            }
            // From below the sensor to below the ground: a depth of 130 with a clearance of 80
            // gives 50, and a negative result lies above the ground. Without a clearance at this
            // position it stays unset.
            if (const auto clearance = solutions::valueAt(record.clearance, along)) row.groundDepth = source.depth - *clearance;
            // Must grow in step with survey.sources, since the indices linkFeatures returns are
            // used on both.
            placed.push_back({record.line, source.kind, point.x, point.y, source.depth});
            survey.sources.push_back(std::move(row));
        }
    }
    for (Feature& feature : linkFeatures(placed, lines, settings)) {
        FeatureRow row;
        for (const std::size_t s : feature.sources) {
            survey.sources[s].feature = feature.id;
            row.path.push_back({placed[s].x, placed[s].y});
        }
        // The grid strike stands unless both ends of the piece below convert.
        row.strike = feature.strike;
        if (toLonLat && row.path.size() >= 2) {
            // The grid strike turned to true north: the bearing of a short piece of it at its middle.
            double cx = 0.0, cy = 0.0;
            for (const solutions::GisVertex& v : row.path) {
                cx += v.x / static_cast<double>(row.path.size());
                cy += v.y / static_cast<double>(row.path.size());
            }
            // The piece is centred on the mean of the path's vertices and is as long as the
            // feature, but at least 2 map units, so its ends stay apart even for a length of zero.
            const double half = std::fmax(1.0, 0.5 * feature.length);
            // Strike runs clockwise from grid north, hence sine for x and cosine for y: a strike
            // of 90 gives a step along x alone.
            const double dx = std::sin(feature.strike * degree) * half, dy = std::cos(feature.strike * degree) * half;
            const auto a = toLonLat(cx - dx, cy - dy);
            const auto b = toLonLat(cx + dx, cy + dy);
            // Adding 360 makes the bearing positive before fmod, and the remainder by 180 drops
            // the sense of direction: -30 becomes 330 and then 150.
            if (a && b) row.strike = std::fmod(bearing(*a, *b) + 360.0, 180.0);
        }
        // Moved last, because the strike, length and source indices are read from `feature` above.
        row.feature = std::move(feature);
        survey.features.push_back(std::move(row));
    }
    return survey;
}

// Every cluster is taken as belonging to this deck, and the profile is at height 0. There is no
// line record here, so the map position and ground depth are not filled in, and no features are
// linked.
SurveySources deckSources(const solutions::SurveyDeck& deck, solutions::InputKind input, std::span<const Cluster> clusters,
                          const SourceSettings& settings) {
    SurveySources out;
    std::vector<SourceCluster> taken;
    for (const Cluster& c : clusters) taken.push_back(sourceClusterOf(c, input));
    const SourceProfile profile{input, &deck, 0.0};
    const std::optional<LineSources> found = findSources(taken, std::span(&profile, 1), settings);
    if (!found) return out;
    for (const Source& source : found->sources) {
        SourceRow row;
        row.id = static_cast<std::int64_t>(out.sources.size()) + 1;
        row.source = source;
        row.explained = found->explained;
        row.evidence = evidenceText(taken, source);
        out.sources.push_back(std::move(row));
    }
    return out;
}

std::string sourcesCsvText(const SurveySources& survey) {
    std::string out;
    appendRecord(out, sourceColumns);
    for (const SourceRow& row : survey.sources) appendRecord(out, sourceCells(row));
    return out;
}

// The header record is written even when there are no features.
std::string featuresCsvText(const SurveySources& survey) {
    std::string out;
    appendRecord(out, featureColumns);
    for (const FeatureRow& row : survey.features) appendRecord(out, featureCells(row));
    return out;
}

solutions::GisLayer sourcesLayer(const SurveySources& survey) {
    std::vector<std::vector<std::string>> rows;
    for (const SourceRow& row : survey.sources) rows.push_back(sourceCells(row));
    solutions::GisLayer layer =
        tableLayer("sources", sourceColumns, rows, {"line", "kind", "evidence"}, {"segment", "source", "feature"});
    for (const std::vector<std::string>& row : rows) {
        // Parsed back from the rounded cells, so the layer's points agree with the x and y in the
        // table; an empty cell gives a point without that coordinate.
        layer.x.push_back(number(row[5]));
        layer.y.push_back(number(row[6]));
    }
    return layer;
}

solutions::GisLayer featuresLayer(const SurveySources& survey) {
    std::vector<std::vector<std::string>> rows;
    for (const FeatureRow& row : survey.features) rows.push_back(featureCells(row));
    solutions::GisLayer layer = tableLayer("features", featureColumns, rows, {"kind"}, {"feature", "lines"});
    layer.lineStrings = true;
    // The paths keep full precision, whereas the start and end columns are rounded. They are added
    // in the order of the rows, so path and attributes share an index.
    for (const FeatureRow& row : survey.features) layer.paths.push_back(row.path);
    return layer;
}

} // namespace interpretation
