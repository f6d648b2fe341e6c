#pragma once

#include <cstdint>

#include "solver/lu_lanes.hpp"

namespace solver {

// The system of a window of npw points: the positions are centred on point `centre` (from 0),
// and row i is what rowOf(u, t[i], row, rhs) makes of the centred position u = x[i]; the matrix
// column-major with leading dimension `leading`. Returns the centre's position.
template <std::int32_t N, class RowOf>
double buildWindowSystem(double* x, const double* t, std::int32_t npw, std::int32_t centre, std::int32_t leading,
                         double* a, double* s, RowOf rowOf) {
    const double xref = x[centre];
    for (std::int32_t i = 0; i < npw; ++i) x[i] = x[i] - xref;
    for (std::int32_t i = 0; i < npw; ++i) {
        double row[N];
        rowOf(x[i], t[i], row, s[i]);
        for (std::int32_t j = 0; j < N; ++j) a[i + j * leading] = row[j];
    }
    return xref;
}

// The systems of L windows of N points side by side, row by row, each as buildWindowSystem
// builds it; xref[w] takes window w's centre.
template <std::int32_t N, std::int32_t L, class RowOf>
void buildLaneSystems(double* const (&x)[L], const double* const (&t)[L], std::int32_t centre,
                      LaneSystems<N, L>& systems, double (&xref)[L], RowOf rowOf) {
    for (std::int32_t w = 0; w < L; ++w) xref[w] = x[w][centre];
    for (std::int32_t i = 0; i < N; ++i) {
#pragma GCC unroll 8
        for (std::int32_t w = 0; w < L; ++w) {
            x[w][i] = x[w][i] - xref[w];
            double row[N];
            rowOf(x[w][i], t[w][i], row, systems.b[i][w]);
            for (std::int32_t j = 0; j < N; ++j) systems.a[i + j * N][w] = row[j];
        }
    }
}

// Solves the systems of L windows side by side, built as buildLaneSystems builds them, and
// hands window w's solution to estimate(w, solution, xref). False, with nothing handed on, when
// a system of any lane is singular: the windows are then fitted alone.
template <std::int32_t N, std::int32_t L, class RowOf, class Estimate>
bool solveWindowsInLanes(double* const (&x)[L], const double* const (&t)[L], std::int32_t centre, RowOf rowOf,
                         Estimate estimate) {
    LaneSystems<N, L> systems;
    double xref[L];
    buildLaneSystems(x, t, centre, systems, xref, rowOf);
    if (!solveLanes(systems)) return false;
    for (std::int32_t w = 0; w < L; ++w) {
        double solution[N];
        for (std::int32_t i = 0; i < N; ++i) solution[i] = systems.b[i][w];
        estimate(w, solution, xref[w]);
    }
    return true;
}

} // namespace solver
