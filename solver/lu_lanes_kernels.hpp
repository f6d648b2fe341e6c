#pragma once

// The lane-wise factorisation and substitution, included by lu_lanes.cpp and by its copy for a
// wider instruction set. Everything here has internal linkage, so that each file keeps its own
// copy built with its own instruction set. Only for those two files.

#include <cstdint>

#include "solver/lu_lanes.hpp"

// Vectors pass between these internal helpers only: their calling convention never matters. Not
// restored at the end, as the templates are instantiated at the end of the including file.
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__clang__)
// Where clang cannot lay a loop out in full it leaves it as a loop, which gives the same results.
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

namespace solver {
namespace {
namespace lanes {

// Lanes one vector register holds: four with AVX, else two (SSE2); the L systems are taken
// in groups of that many, each group's steps one after the other.
#if defined(__AVX__)
inline constexpr std::int32_t registerLanes = 4;
#else
inline constexpr std::int32_t registerLanes = 2;
#endif

// One element of a group of systems: lane w is system g * W + w of the group g.
template <std::int32_t L>
struct Group {
    static constexpr std::int32_t W = L < registerLanes ? L : registerLanes;
    static constexpr std::int32_t count = L / W;
    typedef double Real __attribute__((vector_size(8 * W), may_alias));
    typedef std::int64_t Mask __attribute__((vector_size(8 * W), may_alias)); // all ones where true
};

template <class Mask>
inline Mask broadcast(std::int64_t value) {
    return Mask{} + value;
}

template <class Real, class Mask>
inline Real magnitude(Real x) {
    return reinterpret_cast<Real>(reinterpret_cast<Mask>(x) & broadcast<Mask>(INT64_MAX));
}

// x and y exchanged in the lanes where `where` is set: with blends where AVX has them, else
// with the bits (three operations where SSE2 needs four for one blend).
template <class Real, class Mask>
inline void exchangeWhere(Mask where, Real& x, Real& y) {
#if defined(__AVX__)
    const Real held = x;
    x = where ? y : x;
    y = where ? held : y;
#else
    const Mask differ = (reinterpret_cast<Mask>(x) ^ reinterpret_cast<Mask>(y)) & where;
    x = reinterpret_cast<Real>(reinterpret_cast<Mask>(x) ^ differ);
    y = reinterpret_cast<Real>(reinterpret_cast<Mask>(y) ^ differ);
#endif
}

// Reciprocal of each row's largest magnitude for group g; false on a row of zeros. A NaN
// passes no comparison.
template <std::int32_t N, std::int32_t L>
inline bool scaleRows(const LaneSystems<N, L>& systems, std::int32_t g, typename Group<L>::Real (&rowscale)[N]) {
    using Real = typename Group<L>::Real;
    using Mask = typename Group<L>::Mask;
    constexpr std::int32_t G = Group<L>::count;
    const Real* const a = reinterpret_cast<const Real*>(systems.a) + g;
    const Real zero{};
    Mask zeroRow{};
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < N; ++i) {
        Real m = zero;
#pragma GCC unroll 16
        for (std::int32_t j = 0; j < N; ++j) {
            const Real x = magnitude<Real, Mask>(a[(i + j * N) * G]);
            m = x > m ? x : m;
        }
        zeroRow |= m == zero;
        rowscale[i] = (zero + 1.0) / m;
    }
    for (std::int32_t w = 0; w < Group<L>::W; ++w) {
        if (zeroRow[w] != 0) return false;
    }
    return true;
}

template <std::int32_t N, std::int32_t L>
inline void eliminate(LaneSystems<N, L>& systems, std::int32_t g, typename Group<L>::Real (&rowscale)[N]) {
    using Real = typename Group<L>::Real;
    using Mask = typename Group<L>::Mask;
    constexpr std::int32_t G = Group<L>::count;
    constexpr std::int32_t W = Group<L>::W;
    Real* const a = reinterpret_cast<Real*>(systems.a) + g;
    auto at = [a](std::int32_t i, std::int32_t j) -> Real& { return a[(i + j * N) * G]; };
    const Real zero{};

    Real parity = zero + 1.0;
#pragma GCC unroll 16
    for (std::int32_t j = 0; j < N; ++j) {
#pragma GCC unroll 16
        for (std::int32_t i = 1; i < j; ++i) {
            Real s = at(i, j);
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < i; ++k) s = s - at(i, k) * at(k, j);
            at(i, j) = s;
        }

        // The largest scaled candidate, the later row on a tie; row j when every candidate is NaN.
        Mask p = broadcast<Mask>(j);
        Real best = zero;
#pragma GCC unroll 16
        for (std::int32_t i = j; i < N; ++i) {
            Real s = at(i, j);
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < j; ++k) s = s - at(i, k) * at(k, j);
            at(i, j) = s;
            const Real t = rowscale[i] * magnitude<Real, Mask>(s);
            p = t >= best ? broadcast<Mask>(i) : p;
            // The same as taking t where t >= best: t and best are never -0.0, so equal means the same bits.
            best = t > best ? t : best;
        }

        const Mask exchanged = p != broadcast<Mask>(j);
        parity = exchanged ? -parity : parity;
        for (std::int32_t w = 0; w < W; ++w) systems.piv[j][g * W + w] = static_cast<std::int32_t>(p[w]) + 1;
        // Row j exchanged with row q in the systems that chose q, for each q chosen, whole
        // registers at a time (a scalar store read back as part of a register would wait).
        Mask pending = p;
        for (std::int32_t w = 0; w < W; ++w) {
            const auto q = static_cast<std::int32_t>(pending[w]);
            if (q == j) continue;
            const Mask chose = pending == broadcast<Mask>(q);
            pending = chose ? broadcast<Mask>(j) : pending;
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < N; ++k) exchangeWhere<Real, Mask>(chose, at(j, k), at(q, k));
            rowscale[q] = chose ? rowscale[j] : rowscale[q];
        }

        if (j + 1 < N) {
            Real pivot = at(j, j);
            pivot = pivot == zero ? zero + 1.0e-20 : pivot;
            at(j, j) = pivot;
            const Real r = (zero + 1.0) / pivot;
#pragma GCC unroll 16
            for (std::int32_t i = j + 1; i < N; ++i) at(i, j) = at(i, j) * r;
        }
    }
    Real& last = at(N - 1, N - 1);
    last = last == zero ? zero + 1.0e-20 : last;
    reinterpret_cast<Real*>(systems.parity)[g] = parity;
}

template <std::int32_t N, std::int32_t L>
inline bool factorise(LaneSystems<N, L>& systems) {
    constexpr std::int32_t G = Group<L>::count;
    typename Group<L>::Real rowscale[G][N];
    for (std::int32_t g = 0; g < G; ++g) {
        if (!scaleRows(systems, g, rowscale[g])) return false;
    }
    for (std::int32_t g = 0; g < G; ++g) eliminate(systems, g, rowscale[g]);
    return true;
}

// Forward sums from the row after `First`, the first row of each system whose interchanged
// right-hand side is not zero: every sum starts at that row's column.
template <std::int32_t N, std::int32_t L, std::int32_t First>
inline void forwardFrom(const typename Group<L>::Real* a, typename Group<L>::Real (&b)[N]) {
    using Real = typename Group<L>::Real;
    constexpr std::int32_t G = Group<L>::count;
#pragma GCC unroll 16
    for (std::int32_t i = First + 1; i < N; ++i) {
        Real s = b[i];
#pragma GCC unroll 16
        for (std::int32_t j = First; j < i; ++j) s = s - a[(i + j * N) * G] * b[j];
        b[i] = s;
    }
}

template <std::int32_t N, std::int32_t L, std::int32_t First = 0>
inline void forwardFromRow(std::int32_t first, const typename Group<L>::Real* a, typename Group<L>::Real (&b)[N]) {
    if constexpr (First < N) {
        if (first == First) {
            forwardFrom<N, L, First>(a, b);
        } else {
            forwardFromRow<N, L, First + 1>(first, a, b);
        }
    }
}

template <std::int32_t N, std::int32_t L>
inline void substituteGroup(LaneSystems<N, L>& systems, std::int32_t g) {
    using Real = typename Group<L>::Real;
    using Mask = typename Group<L>::Mask;
    constexpr std::int32_t G = Group<L>::count;
    constexpr std::int32_t W = Group<L>::W;
    const Real* const a = reinterpret_cast<const Real*>(systems.a) + g;

    // The exchange of row i only moves entries from row i on and the sum of row i only reads
    // those before it, so every exchange can be made first, system by system in scalars, and
    // the vectors formed from those scalars. Leading zeros form no products.
    double interchanged[W][N];
    Mask first{};
    std::int32_t lowest = N, highest = 0;
    for (std::int32_t w = 0; w < W; ++w) {
        const std::int32_t system = g * W + w;
        double* const x = interchanged[w];
        for (std::int32_t i = 0; i < N; ++i) x[i] = systems.b[i][system];
        std::int32_t f = N;
        for (std::int32_t i = 0; i < N; ++i) {
            const std::int32_t l = systems.piv[i][system] - 1;
            const double s = x[l];
            x[l] = x[i];
            x[i] = s;
            if (f == N && s != 0.0) f = i;
        }
        first[w] = f;
        lowest = f < lowest ? f : lowest;
        highest = f > highest ? f : highest;
    }
    Real b[N];
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < N; ++i) {
#pragma GCC unroll 4
        for (std::int32_t w = 0; w < W; ++w) b[i][w] = interchanged[w][i];
    }

    if (lowest == highest) {
        forwardFromRow<N, L>(lowest, a, b);
    } else {
        // Systems whose sums start at different rows: a product before its system's first row is left out.
        for (std::int32_t i = lowest + 1; i < N; ++i) {
            Real s = b[i];
            for (std::int32_t j = lowest; j < i; ++j) {
                const Real reduced = s - a[(i + j * N) * G] * b[j];
                s = broadcast<Mask>(j) >= first ? reduced : s;
            }
            b[i] = s;
        }
    }

    Real* const solution = reinterpret_cast<Real*>(systems.b) + g;
#pragma GCC unroll 16
    for (std::int32_t i = N - 1; i >= 0; --i) {
        Real s = b[i];
#pragma GCC unroll 16
        for (std::int32_t j = i + 1; j < N; ++j) s = s - a[(i + j * N) * G] * b[j];
        b[i] = s / a[(i + i * N) * G];
        solution[i * G] = b[i];
    }
}

template <std::int32_t N, std::int32_t L>
inline void substitute(LaneSystems<N, L>& systems) {
    for (std::int32_t g = 0; g < Group<L>::count; ++g) substituteGroup(systems, g);
}

} // namespace lanes
} // namespace
} // namespace solver
