#include "interpretation/cluster_response.hpp"

#include <algorithm>
#include <cmath>

#include "interpretation/profile_fit.hpp"

namespace interpretation {

namespace {

using solutions::InputKind;

constexpr std::size_t mostBodies = 100;

// The strength each cluster's bodies are computed with; the fit scales it.
constexpr double unitSusceptibility = 0.01;

} // namespace

std::optional<ClusterResponse> clusterResponse(const solutions::SurveyDeck& deck,
                                               const std::vector<ClusterBody>& clusters, double effectiveInclination,
                                               InputKind input) {
    if (clusters.empty() || deck.positions.size() < 3) return std::nullopt;
    const ProfileModel profile(deck, input);

    // The fit's cost grows with the square of the bodies: a line with very many clusters is
    // explained by its largest ones.
    std::vector<const ClusterBody*> chosen;
    for (const ClusterBody& c : clusters) chosen.push_back(&c);
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ClusterBody* a, const ClusterBody* b) { return a->count > b->count; });
    if (chosen.size() > mostBodies) chosen.resize(mostBodies);

    ColumnFit fit(profile.values());
    std::vector<std::size_t> trend;
    for (std::vector<double> column : {std::vector<double>(profile.values().size(), 1.0), profile.positions()}) {
        const std::optional<std::size_t> added = fit.add(std::move(column));
        if (!added) return std::nullopt;
        trend.push_back(*added);
    }
    std::vector<std::size_t> columns = trend;
    ClusterResponse response;
    for (const ClusterBody* c : chosen) {
        // A cluster the forward model cannot take (above the profile, a depth of 0) is left out.
        std::optional<std::vector<double>> values =
            profile.anomaly(windowModelBodies(c->medians, effectiveInclination, input, unitSusceptibility));
        if (!values) continue;
        if (const std::optional<std::size_t> added = fit.add(std::move(*values))) {
            columns.push_back(*added);
            ++response.bodies;
        }
    }
    response.clusters = clusters.size();
    if (response.bodies == 0) return std::nullopt;
    const std::optional<std::vector<double>> regional = fit.fitted(trend);
    const std::optional<std::vector<double>> fitted = fit.fitted(columns);
    if (!regional || !fitted) return std::nullopt;
    const double about = squaredDifference(deck.fieldValues, *regional);
    response.explained = about > 0.0 ? std::fmax(0.0, 1.0 - squaredDifference(deck.fieldValues, *fitted) / about) : 0.0;
    response.values = *fitted;
    return response;
}

} // namespace interpretation
