#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forward/body.hpp"
#include "solutions/filter_settings.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace interpretation {

// The kinds of two-dimensional body a line's anomalies are read as.
enum class SourceKind { sheet, contact, dyke };
std::string_view sourceKindName(SourceKind kind); // "sheet", "contact", "dyke"

// The kind of body a program's window model is exact for on an input: edgefit's a thin sheet on
// the field and a contact on either derivative, dyke's a thick dyke on either derivative. None
// for dyke on the field, whose model there is a pair of opposite sheets, no body of one piece.
std::optional<SourceKind> exactKind(solutions::Program program, solutions::InputKind input);

// A cluster of one line (segment) as the sources take it: its program, the input its decks
// held and its medians, in the survey's frame (depth below the sensor as flown).
struct SourceCluster {
    solutions::Program program = solutions::Program::edge;
    solutions::InputKind input = solutions::InputKind::field;
    std::int64_t id = 0;
    std::size_t count = 0;
    double x0 = 0.0;
    double depth = 0.0;
    double depthMad = 0.0;
    std::optional<double> dip;       // as the table gives it
    std::optional<double> halfwidth; // dyke clusters only
    std::optional<double> susc;
    std::vector<std::int32_t> spans;
};

// One input's profile of the line, in the survey's frame.
struct SourceProfile {
    solutions::InputKind input = solutions::InputKind::field;
    const solutions::SurveyDeck* deck = nullptr;
    double height = 0.0; // of the profile above the sensor as flown: the upward continuation's
};

// How the clusters of a line become sources.
struct SourceSettings {
    // Clusters lie on one anomaly when their positions are within this of each other (a
    // percentage is of the shallower depth); each next cluster along the line is measured from
    // the one before it.
    solutions::Reach reach{100.0, true};
    double widthFactor = 2.0;  // a dyke's width is tried from 1/f to f times its cluster's
};

// A body that explains one anomaly of a line.
struct Source {
    SourceKind kind = SourceKind::sheet;
    double x0 = 0.0;
    double depth = 0.0;             // below the sensor as flown
    double dip = 90.0;              // degrees from the direction of increasing x0, downward
    std::optional<double> width;    // a dyke's, horizontally
    double susceptibility = 0.0;    // SI; for a sheet the susceptibility times its thickness in metres
    double depthSpread = 0.0;       // of the clusters that agree with it, from its depth
    std::vector<std::size_t> evidence; // those clusters (and the one it was built from), as indices of the line's clusters
    std::vector<std::size_t> group;    // every cluster of its anomaly
};

// What a line's sources explain.
struct LineSources {
    std::vector<Source> sources;  // by x0
    double explained = 0.0;       // share of the profile's variance about its regional, 0 to 1
    solutions::InputKind fitted = solutions::InputKind::field; // the profile fitted
};

// The sources of one line (segment). The clusters are grouped into anomalies along the line
// (settings.reach). Each anomaly may be read as each kind some of its clusters are exact for
// (exactKind), a body built from such a cluster's position, depth and dip (bodyDip) and, for a
// dyke, its width; or left without a body. The profile (the vertical derivative where there is
// one, else the field, else the horizontal derivative) is fitted with the bodies of every anomaly
// and a smooth regional (a polynomial along the line), the bodies' strengths by least squares, and
// each anomaly takes the reading of the least Bayesian information criterion
// n ln(RSS / n) + k ln n (k: the regional's parameters and, per body, its position, depth, dip,
// strength and a dyke's width; RSS no less than a share of the profile's variance that counts as
// exact), the anomalies in turn until no reading changes; a body that the others make needless
// once fitted again without it is dropped. A body's dip is scanned every 15 degrees (a reported
// dip may stand for the body's or its mirror image), then its position, depth, dip and a dyke's
// width are refined by nonlinear least squares on the profile, near its cluster's. None without a
// profile of three points or more.
std::optional<LineSources> findSources(std::span<const SourceCluster> clusters, std::span<const SourceProfile> profiles,
                                       const SourceSettings& settings = {});

// A source as the forward model's body of its fitted strength: a sheet one unit thick, a contact
// with its magnetised side towards larger positions (a negative susceptibility stands for the
// other side's), a dyke of its width; all without bottom.
forward::Body sourceBody(const Source& source);

// What a line's sources account for on a deck's profile.
struct SourcesResponse {
    std::vector<double> values; // at every point of the deck: the sources' anomaly and a regional
    double explained = 0.0;     // share of the profile's variance about its regional, 0 to 1
};

// The sources' anomaly at the deck's points of `input`, `height` above the level their depths are
// measured from, with a regional of the rest fitted by least squares as findSources fits one (its
// degree from the deepest source); none without sources, or where the forward model cannot take
// them.
std::optional<SourcesResponse> sourcesResponse(const solutions::SurveyDeck& deck, solutions::InputKind input,
                                               double height, std::span<const Source> sources);

// "edge field spans 5 9 17 (110 solutions); dyke dz spans 9 (15 solutions)": the evidence of a
// source, cluster by cluster.
std::string evidenceText(std::span<const SourceCluster> clusters, const Source& source);

} // namespace interpretation
