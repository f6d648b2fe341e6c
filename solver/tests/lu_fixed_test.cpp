#include "solver/lu_fixed.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "solver/lu.hpp"
#include "solver/lu_lanes.hpp"
#include "solver/lu_lanes_copies.hpp"
#include "solver/tests/scripted_operator.hpp"

namespace {

// Random systems of the kinds the general routines meet: plain values, exact zeros, repeated
// rows and columns (zero pivots and their substitute), ties in the pivot search, powers of
// centred positions as in the window systems, an infinity or a NaN, and right-hand sides with leading zeros.
template <std::int32_t N>
struct RandomSystems {
    // The fixed seed makes a failing system number name the same system on the next run with the
    // same library.
    std::mt19937_64 random{20240617};

    void fill(std::array<double, N * N>& a, std::array<double, N>& b) {
        std::uniform_real_distribution<double> value(-3.0, 3.0);
        const auto kind = random() % 6;
        for (std::int32_t i = 0; i < N; ++i) {
            const double u = value(random);
            double power = 1.0;
            for (std::int32_t j = 0; j < N; ++j) {
                // In kind 0 a row holds the powers of its u: with u = 2 and N = 6 it is 1, 2, 4,
                // 8, 16, 32.
                a[i + j * N] = kind == 0 ? power : value(random);
                power *= u;
                if (kind == 1 && random() % 3 == 0) a[i + j * N] = 0.0;
                // The cast cuts towards zero, so nearly all entries are whole numbers from -2 to
                // 2, which makes ties and exact cancellation common.
                if (kind == 2) a[i + j * N] = static_cast<double>(static_cast<int>(value(random)));
            }
            b[i] = value(random);
        }
        if (kind == 3) {
            // The two rows may be the same one, which leaves the matrix as drawn.
            const auto from = random() % N, to = random() % N;
            for (std::int32_t j = 0; j < N; ++j) a[to + j * N] = a[from + j * N];
        }
        if (kind == 4) {
            const auto from = random() % N, to = random() % N;
            for (std::int32_t i = 0; i < N; ++i) a[i + to * N] = a[i + from * N];
        }
        if (kind == 5) {
            a[random() % (N * N)] = random() % 2 == 0 ? std::numeric_limits<double>::infinity()
                                                       : std::numeric_limits<double>::quiet_NaN();
        }
        // About one system in four gets zeros. This counts draws, not distinct entries, as the
        // same entry may be drawn twice.
        const auto zeros = random() % 4 == 0 ? random() % (N + 1) : 0;
        for (std::uint64_t i = 0; i < zeros; ++i) b[random() % N] = 0.0;
    }
};

template <std::int32_t N>
void expectSameBitsAsGeneral(int systems) {
    RandomSystems<N> source;
    solver::testing::ScriptedOperator console;
    std::array<double, N * N> a{}, general{};
    std::array<double, N> b{}, generalB{};
    std::array<std::int32_t, N> piv{}, generalPiv{};
    for (int system = 0; system < systems; ++system) {
        source.fill(a, b);
        general = a;
        generalB = b;
        double parity = 0.0, generalParity = 0.0;
        const bool ok = solver::lufactFixed<N>(a.data(), piv.data(), parity, console);
        const bool generalOk = solver::lufact(general.data(), N, N, generalPiv.data(), generalParity, console);
        ASSERT_EQ(ok, generalOk) << system;
        if (!ok) continue;
        solver::lusolveFixed<N>(a.data(), piv.data(), b.data());
        solver::lusolve(general.data(), N, N, generalPiv.data(), generalB.data());
        ASSERT_EQ(piv, generalPiv) << system;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(parity), std::bit_cast<std::uint64_t>(generalParity)) << system;
        for (std::int32_t k = 0; k < N * N; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(general[k])) << system << " " << k;
        }
        for (std::int32_t k = 0; k < N; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(b[k]), std::bit_cast<std::uint64_t>(generalB[k])) << system << " " << k;
        }
    }
}

// The builds of the lane routines this processor runs: the one chosen for it, and each copy.
template <std::int32_t N, std::int32_t L>
struct LaneBuild {
    const char* name;
    bool (*factorise)(solver::LaneSystems<N, L>&);
    void (*solve)(solver::LaneSystems<N, L>&);
};

template <std::int32_t N, std::int32_t L>
std::vector<LaneBuild<N, L>> laneBuilds() {
    // Without AVX2 the chosen build is the narrow one, so the list then checks the same kernels
    // twice.
    std::vector<LaneBuild<N, L>> builds{{"chosen", solver::lufactLanes<N, L>, solver::lusolveLanes<N, L>},
                                        {"narrow", solver::narrow::lufactLanes<N, L>, solver::narrow::lusolveLanes<N, L>}};
    // The wide build may use instructions that an older processor cannot execute, so it is listed
    // only where it can run.
    if (solver::wideLanesSupported()) {
        builds.push_back({"wide", solver::wide::lufactLanes<N, L>, solver::wide::lusolveLanes<N, L>});
    }
    return builds;
}

// Systems factorised and solved together in lanes, against each alone through the general routines.
template <std::int32_t N, std::int32_t L>
void expectLanesSameBitsAsGeneral(const LaneBuild<N, L>& build, int groups) {
    SCOPED_TRACE(build.name);
    RandomSystems<N> source;
    solver::testing::ScriptedOperator console;
    std::array<double, N * N> a[L], general[L];
    std::array<double, N> b[L], generalB[L];
    std::array<std::int32_t, N> generalPiv[L];
    double generalParity[L];
    solver::LaneSystems<N, L> systems;
    for (int group = 0; group < groups; ++group) {
        bool allFactorised = true;
        for (std::int32_t w = 0; w < L; ++w) {
            source.fill(a[w], b[w]);
            // Now and then a row of zeros, which sends the whole group back to the caller.
            if (source.random() % 64 == 0) {
                const auto row = source.random() % N;
                for (std::int32_t j = 0; j < N; ++j) a[w][row + j * N] = 0.0;
            }
            for (std::int32_t k = 0; k < N * N; ++k) systems.a[k][w] = a[w][k];
            for (std::int32_t k = 0; k < N; ++k) systems.b[k][w] = b[w][k];
            general[w] = a[w];
            generalB[w] = b[w];
            allFactorised = solver::lufact(general[w].data(), N, N, generalPiv[w].data(), generalParity[w], console) &&
                            allFactorised;
        }
        ASSERT_EQ(build.factorise(systems), allFactorised) << group;
        if (!allFactorised) {
            for (std::int32_t w = 0; w < L; ++w) {
                for (std::int32_t k = 0; k < N * N; ++k) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(systems.a[k][w]), std::bit_cast<std::uint64_t>(a[w][k]));
                }
            }
            continue;
        }
        build.solve(systems);
        for (std::int32_t w = 0; w < L; ++w) {
            solver::lusolve(general[w].data(), N, N, generalPiv[w].data(), generalB[w].data());
            for (std::int32_t k = 0; k < N; ++k) ASSERT_EQ(systems.piv[k][w], generalPiv[w][k]) << group;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(systems.parity[w]), std::bit_cast<std::uint64_t>(generalParity[w]));
            for (std::int32_t k = 0; k < N * N; ++k) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(systems.a[k][w]), std::bit_cast<std::uint64_t>(general[w][k]))
                    << group << " " << w << " " << k;
            }
            for (std::int32_t k = 0; k < N; ++k) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(systems.b[k][w]), std::bit_cast<std::uint64_t>(generalB[w][k]))
                    << group << " " << w << " " << k;
            }
        }
    }
}

// These must be shapes instantiated for the lane routines, or the test does not link. For each
// build, 12000 groups make 96000 systems of order 6 and 48000 of order 10.
TEST(LaneLu, SystemsTakenTogetherGiveTheSameBitsAsEachAlone) {
    for (const auto& build : laneBuilds<6, 8>()) expectLanesSameBitsAsGeneral(build, 12000);
    for (const auto& build : laneBuilds<10, 4>()) expectLanesSameBitsAsGeneral(build, 12000);
}

TEST(FixedOrderLu, SameBitsAsTheGeneralRoutinesAtOrderSix) { expectSameBitsAsGeneral<6>(100000); }
TEST(FixedOrderLu, SameBitsAsTheGeneralRoutinesAtOrderTen) { expectSameBitsAsGeneral<10>(50000); }

TEST(FixedOrderLu, ARowOfZerosPausesAndLeavesTheMatrixAlone) {
    solver::testing::ScriptedOperator console("\n");
    std::array<double, 36> a{};
    for (std::int32_t i = 0; i < 6; ++i) a[i + i * 6] = 2.0;
    a[4 + 4 * 6] = 0.0;
    const auto before = a;
    std::array<std::int32_t, 6> piv{};
    double parity = 0.0;
    EXPECT_FALSE(solver::lufactFixed<6>(a.data(), piv.data(), parity, console));
    EXPECT_EQ(a, before);
    EXPECT_EQ(console.output(), "singular matrix.\r\n");
}

} // namespace
