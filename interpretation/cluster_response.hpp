#pragma once

#include <optional>
#include <vector>

#include "interpretation/solution_body.hpp"
#include "solutions/survey_deck.hpp"

namespace interpretation {

// A cluster of solutions as the response takes it: its medians and how many solutions it holds.
struct ClusterBody {
    SourceEstimate medians;
    std::size_t count = 0;
};

// The anomaly that a line's clusters account for, along the deck's profile.
struct ClusterResponse {
    std::vector<double> values;  // at the deck's positions
    double explained = 0.0;      // share of the profile's variance about its linear trend, 0 to 1
    std::size_t bodies = 0;      // clusters in the response
    std::size_t clusters = 0;    // clusters of the line
    std::vector<std::optional<double>> dips; // the dip each cluster's bodies took; none when left out
};

// Each cluster becomes the bodies its program's window model is exact for (windowModelBodies) at
// its median position, depth, half-width and dip, and their anomaly is computed by the forward
// model with the profile `height` above the level the clusters' depths are measured from (a
// survey's upward continuation; 0 when they are below the profile itself). The bodies' strengths
// and a linear regional are then fitted to the profile by least squares, so that the response
// shows what the clusters' places and shapes can explain, whatever the programs' susceptibility
// values.
// A cluster whose median dip leaves two dips (windowModelDips) takes the one that fits better with
// the others. Of very many clusters the 100 largest are taken. None without clusters or profile
// points, or when the fit has no solution.
std::optional<ClusterResponse> clusterResponse(const solutions::SurveyDeck& deck,
                                               const std::vector<ClusterBody>& clusters, double effectiveInclination,
                                               solutions::InputKind input, double height);

} // namespace interpretation
