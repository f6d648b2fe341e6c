#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpretation/sources.hpp"

namespace interpretation {

// A source where the map has it.
struct PlacedSource {
    std::string line;
    SourceKind kind = SourceKind::sheet;
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
};

// A survey line (or a segment of it) on the map, from its first to its last point.
struct MapLine {
    std::string line;
    double startX = 0.0, startY = 0.0, endX = 0.0, endY = 0.0;
};

// How sources on neighbouring lines are linked.
struct FeatureSettings {
    double reach = 100.0;       // metres between a source and where the feature reaches its line...
    double reachPercent = 50.0; // ...plus this percentage of their mean depth
    double bend = 30.0;         // degrees a feature may turn from its course at a line
    std::size_t minLines = 3;   // lines a feature must cross
    std::size_t gap = 1;        // lines in a row a feature may miss before it ends
};

// Sources of one kind that line up across neighbouring lines.
struct Feature {
    std::int64_t id = 0; // from 1
    SourceKind kind = SourceKind::sheet;
    std::vector<std::size_t> sources; // in the order of the lines
    std::size_t lines = 0;
    double strike = 0.0;  // degrees from grid north, 0 to 180, of the line that fits its sources best
    double length = 0.0;  // from its first source to its last
    double depth = 0.0;   // median of its sources'
    double depthMin = 0.0, depthMax = 0.0;
};

// Links the sources into features. The lines are taken in order across the survey, from south
// to north (west to east across lines that run north-south), by the offset of their middles
// across their mean direction; lines more than 45 degrees off that direction, such as tie lines,
// are left out. Line by line, each feature of a kind reaches the
// next line where its course (the line that fits its last four sources best; straight across
// from its one source) meets it, and takes the nearest source of its kind within the reach there,
// unless that turns it by more than the bend; a source two features reach joins the nearer, and a
// source no feature takes starts one. A feature that misses more than `gap` lines in a row ends.
// Those that cross fewer than minLines lines are dropped. Numbered in the order they start (by
// line, then along it).
std::vector<Feature> linkFeatures(std::span<const PlacedSource> sources, std::span<const MapLine> lines,
                                  const FeatureSettings& settings = {});

} // namespace interpretation
