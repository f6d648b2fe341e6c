#include "solver/lu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver/tests/scripted_operator.hpp"

namespace {

using solver::lufact;
using solver::lusolve;
using solver::testing::ScriptedOperator;

using Rows = std::vector<std::vector<double>>;

// A column-major matrix with a leading dimension, addressed from 1.
struct Matrix {
    // n is the order of the system and np the distance in storage between neighbouring elements of
    // a row, so np must be at least n.
    std::int32_t n;
    std::int32_t np;
    std::vector<double> storage;

    // All np * np elements start as `outside`, then the order-n block is written over them. With n
    // = 3 and np = 5, 16 of the 25 elements keep that value and can show a stray read or write.
    Matrix(const Rows& rows, std::int32_t leading, double outside = 0.0)
        : n(static_cast<std::int32_t>(rows.size())), np(leading),
          storage(static_cast<std::size_t>(leading) * static_cast<std::size_t>(leading), outside) {
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j) at(i, j) = rows[i - 1][j - 1];
    }
    explicit Matrix(const Rows& rows) : Matrix(rows, static_cast<std::int32_t>(rows.size())) {}

    // With np = 5, element (2, 3) is storage[1 + 2 * 5], that is storage[11].
    double& at(std::int32_t i, std::int32_t j) { return storage[(i - 1) + (j - 1) * static_cast<std::size_t>(np)]; }
    double at(std::int32_t i, std::int32_t j) const {
        return storage[(i - 1) + (j - 1) * static_cast<std::size_t>(np)];
    }
    // Gives back only the order-n block, so matrices with different leading dimensions can be
    // compared.
    Rows rows() const {
        Rows out(n, std::vector<double>(n));
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j) out[i - 1][j - 1] = at(i, j);
        return out;
    }
};

struct Factorisation {
    Matrix lu;
    std::vector<std::int32_t> piv;
    double parity = 0.0;
    bool ok = false;
    std::string consoleOutput;
    std::vector<std::string> commands;
};

Factorisation factorise(Matrix m, const std::string& reply = {}) {
    Factorisation f{std::move(m), {}, 0.0, false, {}, {}};
    f.piv.assign(f.lu.n, -7);
    ScriptedOperator console(reply);
    f.ok = lufact(f.lu.storage.data(), f.lu.n, f.lu.np, f.piv.data(), f.parity, console);
    f.consoleOutput = console.output();
    f.commands = console.commands();
    return f;
}

// ---------------------------------------------------------------- lufact

struct FactorCase {
    const char* name;
    Rows input;
    // Both factors share one matrix: the upper one on and above the diagonal, the multipliers
    // below it, with the lower factor's diagonal of ones left out.
    Rows factors;
    // Entry k is the row exchanged with row k at step k, not a final permutation: {2, 2} means one
    // exchange at step 1 and none at step 2.
    std::vector<std::int32_t> piv;
    // Starts at 1 and changes sign with each real exchange.
    double parity;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes.
void PrintTo(const FactorCase& c, std::ostream* os) { *os << c.name; }

class LufactExact : public ::testing::TestWithParam<FactorCase> {};

TEST_P(LufactExact, GivesTheseFactorsPivotsAndParity) {
    const FactorCase& c = GetParam();
    const Factorisation f = factorise(Matrix(c.input));
    ASSERT_TRUE(f.ok);
    // These comparisons take -0.0 and 0.0 as equal, so the sign of a zero is not checked.
    EXPECT_EQ(f.lu.rows(), c.factors);
    EXPECT_EQ(f.piv, c.piv);
    EXPECT_EQ(f.parity, c.parity);
    EXPECT_EQ(f.consoleOutput, "");
}

// The gap between 1 and the next double, so 1 + eps is exact and taking 1 away leaves exactly eps.
constexpr double eps = std::numeric_limits<double>::epsilon();

// In ScaledMagnitudeChoosesPivot row 1 offers 1 / 1000 = 0.001 and row 2 offers 0.5 / 0.5 = 1, so
// the rows are exchanged. The multiplier is then 1 * (1 / 0.5) = 2 and the last element 1000 - 2 *
// 0.25 = 999.5. The lambda turns case names into test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, LufactExact,
    ::testing::Values(
        FactorCase{"Identity",
                   {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                   {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                   {1, 2, 3},
                   1.0},
        FactorCase{"OrderOne", {{-2.5}}, {{-2.5}}, {1}, 1.0},
        // Both rows scale to 1 in column 1: the later row wins.
        FactorCase{"TieGoesToLaterRow", {{1, 0}, {1, 1}}, {{1, 1}, {1, -1}}, {2, 2}, -1.0},
        // Every candidate of column 1 is zero: row n is the pivot, and the zero is substituted.
        FactorCase{"AllZeroCandidateColumn", {{0, 1}, {0, 1}}, {{1.0e-20, 1}, {0, 1}}, {2, 2}, -1.0},
        // A singular matrix without a zero row: the last pivot cancels to zero and is substituted.
        FactorCase{"ZeroLastPivot", {{1, 2}, {2, 4}}, {{2, 4}, {0.5, 1.0e-20}}, {2, 2}, -1.0},
        // Scaling decides: row 1's 1 is small beside its 1000, so row 2 is the pivot.
        FactorCase{"ScaledMagnitudeChoosesPivot", {{1, 1000}, {0.5, 0.25}}, {{0.5, 0.25}, {2, 999.5}}, {2, 2}, -1.0},
        // The multiplier is 3 times the reciprocal of 10, which is not 3 / 10.
        FactorCase{"MultipliesByReciprocal", {{10, 0}, {3, 10}}, {{10, 0}, {0.30000000000000004, 10}}, {1, 2}, 1.0},
        // Only an exact zero is substituted, however small the pivot.
        FactorCase{"TinyPivotOfOrderOne", {{1.0e-30}}, {{1.0e-30}}, {1}, 1.0},
        FactorCase{"TinyLeadingPivot", {{1.0e-30, 0}, {0, 1}}, {{1.0e-30, 0}, {0, 1}}, {1, 2}, 1.0},
        FactorCase{"TinyPivotFromCancellation", {{1, 1}, {1, 1 + eps}}, {{1, 1}, {1, eps}}, {1, 2}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lufact, AllZeroRowShowsThePauseAndLeavesTheMatrixUnchanged) {
    const Rows input{{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    // The reply has more than one character, so the pause runs it as a command, without its line
    // end.
    Factorisation f = factorise(Matrix(input), "echo hi\n");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.consoleOutput, "singular matrix.\r\n");
    EXPECT_EQ(f.commands, std::vector<std::string>{"echo hi"});
    EXPECT_EQ(f.lu.rows(), input);
    // The row of zeros is found before any pivot is stored, so every entry keeps its mark.
    EXPECT_EQ(f.piv, std::vector<std::int32_t>(3, -7));
}

TEST(Lufact, RefusesOrdersItCannotHoldWithoutTouchingAnything) {
    for (const auto& [n, np] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {101, 101}, {3, 2}}) {
        std::vector<double> a(static_cast<std::size_t>(np) * static_cast<std::size_t>(np), 1.0);
        std::vector<std::int32_t> piv(static_cast<std::size_t>(np), -7);
        double parity = 0.0;
        ScriptedOperator console;
        EXPECT_FALSE(lufact(a.data(), n, np, piv.data(), parity, console)) << n << ", " << np;
        EXPECT_EQ(a, std::vector<double>(a.size(), 1.0));
        EXPECT_EQ(piv, std::vector<std::int32_t>(piv.size(), -7));
        EXPECT_EQ(console.output(), "");
    }
}

// Elements outside rows and columns 1..n are neither read (NaN would spread) nor written.
TEST(LuWithLeadingDimension, TouchesOnlyTheOrderNBlock) {
    const Rows input{{2, -1, 0.5}, {4, 3, -2}, {-1, 8, 1}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The tightly packed run is the reference: padding must change none of its results.
    const Factorisation dense = factorise(Matrix(input));
    const Factorisation padded = factorise(Matrix(input, 5, nan));
    ASSERT_TRUE(padded.ok);
    EXPECT_EQ(padded.lu.rows(), dense.lu.rows());
    EXPECT_EQ(padded.piv, dense.piv);
    EXPECT_EQ(padded.parity, dense.parity);

    std::vector<double> b{1, 2, 3, nan, nan};
    lusolve(padded.lu.storage.data(), 3, 5, padded.piv.data(), b.data());
    std::vector<double> expected{1, 2, 3};
    lusolve(dense.lu.storage.data(), 3, 3, dense.piv.data(), expected.data());
    // Only the first three entries are compared, as a NaN is not equal even to itself.
    EXPECT_EQ(std::vector<double>(b.begin(), b.begin() + 3), expected);

    for (std::int32_t j = 1; j <= 5; ++j) {
        for (std::int32_t i = 1; i <= 5; ++i) {
            if (i > 3 || j > 3) {
                EXPECT_TRUE(std::isnan(padded.lu.at(i, j))) << i << "," << j;
            }
        }
    }
    EXPECT_TRUE(std::isnan(b[3]) && std::isnan(b[4]));
}

// ---------------------------------------------------------------- lusolve

struct SolveCase {
    const char* name;
    // Written by hand in the layout lufact leaves, so they can hold infinities and NaNs that mark
    // elements which must not be used.
    Rows factors;
    std::vector<std::int32_t> piv;
    std::vector<double> b;
    std::vector<double> x;
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class LusolveExact : public ::testing::TestWithParam<SolveCase> {};

TEST_P(LusolveExact, GivesThisSolution) {
    const SolveCase& c = GetParam();
    const Matrix lu(c.factors);
    std::vector<double> b = c.b;
    lusolve(lu.storage.data(), lu.n, lu.np, c.piv.data(), b.data());
    EXPECT_EQ(b, c.x);
}

// Zero times an infinity or a NaN is NaN, so a product that should have been left out shows in the
// solution.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// In SumsStartAtFirstNonZero the sum of row 3 starts at column 2: 0 - 2 * 5 = -10. The back pass
// then gives -10 / 4 = -2.5, 5 / 1 = 5 and 0 / 2 = 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LusolveExact,
    ::testing::Values(
        // No products at all: 0 times the infinite multipliers would give NaN.
        SolveCase{"ZeroRightHandSide", {{2, 1, 3}, {inf, -4, 1}, {-inf, qnan, 5}}, {3, 3, 3}, {0, 0, 0}, {0, 0, 0}},
        SolveCase{"Identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3}, {3, -1, 0.5}, {3, -1, 0.5}},
        // Factors of rows (1, 0), (1, 1): the forward pass gives (2, -1).
        // 3 / 10, where 3 times the reciprocal of 10 would give 0.30000000000000004.
        SolveCase{"BackPassDivides", {{10}}, {1}, {3}, {0.3}},
        SolveCase{"TieExample", {{1, 1}, {1, -1}}, {2, 2}, {1, 2}, {1, 1}},
        // Leading zeros of the interchanged right-hand side: the multipliers of column 1
        // (infinite, NaN) take no part. b = (5, 0, 0) interchanges to (0, 5, 0).
        SolveCase{"SumsStartAtFirstNonZero",
                  {{2, 0, 0}, {inf, 1, 0}, {qnan, 2, 4}},
                  {3, 3, 3},
                  {5, 0, 0},
                  {0, 5, -2.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// One factorisation serves three solves, so lusolve must leave factors and pivots unchanged. For
// (0, 3) the exchange gives (3, 0), the forward pass (3, -3), and the back pass -3 / -1 = 3, then
// 3 - 3 = 0.
TEST(Lusolve, FactorsServeSeveralRightHandSides) {
    Factorisation f = factorise(Matrix({{1, 0}, {1, 1}}));
    for (const auto& [rhs, x] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{1, 2}, {1, 1}}, {{0, 3}, {0, 3}}, {{2, 0}, {2, -2}}}) {
        std::vector<double> b = rhs;
        lusolve(f.lu.storage.data(), 2, 2, f.piv.data(), b.data());
        EXPECT_EQ(b, x);
    }
}

// ---------------------------------------------------------------- property

// Uniform in [-1, 1), from the raw generator output so that every library draws the same values.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-52 - 1.0; }

struct ReferencePivots {
    std::vector<std::int32_t> piv;
    double parity = 1.0;
    double closestTie = 1.0; // smallest relative gap between the best two candidates of any column
};

// Row-by-row elimination with the same pivot rule: the largest magnitude relative to the row's
// largest original magnitude, and of equal ones the last row.
ReferencePivots referencePivots(Rows m) {
    const std::size_t n = m.size();
    // Taken once from the original rows and not renewed as the elimination changes them.
    std::vector<double> scale(n);
    for (std::size_t i = 0; i < n; ++i) {
        double largest = 0.0;
        for (double v : m[i]) largest = std::max(largest, std::fabs(v));
        scale[i] = largest;
    }
    ReferencePivots ref;
    for (std::size_t k = 0; k < n; ++k) {
        // The search starts at the last row and moves up, and only a strictly larger value
        // replaces the best, so the last of equal rows wins.
        std::size_t best = n - 1;
        double bestValue = std::fabs(m[best][k]) / scale[best];
        double second = 0.0;
        // The test comes before the decrement, so i runs from n - 2 down to k and the unsigned
        // index does not wrap when k is 0.
        for (std::size_t i = n - 1; i-- > k;) {
            const double value = std::fabs(m[i][k]) / scale[i];
            if (value > bestValue) {
                second = bestValue;
                bestValue = value;
                best = i;
            } else {
                second = std::max(second, value);
            }
        }
        // Best values of 0.8 and 0.6 give a gap of 0.25. The last column has one candidate and so
        // no tie to measure.
        if (k + 1 < n) ref.closestTie = std::min(ref.closestTie, (bestValue - second) / bestValue);
        if (best != k) {
            std::swap(m[best], m[k]);
            // The scale belongs to the row and moves with it; otherwise later columns would weigh
            // a row by another row's size.
            std::swap(scale[best], scale[k]);
            ref.parity = -ref.parity;
        }
        ref.piv.push_back(static_cast<std::int32_t>(best + 1));
        for (std::size_t i = k + 1; i < n; ++i) {
            // Kept apart because the first pass of the inner loop overwrites m[i][k]. This divides
            // where lufact multiplies by a reciprocal, so the two may differ in the last bits.
            const double multiplier = m[i][k] / m[k][k];
            for (std::size_t j = k; j < n; ++j) m[i][j] -= multiplier * m[k][j];
        }
    }
    return ref;
}

// Entries in [-1, 1), each row scaled by its own power of two so that the scaling decides pivots.
Rows randomMatrix(std::mt19937_64& rng, std::size_t n) {
    Rows m(n, std::vector<double>(n));
    for (auto& row : m) {
        // Factors run from 2^-20 to 2^20. A power of two changes only the exponent here, so the
        // scaling adds no rounding.
        const double rowFactor = std::ldexp(1.0, static_cast<int>(rng() % 41) - 20);
        for (double& v : row) v = uniform(rng) * rowFactor;
    }
    return m;
}

TEST(LuProperty, RandomSystemsSolveAndPivotLikeTheReference) {
    std::mt19937_64 rng(20240611);
    for (std::size_t n = 1; n <= 100; ++n) {
        Rows rows;
        ReferencePivots ref;
        // Draws again when two candidates are within a millionth of each other, as rounding alone
        // could then make the two eliminations choose different rows.
        do {
            rows = randomMatrix(rng, n);
            ref = referencePivots(rows);
        } while (ref.closestTie < 1e-6);

        // b is built from a known x, but the solution is not compared with x: an ill-conditioned
        // matrix can move it far while the residual stays small.
        std::vector<double> x(n), b(n, 0.0);
        for (double& v : x) v = uniform(rng);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) b[i] += rows[i][j] * x[j];

        Factorisation f = factorise(Matrix(rows));
        ASSERT_TRUE(f.ok) << "n = " << n;
        EXPECT_EQ(f.consoleOutput, "");
        EXPECT_EQ(f.piv, ref.piv) << "n = " << n;
        EXPECT_EQ(f.parity, ref.parity) << "n = " << n;

        std::vector<double> solution = b;
        lusolve(f.lu.storage.data(), f.lu.n, f.lu.np, f.piv.data(), solution.data());
        // The sum of the solution's magnitudes, which times a row's largest element bounds the sum
        // of that row's products in size.
        const double xSize = std::accumulate(solution.begin(), solution.end(), 0.0,
                                             [](double s, double v) { return s + std::fabs(v); });
        // Each row's residual, against that row's own magnitude.
        for (std::size_t i = 0; i < n; ++i) {
            // Uses the original rows, which factorise left alone, so errors from factorising and
            // solving both show.
            double residual = b[i], rowLargest = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                residual -= rows[i][j] * solution[j];
                rowLargest = std::max(rowLargest, std::fabs(rows[i][j]));
            }
            // The limit grows with the row and the solution: a largest element of 2 and a sum of
            // 10 allow 2e-11.
            EXPECT_LE(std::fabs(residual), 1e-12 * rowLargest * xSize) << "n = " << n << ", row " << i + 1;
        }
    }
}

} // namespace
