#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpretation/features.hpp"
#include "interpretation/sources.hpp"
#include "solutions/gis_writer.hpp"
#include "solutions/line_record.hpp"
#include "solutions/solution_filter.hpp"
#include "solutions/survey_deck.hpp"

namespace interpretation {

// A deck of a segment in the survey's frame (solutions::deckInSurveyFrame) with its line record.
struct SegmentDeck {
    solutions::LineRecord record;
    solutions::SurveyDeck deck;
};

struct SurveySourceSettings {
    SourceSettings sources;
    FeatureSettings features;
};

// A source of the survey table.
struct SourceRow {
    std::string line;
    std::int32_t segment = 0;
    std::int64_t id = 0; // from 1, in the order of the segments, then of x0
    Source source;
    std::optional<double> x, y, lon, lat, groundDepth;
    std::string evidence;
    double explained = 0.0; // of the source's line (segment)
    std::optional<std::int64_t> feature;
};

// A feature with its place on the map.
struct FeatureRow {
    Feature feature;
    double strike = 0.0; // degrees from true north (grid north without a CRS), 0 to 180
    std::vector<solutions::GisVertex> path; // its sources' points, line by line
};

struct SurveySources {
    std::vector<SourceRow> sources;
    std::vector<FeatureRow> features;
};

// Longitude and latitude (degrees) of a map point; none when the survey has no CRS.
using ToLonLat = std::function<std::optional<std::pair<double, double>>(double x, double y)>;

// A cluster of the table as the sources take it, with the input its decks held.
SourceCluster sourceClusterOf(const solutions::Cluster& cluster, solutions::InputKind input);

// The sources of a lone deck's clusters (findSources), with no place on the map and no features:
// the depths are below the deck's profile.
SurveySources deckSources(const solutions::SurveyDeck& deck, solutions::InputKind input,
                          std::span<const solutions::Cluster> clusters, const SourceSettings& settings);

// The sources of one segment (line and segment) before they are placed on the map.
struct SegmentSources {
    solutions::LineRecord record;      // of its first deck: places its sources on the map
    std::optional<LineSources> found;  // none without clusters or a profile
    std::vector<std::string> evidence; // of each source (evidenceText)
};

// The sources of each segment that `decks` hold (the decks of its inputs together), in the order
// the segments first come, each from the clusters of its line and segment (findSources). A
// cluster's input is that of its segment's record.
std::vector<SegmentSources> findSegmentSources(std::span<const SegmentDeck> decks, std::span<const solutions::Cluster> clusters,
                                               const SourceSettings& settings);

// The sources of the segments, numbered in their order, placed on the map by their line records,
// and the features they line up in (linkFeatures).
SurveySources placeSources(std::span<const SegmentSources> segments, const FeatureSettings& settings, const ToLonLat& toLonLat);

// The source table: line, segment, source, kind, x0, x, y, lon, lat, depth, ground_depth, dip,
// width, susceptibility, depth_spread, evidence, explained, feature. A header row, CR LF record
// ends; lengths to the millimetre, degrees of dip to 0.01, lon and lat to 1e-9, the
// susceptibility to 6 significant digits, explained to 4 decimals; an unknown value is empty.
std::string sourcesCsvText(const SurveySources& survey);

// The feature table: feature, kind, lines, strike, length, depth, depth_min, depth_max, x_start,
// y_start, x_end, y_end, as the source table writes such values.
std::string featuresCsvText(const SurveySources& survey);

// The sources as a layer of points, and the features as a layer of line strings, with the
// columns and values of their tables.
solutions::GisLayer sourcesLayer(const SurveySources& survey);
solutions::GisLayer featuresLayer(const SurveySources& survey);

} // namespace interpretation
