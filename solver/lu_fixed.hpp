#pragma once

#include <cmath>
#include <cstdint>

#include "solver/operator_console.hpp"
#include "solver/lu.hpp"
#include "solver/pause.hpp"

// Where clang cannot lay a loop out in full it leaves it as a loop, which gives the same results.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

namespace solver {

// lufact and lusolve for one order known when compiling, with the leading dimension equal to
// the order. Every sum, product, comparison and exchange is made in the same order as in the
// general routines, so factors, pivots, parity and solutions are the same bits; the loops are
// laid out in full so that the independent sums of a column can overlap.

template <std::int32_t N>
bool lufactFixed(double* a, std::int32_t* piv, double& parity, OperatorConsole& console) {
    static_assert(N >= 1 && N <= maxOrder);
    parity = 1.0;
    double rowscale[N];

#pragma GCC unroll 16
    for (std::int32_t i = 0; i < N; ++i) {
        double m = 0.0;
#pragma GCC unroll 16
        for (std::int32_t j = 0; j < N; ++j) {
            const double magnitude = std::fabs(a[i + j * N]);
            m = magnitude > m ? magnitude : m;
        }
        if (m == 0.0) {
            operatorPause(console, "singular matrix.");
            return false;
        }
        rowscale[i] = 1.0 / m;
    }

#pragma GCC unroll 16
    for (std::int32_t j = 0; j < N; ++j) {
        double* column = a + j * N;
#pragma GCC unroll 16
        for (std::int32_t i = 1; i < j; ++i) {
            double s = column[i];
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < i; ++k) s = s - a[i + k * N] * column[k];
            column[i] = s;
        }

        std::int32_t p = j;
        double tBest = 0.0;
#pragma GCC unroll 16
        for (std::int32_t i = j; i < N; ++i) {
            double s = column[i];
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < j; ++k) s = s - a[i + k * N] * column[k];
            column[i] = s;
            const double t = rowscale[i] * std::fabs(s);
            const bool better = t >= tBest;
            p = better ? i : p;
            tBest = better ? t : tBest;
        }

        if (p != j) {
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < N; ++k) {
                const double held = a[p + k * N];
                a[p + k * N] = a[j + k * N];
                a[j + k * N] = held;
            }
            parity = -parity;
            rowscale[p] = rowscale[j];
        }
        piv[j] = p + 1;

        if (j + 1 < N) {
            if (column[j] == 0.0) column[j] = 1.0e-20;
            const double r = 1.0 / column[j];
#pragma GCC unroll 16
            for (std::int32_t i = j + 1; i < N; ++i) column[i] = column[i] * r;
        }
    }
    if (a[(N - 1) + (N - 1) * N] == 0.0) a[(N - 1) + (N - 1) * N] = 1.0e-20;
    return true;
}

namespace detail {

// Forward substitution from the row after `First`, the first row whose interchanged right-hand
// side is not zero: every sum starts at that row's column.
template <std::int32_t N, std::int32_t First>
void forwardFrom(const double* a, const std::int32_t* piv, double* b) {
#pragma GCC unroll 16
    for (std::int32_t i = First + 1; i < N; ++i) {
        const std::int32_t l = piv[i] - 1;
        double s = b[l];
        b[l] = b[i];
#pragma GCC unroll 16
        for (std::int32_t j = First; j < i; ++j) s = s - a[i + j * N] * b[j];
        b[i] = s;
    }
}

template <std::int32_t N, std::int32_t First = 0>
void forwardFromRow(std::int32_t first, const double* a, const std::int32_t* piv, double* b) {
    if constexpr (First < N) {
        if (first == First) {
            forwardFrom<N, First>(a, piv, b);
        } else {
            forwardFromRow<N, First + 1>(first, a, piv, b);
        }
    }
}

} // namespace detail

template <std::int32_t N>
void lusolveFixed(const double* a, const std::int32_t* piv, double* b) {
    // Leading zeros of the interchanged right-hand side form no products.
    std::int32_t first = 0;
    for (; first < N; ++first) {
        const std::int32_t l = piv[first] - 1;
        const double s = b[l];
        b[l] = b[first];
        b[first] = s;
        if (s != 0.0) break;
    }
    if (first < N) detail::forwardFromRow<N>(first, a, piv, b);
#pragma GCC unroll 16
    for (std::int32_t i = N - 1; i >= 0; --i) {
        double s = b[i];
#pragma GCC unroll 16
        for (std::int32_t j = i + 1; j < N; ++j) s = s - a[i + j * N] * b[j];
        b[i] = s / a[i + i * N];
    }
}

// Factorises and solves one window system of order n (leading dimension ld), through the
// fixed-order routines when n is the order N they are built for. False when lufact refuses.
template <std::int32_t N>
bool solveWindowSystem(double* a, std::int32_t n, std::int32_t ld, std::int32_t* piv, double& parity, double* b,
                       OperatorConsole& console) {
    if (n == N) {
        if (!lufactFixed<N>(a, piv, parity, console)) return false;
        lusolveFixed<N>(a, piv, b);
        return true;
    }
    if (!lufact(a, n, ld, piv, parity, console)) return false;
    lusolve(a, n, ld, piv, b);
    return true;
}

} // namespace solver

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
