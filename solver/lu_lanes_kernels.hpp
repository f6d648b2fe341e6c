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
// in groups of that many.
#if defined(__AVX__)
inline constexpr std::int32_t registerLanes = 4;
#else
inline constexpr std::int32_t registerLanes = 2;
#endif

// One element of a group of W systems, lane w being system g * W + w of group g. The groups'
// steps are interleaved, so that the dependency chains of one overlap those of the others.
template <std::int32_t L>
struct Group {
    static constexpr std::int32_t W = L < registerLanes ? L : registerLanes;
    static constexpr std::int32_t count = L / W;
    typedef double Real __attribute__((vector_size(8 * W), may_alias));
    typedef std::int64_t Mask __attribute__((vector_size(8 * W), may_alias)); // all ones where true
    // Row numbers: 64-bit integers where AVX2 compares them, else doubles (SSE2 compares no
    // 64-bit integers).
#if defined(__AVX2__)
    typedef Mask Index;
#else
    typedef Real Index;
#endif
};

template <class Index>
inline Index row(std::int32_t i) {
    return Index{} + i;
}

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

// Element k (i + j * N for (i, j)) of every system, as G vectors.
template <std::int32_t N, std::int32_t L>
inline typename Group<L>::Real* element(LaneSystems<N, L>& systems, std::int32_t k) {
    return reinterpret_cast<typename Group<L>::Real*>(systems.a[k]);
}

template <std::int32_t N, std::int32_t L>
inline bool factorise(LaneSystems<N, L>& systems) {
    using Real = typename Group<L>::Real;
    using Mask = typename Group<L>::Mask;
    using Index = typename Group<L>::Index;
    constexpr std::int32_t G = Group<L>::count;
    constexpr std::int32_t W = Group<L>::W;
    auto at = [&systems](std::int32_t i, std::int32_t j) { return element(systems, i + j * N); };
    const Real zero{};
    const Real one = zero + 1.0;

    // Reciprocal of each row's largest magnitude; a NaN passes no comparison.
    Real rowscale[N][G];
    Mask zeroRow{};
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < N; ++i) {
        Real m[G];
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) m[g] = zero;
#pragma GCC unroll 16
        for (std::int32_t j = 0; j < N; ++j) {
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) {
                const Real x = magnitude<Real, Mask>(at(i, j)[g]);
                m[g] = x > m[g] ? x : m[g];
            }
        }
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) {
            zeroRow |= m[g] == zero;
            rowscale[i][g] = one / m[g];
        }
    }
    for (std::int32_t w = 0; w < W; ++w) {
        if (zeroRow[w] != 0) return false;
    }

    Real parity[G];
#pragma GCC unroll 4
    for (std::int32_t g = 0; g < G; ++g) parity[g] = one;
#pragma GCC unroll 16
    for (std::int32_t j = 0; j < N; ++j) {
#pragma GCC unroll 16
        for (std::int32_t i = 1; i < j; ++i) {
            Real s[G];
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) s[g] = at(i, j)[g];
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < i; ++k) {
#pragma GCC unroll 4
                for (std::int32_t g = 0; g < G; ++g) s[g] = s[g] - at(i, k)[g] * at(k, j)[g];
            }
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) at(i, j)[g] = s[g];
        }

        // The largest scaled candidate, the later row on a tie; row j when every candidate is NaN.
        Index p[G];
        Real best[G];
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) {
            p[g] = row<Index>(j);
            best[g] = zero;
        }
#pragma GCC unroll 16
        for (std::int32_t i = j; i < N; ++i) {
            Real s[G];
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) s[g] = at(i, j)[g];
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < j; ++k) {
#pragma GCC unroll 4
                for (std::int32_t g = 0; g < G; ++g) s[g] = s[g] - at(i, k)[g] * at(k, j)[g];
            }
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) {
                at(i, j)[g] = s[g];
                const Real t = rowscale[i][g] * magnitude<Real, Mask>(s[g]);
                p[g] = t >= best[g] ? row<Index>(i) : p[g];
                // The same as taking t where t >= best: t and best are never -0.0, so equal means the same bits.
                best[g] = t > best[g] ? t : best[g];
            }
        }

        // Row j exchanged with row q in the systems that chose q, for each q chosen, whole
        // registers at a time (a scalar store read back as part of a register would wait).
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) {
            parity[g] = p[g] != row<Index>(j) ? -parity[g] : parity[g];
            Index pending = p[g];
            for (std::int32_t w = 0; w < W; ++w) {
                systems.piv[j][g * W + w] = static_cast<std::int32_t>(p[g][w]) + 1;
                const auto q = static_cast<std::int32_t>(pending[w]);
                if (q == j) continue;
                const Mask chose = pending == row<Index>(q);
                pending = chose ? row<Index>(j) : pending;
#pragma GCC unroll 16
                for (std::int32_t k = 0; k < N; ++k) exchangeWhere<Real, Mask>(chose, at(j, k)[g], at(q, k)[g]);
                rowscale[q][g] = chose ? rowscale[j][g] : rowscale[q][g];
            }
        }

        if (j + 1 < N) {
            Real r[G];
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) {
                Real& pivot = at(j, j)[g];
                pivot = pivot == zero ? zero + 1.0e-20 : pivot;
                r[g] = one / pivot;
            }
#pragma GCC unroll 16
            for (std::int32_t i = j + 1; i < N; ++i) {
#pragma GCC unroll 4
                for (std::int32_t g = 0; g < G; ++g) at(i, j)[g] = at(i, j)[g] * r[g];
            }
        }
    }
#pragma GCC unroll 4
    for (std::int32_t g = 0; g < G; ++g) {
        Real& last = at(N - 1, N - 1)[g];
        last = last == zero ? zero + 1.0e-20 : last;
        reinterpret_cast<Real*>(systems.parity)[g] = parity[g];
    }
    return true;
}

// Forward sums from the row after `First`, the first row of every system whose interchanged
// right-hand side is not zero: every sum starts at that row's column.
template <std::int32_t N, std::int32_t L, std::int32_t First>
inline void forwardFrom(LaneSystems<N, L>& systems, typename Group<L>::Real (&b)[N][Group<L>::count]) {
    using Real = typename Group<L>::Real;
    constexpr std::int32_t G = Group<L>::count;
#pragma GCC unroll 16
    for (std::int32_t i = First + 1; i < N; ++i) {
        Real s[G];
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) s[g] = b[i][g];
#pragma GCC unroll 16
        for (std::int32_t j = First; j < i; ++j) {
            const Real* const a = element(systems, i + j * N);
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) s[g] = s[g] - a[g] * b[j][g];
        }
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) b[i][g] = s[g];
    }
}

template <std::int32_t N, std::int32_t L, std::int32_t First = 0>
inline void forwardFromRow(std::int32_t first, LaneSystems<N, L>& systems,
                           typename Group<L>::Real (&b)[N][Group<L>::count]) {
    if constexpr (First < N) {
        if (first == First) {
            forwardFrom<N, L, First>(systems, b);
        } else {
            forwardFromRow<N, L, First + 1>(first, systems, b);
        }
    }
}

template <std::int32_t N, std::int32_t L>
inline void substitute(LaneSystems<N, L>& systems) {
    using Real = typename Group<L>::Real;
    constexpr std::int32_t G = Group<L>::count;
    constexpr std::int32_t W = Group<L>::W;

    // The exchange of row i only moves entries from row i on and the sum of row i only reads
    // those before it, so every exchange can be made first, system by system in scalars, and
    // the vectors formed from those scalars. Leading zeros form no products.
    double interchanged[L][N];
    Real first[G];
    std::int32_t lowest = N, highest = 0;
    for (std::int32_t system = 0; system < L; ++system) {
        double* const x = interchanged[system];
        for (std::int32_t i = 0; i < N; ++i) x[i] = systems.b[i][system];
        std::int32_t f = N;
        for (std::int32_t i = 0; i < N; ++i) {
            const std::int32_t l = systems.piv[i][system] - 1;
            const double s = x[l];
            x[l] = x[i];
            x[i] = s;
            if (f == N && s != 0.0) f = i;
        }
        first[system / W][system % W] = f;
        lowest = f < lowest ? f : lowest;
        highest = f > highest ? f : highest;
    }
    Real b[N][G];
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < N; ++i) {
#pragma GCC unroll 8
        for (std::int32_t system = 0; system < L; ++system) b[i][system / W][system % W] = interchanged[system][i];
    }

    if (lowest == highest) {
        forwardFromRow<N, L>(lowest, systems, b);
    } else {
        // Systems whose sums start at different rows: a product before its system's first row is left out.
        for (std::int32_t i = lowest + 1; i < N; ++i) {
            for (std::int32_t g = 0; g < G; ++g) {
                Real s = b[i][g];
                for (std::int32_t j = lowest; j < i; ++j) {
                    const Real reduced = s - element(systems, i + j * N)[g] * b[j][g];
                    s = first[g] <= j ? reduced : s;
                }
                b[i][g] = s;
            }
        }
    }

#pragma GCC unroll 16
    for (std::int32_t i = N - 1; i >= 0; --i) {
        Real s[G];
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) s[g] = b[i][g];
#pragma GCC unroll 16
        for (std::int32_t j = i + 1; j < N; ++j) {
            const Real* const a = element(systems, i + j * N);
#pragma GCC unroll 4
            for (std::int32_t g = 0; g < G; ++g) s[g] = s[g] - a[g] * b[j][g];
        }
        Real* const solution = reinterpret_cast<Real*>(systems.b[i]);
        const Real* const diagonal = element(systems, i + i * N);
#pragma GCC unroll 4
        for (std::int32_t g = 0; g < G; ++g) {
            b[i][g] = s[g] / diagonal[g];
            solution[g] = b[i][g];
        }
    }
}

} // namespace lanes
} // namespace
} // namespace solver
