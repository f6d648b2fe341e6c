#include "interpretation/profile_fit.hpp"

#include <cmath>
#include <utility>

#include "forward/anomaly.hpp"

namespace interpretation {

using solutions::InputKind;

ProfileModel::ProfileModel(const solutions::SurveyDeck& deck, InputKind input, double height, std::size_t every)
    : component_(input == InputKind::dz   ? forward::Component::dz
                 : input == InputKind::dx ? forward::Component::dx
                                          : forward::Component::field),
      // The deck's str is the profile's angle from magnetic north: a profile of that azimuth with
      // no declination gives the same effective inclination.
      field_{deck.totf, deck.inc, 0.0}, geometry_{deck.str, std::nullopt} {
    const std::size_t step = every == 0 ? 1 : every;
    for (std::size_t i = 0; i < deck.positions.size() && i < deck.fieldValues.size(); i += step) {
        stations_.push_back({deck.positions[i], 0.0, height});
        positions_.push_back(deck.positions[i]);
        values_.push_back(deck.fieldValues[i]);
    }
}

std::optional<std::vector<double>> ProfileModel::anomaly(std::vector<forward::Body> bodies) const {
    try {
        const forward::ForwardModel model(std::move(bodies), field_, geometry_);
        std::vector<double> values = model.along(stations_, component_);
        for (const double v : values) {
            if (!std::isfinite(v)) return std::nullopt; // a station inside a body: it lies above the profile
        }
        return values;
    } catch (const forward::GeometryError&) {
        return std::nullopt; // a body the forward model cannot take, such as a depth of 0
    }
}

namespace {

// Solves m x = r in place by Gaussian elimination with partial pivoting; false when it is singular.
bool solve(std::span<double*> m, std::vector<double>& r) {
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

// The dot products of `column` with each of `others`, `Block` at a time in one pass over the points:
// each sum still adds its terms in the order of the points, so that it is exactly the sum taken
// alone, but the sums no longer wait on each other.
template <std::size_t Block>
void dotsOfBlock(std::span<const double> column, const double* const* others, double* out) {
    double sums[Block] = {};
    for (std::size_t i = 0; i < column.size(); ++i) {
        const double v = column[i];
        for (std::size_t b = 0; b < Block; ++b) sums[b] += v * others[b][i];
    }
    for (std::size_t b = 0; b < Block; ++b) out[b] = sums[b];
}

void dots(std::span<const double> column, std::span<const double* const> others, double* out) {
    std::size_t b = 0;
    for (; b + 8 <= others.size(); b += 8) dotsOfBlock<8>(column, others.data() + b, out + b);
    switch (others.size() - b) {
    case 7: dotsOfBlock<7>(column, others.data() + b, out + b); break;
    case 6: dotsOfBlock<6>(column, others.data() + b, out + b); break;
    case 5: dotsOfBlock<5>(column, others.data() + b, out + b); break;
    case 4: dotsOfBlock<4>(column, others.data() + b, out + b); break;
    case 3: dotsOfBlock<3>(column, others.data() + b, out + b); break;
    case 2: dotsOfBlock<2>(column, others.data() + b, out + b); break;
    case 1: dotsOfBlock<1>(column, others.data() + b, out + b); break;
    default: break;
    }
}

// values[i] += x[j] column j [i] for the columns in order, `Block` of them in one pass: each value
// takes its terms in the same order as column by column.
template <std::size_t Block>
void addBlock(std::span<double> values, const double* x, const double* const* columns) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        double v = values[i];
        for (std::size_t j = 0; j < Block; ++j) v += x[j] * columns[j][i];
        values[i] = v;
    }
}

} // namespace

ColumnFit::ColumnFit(std::vector<double> target) : target_(std::move(target)) {
    for (const double v : target_) targetSquares_ += v * v;
}

std::optional<std::size_t> ColumnFit::add(std::vector<double> column) {
    if (column.size() != target_.size()) return std::nullopt;
    double sum = 0.0;
    for (const double v : column) sum += v * v;
    if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
    const double scale = 1.0 / std::sqrt(sum);
    for (double& v : column) v *= scale;
    // The products with the columns before it and with the target, in one pass.
    std::vector<const double*> others;
    others.reserve(columns_.size() + 1);
    for (const std::vector<double>& c : columns_) others.push_back(c.data());
    others.push_back(target_.data());
    std::vector<double> products(columns_.size() + 1, 0.0);
    dots(column, others, products.data());
    const double right = products.back();
    products.back() = 1.0;
    columns_.push_back(std::move(column));
    scales_.push_back(scale);
    products_.push_back(std::move(products));
    right_.push_back(right);
    return columns_.size() - 1;
}

void ColumnFit::removeLast() {
    if (columns_.empty()) return;
    columns_.pop_back();
    scales_.pop_back();
    products_.pop_back();
    right_.pop_back();
}

std::optional<std::vector<double>> ColumnFit::scaledCoefficients(std::span<const std::size_t> subset) const {
    const std::size_t n = subset.size();
    // The rows of the normal matrix in one block; solve swaps their pointers.
    std::vector<double> entries(n * n, 0.0);
    std::vector<double*> normal(n);
    for (std::size_t a = 0; a < n; ++a) normal[a] = entries.data() + a * n;
    std::vector<double> right(n, 0.0);
    for (std::size_t a = 0; a < n; ++a) {
        if (subset[a] >= columns_.size()) return std::nullopt;
        right[a] = right_[subset[a]];
        for (std::size_t b = 0; b < n; ++b) {
            const std::size_t i = subset[a], j = subset[b];
            normal[a][b] = i >= j ? products_[i][j] : products_[j][i];
        }
    }
    if (!solve(normal, right)) return std::nullopt;
    return right;
}

std::optional<double> ColumnFit::residual(std::span<const std::size_t> subset) const {
    const std::optional<std::vector<double>> x = scaledCoefficients(subset);
    if (!x) return std::nullopt;
    double explained = 0.0;
    for (std::size_t j = 0; j < subset.size(); ++j) explained += (*x)[j] * right_[subset[j]];
    return std::fmax(0.0, targetSquares_ - explained);
}

std::optional<std::vector<double>> ColumnFit::coefficients(std::span<const std::size_t> subset) const {
    std::optional<std::vector<double>> x = scaledCoefficients(subset);
    if (!x) return std::nullopt;
    for (std::size_t j = 0; j < subset.size(); ++j) (*x)[j] *= scales_[subset[j]];
    return x;
}

std::optional<std::vector<double>> ColumnFit::fitted(std::span<const std::size_t> subset) const {
    const std::optional<std::vector<double>> x = scaledCoefficients(subset);
    if (!x) return std::nullopt;
    std::vector<double> values(target_.size(), 0.0);
    std::vector<const double*> columns;
    columns.reserve(subset.size());
    for (const std::size_t j : subset) columns.push_back(columns_[j].data());
    std::size_t j = 0;
    for (; j + 4 <= subset.size(); j += 4) addBlock<4>(values, x->data() + j, columns.data() + j);
    switch (subset.size() - j) {
    case 3: addBlock<3>(values, x->data() + j, columns.data() + j); break;
    case 2: addBlock<2>(values, x->data() + j, columns.data() + j); break;
    case 1: addBlock<1>(values, x->data() + j, columns.data() + j); break;
    default: break;
    }
    return values;
}

std::vector<std::vector<double>> regionalColumns(std::span<const double> positions, int degree) {
    std::vector<std::vector<double>> columns{std::vector<double>(positions.size(), 1.0)};
    if (positions.empty()) return columns;
    const double first = positions.front();
    const double span = positions.back() - first;
    if (!(span > 0.0)) return columns;
    std::vector<double> u(positions.size());
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = 2.0 * (positions[i] - first) / span - 1.0;
    columns.push_back(u);
    // (d + 1) P[d+1] = (2d + 1) u P[d] - d P[d-1]
    for (int d = 1; d < degree; ++d) {
        const std::vector<double>& p = columns[static_cast<std::size_t>(d)];
        const std::vector<double>& q = columns[static_cast<std::size_t>(d - 1)];
        std::vector<double> next(u.size());
        for (std::size_t i = 0; i < u.size(); ++i) next[i] = ((2.0 * d + 1.0) * u[i] * p[i] - d * q[i]) / (d + 1.0);
        columns.push_back(std::move(next));
    }
    if (degree < 1) columns.resize(1);
    return columns;
}

double squaredDifference(std::span<const double> a, std::span<const double> b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

} // namespace interpretation
