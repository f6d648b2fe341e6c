#pragma once

#include <cstddef>

namespace driver {

// Keeps the solutions that agree with the solution before or after them in the list, in both
// position (value 0 of an entry) and depth (value 1), each strictly within `tol`. The list holds
// `count` entries of `stride` doubles; the kept entries are moved to its front, in list order.
// Returns the number kept.
std::size_t screenSolutions(double* list, std::size_t count, std::size_t stride, double tol);

} // namespace driver

#include <array>
#include <utility>

#include "driver/growing_array.hpp"

namespace driver {

// Values of one stored solution, at most this many.
inline constexpr std::size_t maxSolutionValues = 8;

// The stored solutions of a run of consecutive windows, screened as they come: what
// screenSolutions keeps of them, plus their first and last solution, whose fate also depends on
// the solutions stored before and after the run.
class ScreenedSegment {
public:
    ScreenedSegment(std::size_t stride, double tol) : stride_(stride), tol_(tol) {}

    // The next stored solution, in window order.
    void add(const double* solution);

    std::size_t stored() const { return stored_; }
    // The kept solutions, `stride` values each, in window order.
    const GrowingArray& kept() const { return kept_; }
    GrowingArray takeKept() { return std::move(kept_); }
    const double* first() const { return first_.data(); }
    const double* last() const { return previous_.data(); }
    bool firstKept() const { return firstKept_; }
    bool lastKept() const { return previousKept_; }

private:
    std::size_t stride_;
    double tol_;
    std::size_t stored_ = 0;
    GrowingArray kept_;
    std::array<double, maxSolutionValues> first_{};
    std::array<double, maxSolutionValues> previous_{};
    bool firstKept_ = false;
    bool previousKept_ = false;
};

// Joins screened segments, given in window order, into the kept list of the whole span: the same
// list screenSolutions keeps of all their solutions taken together.
class SegmentJoin {
public:
    SegmentJoin(std::size_t stride, double tol, GrowingArray& kept) : stride_(stride), tol_(tol), kept_(kept) {}

    void append(const ScreenedSegment& segment);
    // The same, taking over the segment's kept solutions when nothing has been kept yet.
    void append(ScreenedSegment&& segment);

private:
    void keep(const double* solution) { kept_.append(solution, stride_); }

    std::size_t stride_;
    double tol_;
    GrowingArray& kept_;
    std::array<double, maxSolutionValues> tail_{};
    bool haveTail_ = false;
    bool tailKept_ = false;
};

} // namespace driver
