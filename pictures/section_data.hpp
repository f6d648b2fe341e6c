#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pictures/section_picture.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"
#include "solutions/solution_filter.hpp"
#include "solutions/solution_table.hpp"
#include "solutions/survey_deck.hpp"

namespace pictures {

using namespace ::solutions;

// A report with the name it was given under.
struct NamedReport {
    std::string name;
    Report report;
};

// What is known of the line beyond its deck, from the survey's line record.
struct LineFacts {
    std::string name;
    std::optional<double> azimuth;        // bearing of increasing position, degrees clockwise from north
    std::optional<double> stationSpacing; // metres between readings of the deck
    std::vector<WindowSpan> windows;      // the window each span covers, when listed
    InputKind input = InputKind::field;   // what the deck's values are
};

// The facts a line record holds about its deck.
LineFacts lineFactsOf(const LineRecord& record);

struct SectionLabels {
    // The sources are set on their own, by the callers that read them.
    SectionLabels() = default;
    SectionLabels(std::string deck, std::string unit, std::optional<LineFacts> facts, PictureOptions pictureOptions,
                  std::vector<forward::Body> bodies, double height)
        : deckName(std::move(deck)), positionUnit(std::move(unit)), line(std::move(facts)), options(pictureOptions),
          trueBodies(std::move(bodies)), sensorHeight(height) {}

    std::string deckName;
    std::string positionUnit;
    std::optional<LineFacts> line;
    PictureOptions options;
    std::vector<forward::Body> trueBodies; // bodies of a model file, drawn as outlines
    double sensorHeight = 0.0;             // above the ground, in position units
    std::vector<interpretation::Source> sources; // the line's, drawn as bodies with their response
    // Of the deck's profile above the level the depths of the clusters and sources are measured
    // from: a survey's upward continuation, which the profile drawn has and the depths do not.
    double profileHeight = 0.0;
};

// Profile points a window of each program takes in, less one, per unit of span: a window of
// span s reaches over this many times s station intervals.
inline constexpr int edgeWindowIntervals = 5;
inline constexpr int dykeWindowIntervals = 9;

// The station spacing of positions that are evenly spaced (to 0.1 %), or none.
std::optional<double> evenSpacing(const std::vector<double>& positions);

// What the solution filter made of the reports' solutions: rows of the solution table, matched
// to the reports' solution lines by program and report line, and the clusters to draw.
struct SectionFilter {
    std::span<const Solution> rows;
    std::span<const Cluster> clusters;
};

// What the picture shows, from the deck and the reports that were checked against it (or, in a
// survey, against the decks of their programs, which share this deck's profile), and the
// filter's verdict on their solutions when one was applied.
SectionData describeSection(const SurveyDeck& deck, const std::vector<NamedReport>& reports,
                            const SectionLabels& labels, const SectionFilter* filter = nullptr);

} // namespace pictures
