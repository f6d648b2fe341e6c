#include "interpretation/cluster_response.hpp"

#include <algorithm>
#include <cmath>

#include "forward/anomaly.hpp"

namespace interpretation {

namespace {

using solutions::InputKind;

constexpr std::size_t mostBodies = 100;

// The strength each cluster's bodies are computed with; the fit scales it.
constexpr double unitSusceptibility = 0.01;

// Solves the symmetric system m x = r in place by Gaussian elimination with partial pivoting;
// false when it is singular.
bool solve(std::vector<std::vector<double>>& m, std::vector<double>& r) {
    const std::size_t n = r.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(m[i][k]) > std::fabs(m[pivot][k])) pivot = i;
        }
        if (!(std::fabs(m[pivot][k]) > 1e-12)) return false;
        std::swap(m[k], m[pivot]);
        std::swap(r[k], r[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = m[i][k] / m[k][k];
            for (std::size_t j = k; j < n; ++j) m[i][j] -= f * m[k][j];
            r[i] -= f * r[k];
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        for (std::size_t j = k + 1; j < n; ++j) r[k] -= m[k][j] * r[j];
        r[k] /= m[k][k];
    }
    return true;
}

double residual(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// Least squares of columns onto a target, for any subset of the columns: the columns are scaled
// to unit length, so that the normal equations stay well conditioned, and their products with
// each other and with the target are formed once.
class ColumnFit {
public:
    // False when a column is zero or not finite: it cannot take part.
    static bool usable(const std::vector<double>& column) {
        double sum = 0.0;
        for (const double v : column) sum += v * v;
        return sum > 0.0 && std::isfinite(sum);
    }

    // Every column must be usable.
    ColumnFit(std::vector<std::vector<double>> columns, const std::vector<double>& target)
        : columns_(std::move(columns)), products_(columns_.size(), std::vector<double>(columns_.size(), 0.0)),
          right_(columns_.size(), 0.0) {
        for (std::vector<double>& column : columns_) {
            double sum = 0.0;
            for (const double v : column) sum += v * v;
            const double scale = 1.0 / std::sqrt(sum);
            for (double& v : column) v *= scale;
        }
        for (const double v : target) targetSquares_ += v * v;
        for (std::size_t a = 0; a < columns_.size(); ++a) {
            for (std::size_t i = 0; i < target.size(); ++i) right_[a] += columns_[a][i] * target[i];
            for (std::size_t b = a; b < columns_.size(); ++b) {
                double sum = 0.0;
                for (std::size_t i = 0; i < target.size(); ++i) sum += columns_[a][i] * columns_[b][i];
                products_[a][b] = products_[b][a] = sum;
            }
        }
    }

    // The fitted values of the columns `subset`; none when their fit has no solution.
    std::optional<std::vector<double>> fitted(const std::vector<std::size_t>& subset) const {
        const std::optional<std::vector<double>> x = coefficients(subset);
        if (!x) return std::nullopt;
        std::vector<double> values(columns_.front().size(), 0.0);
        for (std::size_t j = 0; j < subset.size(); ++j) {
            for (std::size_t i = 0; i < values.size(); ++i) values[i] += (*x)[j] * columns_[subset[j]][i];
        }
        return values;
    }

    // The sum of squares the columns `subset` leave, from the normal equations: to compare fits.
    std::optional<double> residual(const std::vector<std::size_t>& subset) const {
        const std::optional<std::vector<double>> x = coefficients(subset);
        if (!x) return std::nullopt;
        double explained = 0.0;
        for (std::size_t j = 0; j < subset.size(); ++j) explained += (*x)[j] * right_[subset[j]];
        return targetSquares_ - explained;
    }

private:
    std::optional<std::vector<double>> coefficients(const std::vector<std::size_t>& subset) const {
        std::vector<std::vector<double>> normal(subset.size(), std::vector<double>(subset.size()));
        std::vector<double> right(subset.size());
        for (std::size_t a = 0; a < subset.size(); ++a) {
            right[a] = right_[subset[a]];
            for (std::size_t b = 0; b < subset.size(); ++b) normal[a][b] = products_[subset[a]][subset[b]];
        }
        if (!solve(normal, right)) return std::nullopt;
        return right;
    }

    std::vector<std::vector<double>> columns_;
    std::vector<std::vector<double>> products_;
    std::vector<double> right_;
    double targetSquares_ = 0.0;
};

} // namespace

std::optional<ClusterResponse> clusterResponse(const solutions::SurveyDeck& deck,
                                               const std::vector<ClusterBody>& clusters, double effectiveInclination,
                                               InputKind input) {
    if (clusters.empty() || deck.positions.size() < 3) return std::nullopt;
    std::vector<forward::Station> stations;
    stations.reserve(deck.positions.size());
    for (const double p : deck.positions) stations.push_back({p, 0.0, 0.0});
    const forward::Component component = input == InputKind::dz   ? forward::Component::dz
                                         : input == InputKind::dx ? forward::Component::dx
                                                                  : forward::Component::field;
    // The deck's str is the profile's angle from magnetic north: a profile of that azimuth with
    // no declination gives the same effective inclination.
    const forward::EarthField field{deck.totf, deck.inc, 0.0};
    const forward::ProfileGeometry geometry{deck.str, std::nullopt};

    // The fit's cost grows with the square of the bodies: a line with very many clusters is
    // explained by its largest ones.
    std::vector<const ClusterBody*> chosen;
    for (const ClusterBody& c : clusters) chosen.push_back(&c);
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ClusterBody* a, const ClusterBody* b) { return a->count > b->count; });
    if (chosen.size() > mostBodies) chosen.resize(mostBodies);

    // Each cluster's columns, one for each dip its bodies may take, after the two of the regional.
    std::vector<std::vector<double>> columns = {std::vector<double>(stations.size(), 1.0), deck.positions};
    if (!ColumnFit::usable(columns[0]) || !ColumnFit::usable(columns[1])) return std::nullopt;
    struct Choices {
        std::size_t cluster;               // in `clusters`
        std::vector<std::size_t> columns;  // in `columns`
        std::vector<double> dips;          // of those columns
    };
    std::vector<Choices> fitted;
    for (const ClusterBody* c : chosen) {
        Choices choices{static_cast<std::size_t>(c - clusters.data()), {}, {}};
        for (const double dip : windowModelDips(c->medians, effectiveInclination, input)) {
            try {
                const forward::ForwardModel model(windowModelBodies(c->medians, input, dip, unitSusceptibility), field,
                                                  geometry);
                std::vector<double> values = model.along(stations, component);
                // Not usable with a station inside a body: the cluster lies above the profile.
                if (!ColumnFit::usable(values)) continue;
                choices.columns.push_back(columns.size());
                choices.dips.push_back(dip);
                columns.push_back(std::move(values));
            } catch (const forward::GeometryError&) {
                continue; // a median the forward model cannot take, such as a depth of 0
            }
        }
        if (!choices.columns.empty()) fitted.push_back(std::move(choices));
    }
    ClusterResponse response;
    response.clusters = clusters.size();
    response.bodies = fitted.size();
    if (fitted.empty()) return std::nullopt;
    const ColumnFit fit(std::move(columns), deck.fieldValues);

    // Where a dip is undecided, each cluster in turn takes the dip that leaves the smaller
    // residual with the others' choices, until no choice changes (a few rounds at most).
    std::vector<std::size_t> pick(fitted.size(), 0);
    const auto subset = [&] {
        std::vector<std::size_t> s = {0, 1};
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

    const std::optional<std::vector<double>> regional = fit.fitted({0, 1});
    const std::optional<std::vector<double>> values = fit.fitted(subset());
    if (!regional || !values) return std::nullopt;
    const double about = residual(deck.fieldValues, *regional);
    response.explained = about > 0.0 ? std::fmax(0.0, 1.0 - residual(deck.fieldValues, *values) / about) : 0.0;
    response.values = *values;
    response.dips.assign(clusters.size(), std::nullopt);
    for (std::size_t k = 0; k < fitted.size(); ++k) response.dips[fitted[k].cluster] = fitted[k].dips[pick[k]];
    return response;
}

} // namespace interpretation
