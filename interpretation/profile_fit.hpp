#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "forward/anomaly.hpp"
#include "forward/body.hpp"
#include "solutions/line_record.hpp"
#include "solutions/survey_deck.hpp"

namespace interpretation {

// The forward model of a deck's profile: its stations, the component its values are and the
// Earth's field its inc and str stand for.
class ProfileModel {
public:
    // `height`: the profile above the level the bodies' depths are measured from (the height a
    // survey's field was continued upward by; 0 when the depths are below the profile itself).
    // `every`: every how many points of the deck are taken (1: all).
    ProfileModel(const solutions::SurveyDeck& deck, solutions::InputKind input, double height = 0.0,
                 std::size_t every = 1);

    // The anomaly of `bodies` at the stations; none where the forward model cannot take them (a
    // body not below the profile, a depth of 0) or a value is not finite.
    std::optional<std::vector<double>> anomaly(std::vector<forward::Body> bodies) const;

    // The deck's values at the stations taken.
    const std::vector<double>& values() const { return values_; }
    const std::vector<double>& positions() const { return positions_; }

private:
    std::vector<forward::Station> stations_;
    std::vector<double> positions_;
    std::vector<double> values_;
    forward::Component component_;
    forward::EarthField field_;
    forward::ProfileGeometry geometry_;
};

// Least squares of a target (a profile's values) on columns added one by one, by the normal
// equations of the columns scaled to unit length, so that they stay well conditioned. Each
// column's products with those before it are computed once, so that many fits of subsets of
// the columns, and trial columns added and taken off again, cost little.
class ColumnFit {
public:
    explicit ColumnFit(std::vector<double> target);

    // Adds a column of target's length; its index, or none when it is not usable (a value not
    // finite, or all zero).
    std::optional<std::size_t> add(std::vector<double> column);
    // Takes the column added last off again.
    void removeLast();
    std::size_t size() const { return columns_.size(); }

    // The sum of squares the columns `subset` leave; none when their fit has no solution.
    std::optional<double> residual(std::span<const std::size_t> subset) const;
    // The coefficients of the columns `subset`, each in its column's own units.
    std::optional<std::vector<double>> coefficients(std::span<const std::size_t> subset) const;
    // The fitted values of the columns `subset`.
    std::optional<std::vector<double>> fitted(std::span<const std::size_t> subset) const;

    const std::vector<double>& target() const { return target_; }

private:
    std::optional<std::vector<double>> scaledCoefficients(std::span<const std::size_t> subset) const;

    std::vector<double> target_;
    double targetSquares_ = 0.0;
    std::vector<std::vector<double>> columns_; // scaled to unit length
    std::vector<double> scales_;               // the factor each column was scaled by
    std::vector<std::vector<double>> products_; // products_[a][b] for b <= a
    std::vector<double> right_;                 // column . target
};

// The columns of a smooth regional along a profile: the Legendre polynomials of degrees 0 to
// `degree` of the position scaled to -1 at the first point and 1 at the last (a level alone where
// the positions span nothing).
std::vector<std::vector<double>> regionalColumns(std::span<const double> positions, int degree);

// The sum of squared differences of two profiles of one length.
double squaredDifference(std::span<const double> a, std::span<const double> b);

} // namespace interpretation
