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
                                               InputKind input, double height) {
    if (clusters.empty() || deck.positions.size() < 3) return std::nullopt;
    const ProfileModel profile(deck, input, height);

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
    // Each cluster's columns, one for each dip its bodies may take.
    struct Choices {
        std::size_t cluster;               // in `clusters`
        std::vector<std::size_t> columns;  // in `fit`
        std::vector<double> dips;          // of those columns
    };
    std::vector<Choices> fitted;
    for (const ClusterBody* c : chosen) {
        Choices choices{static_cast<std::size_t>(c - clusters.data()), {}, {}};
        for (const double dip : windowModelDips(c->medians, effectiveInclination, input)) {
            // A cluster the forward model cannot take (above the profile, a depth of 0) is left out.
            std::optional<std::vector<double>> values =
                profile.anomaly(windowModelBodies(c->medians, input, dip, unitSusceptibility));
            if (!values) continue;
            if (const std::optional<std::size_t> added = fit.add(std::move(*values))) {
                choices.columns.push_back(*added);
                choices.dips.push_back(dip);
            }
        }
        if (!choices.columns.empty()) fitted.push_back(std::move(choices));
    }
    ClusterResponse response;
    response.clusters = clusters.size();
    response.bodies = fitted.size();
    if (fitted.empty()) return std::nullopt;

    // Where a dip is undecided, each cluster in turn takes the dip that leaves the smaller
    // residual with the others' choices, until no choice changes (a few rounds at most).
    std::vector<std::size_t> pick(fitted.size(), 0);
    const auto subset = [&] {
        std::vector<std::size_t> s = trend;
        for (std::size_t k = 0; k < fitted.size(); ++k) s.push_back(fitted[k].columns[pick[k]]);
        return s;
    };
    for (int round = 0; round < 4; ++round) {
        bool changed = false;
        for (std::size_t k = 0; k < fitted.size(); ++k) {
            if (fitted[k].columns.size() < 2) continue;
            const std::size_t kept = pick[k];
            std::optional<double> best;
            std::size_t bestPick = kept;
            for (std::size_t j = 0; j < fitted[k].columns.size(); ++j) {
                pick[k] = j;
                const std::optional<double> r = fit.residual(subset());
                if (r && (!best || *r < *best)) {
                    best = r;
                    bestPick = j;
                }
            }
            pick[k] = bestPick;
            changed = changed || bestPick != kept;
        }
        if (!changed) break;
    }

    const std::optional<std::vector<double>> regional = fit.fitted(trend);
    const std::optional<std::vector<double>> values = fit.fitted(subset());
    if (!regional || !values) return std::nullopt;
    const double about = squaredDifference(deck.fieldValues, *regional);
    response.explained = about > 0.0 ? std::fmax(0.0, 1.0 - squaredDifference(deck.fieldValues, *values) / about) : 0.0;
    response.values = *values;
    response.dips.assign(clusters.size(), std::nullopt);
    for (std::size_t k = 0; k < fitted.size(); ++k) response.dips[fitted[k].cluster] = fitted[k].dips[pick[k]];
    return response;
}

} // namespace interpretation
