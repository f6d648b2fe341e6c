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

// Least squares of the columns onto `target`; the columns are scaled to unit length first so that
// the normal equations stay well conditioned. Returns the fitted values.
std::optional<std::vector<double>> leastSquares(const std::vector<std::vector<double>>& columns,
                                                const std::vector<double>& target) {
    const std::size_t n = columns.size();
    std::vector<double> scale(n, 1.0);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (const double v : columns[j]) sum += v * v;
        if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
        scale[j] = 1.0 / std::sqrt(sum);
    }
    std::vector<std::vector<double>> normal(n, std::vector<double>(n, 0.0));
    std::vector<double> right(n, 0.0);
    for (std::size_t i = 0; i < target.size(); ++i) {
        for (std::size_t a = 0; a < n; ++a) {
            const double ca = columns[a][i] * scale[a];
            right[a] += ca * target[i];
            for (std::size_t b = a; b < n; ++b) normal[a][b] += ca * columns[b][i] * scale[b];
        }
    }
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < a; ++b) normal[a][b] = normal[b][a];
    }
    if (!solve(normal, right)) return std::nullopt;
    std::vector<double> fitted(target.size(), 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < target.size(); ++i) fitted[i] += right[j] * scale[j] * columns[j][i];
    }
    return fitted;
}

double residual(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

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

    std::vector<std::vector<double>> trend = {std::vector<double>(stations.size(), 1.0), deck.positions};
    std::vector<std::vector<double>> columns = trend;
    ClusterResponse response;
    for (const ClusterBody* c : chosen) {
        try {
            const forward::ForwardModel model(windowModelBodies(c->medians, effectiveInclination, input, unitSusceptibility),
                                              field, geometry);
            std::vector<double> values = model.along(stations, component);
            bool usable = true;
            for (const double v : values) usable = usable && std::isfinite(v);
            if (!usable) continue; // a station inside a body: the cluster lies above the profile
            columns.push_back(std::move(values));
            ++response.bodies;
        } catch (const forward::GeometryError&) {
            continue; // a median the forward model cannot take, such as a depth of 0
        }
    }
    response.clusters = clusters.size();
    if (response.bodies == 0) return std::nullopt;
    const std::optional<std::vector<double>> regional = leastSquares(trend, deck.fieldValues);
    const std::optional<std::vector<double>> fitted = leastSquares(columns, deck.fieldValues);
    if (!regional || !fitted) return std::nullopt;
    const double about = residual(deck.fieldValues, *regional);
    response.explained = about > 0.0 ? std::fmax(0.0, 1.0 - residual(deck.fieldValues, *fitted) / about) : 0.0;
    response.values = *fitted;
    return response;
}

} // namespace interpretation
