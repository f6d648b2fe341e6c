#pragma once

#include <cstddef>

namespace driver {

// Keeps the solutions that agree with the solution before or after them in the list, in both
// position (value 0 of an entry) and depth (value 1), each strictly within `tol`. The list holds
// `count` entries of `stride` doubles; the kept entries are moved to its front, in list order.
// Returns the number kept.
std::size_t screenSolutions(double* list, std::size_t count, std::size_t stride, double tol);

} // namespace driver

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

#include "driver/growing_array.hpp"

namespace driver {

// Values of one stored solution, at most this many.
inline constexpr std::size_t maxSolutionValues = 8;

// The stored solutions of a run of consecutive windows, screened as they come: what
// screenSolutions keeps of them, plus their first and last solution, whose fate also depends on
// the solutions stored before and after the run. The kept solutions are held in blocks of one
// size (a page), so that blocks let go of in any order are taken again whole and rows that come
// and go never leave the heap in pieces.
class ScreenedSegment {
public:
    ScreenedSegment(std::size_t stride, double tol) : stride_(stride), tol_(tol) {}

    // The next stored solution, in window order.
    void add(const double* solution);

    std::size_t stored() const { return stored_; }
    // The kept solutions, `stride` values each, in window order, block after block.
    const std::vector<GrowingArray>& kept() const { return kept_; }
    std::vector<GrowingArray> takeKept() { return std::move(kept_); }
    const double* first() const { return first_.data(); }
    const double* last() const { return previous_.data(); }
    bool firstKept() const { return firstKept_; }
    bool lastKept() const { return previousKept_; }

private:
    void keep(const double* solution);

    std::size_t stride_;
    double tol_;
    std::size_t stored_ = 0;
    std::vector<GrowingArray> kept_;
    std::array<double, maxSolutionValues> first_{};
    std::array<double, maxSolutionValues> previous_{};
    bool firstKept_ = false;
    bool previousKept_ = false;
};

// The kept solutions of a span, in order, held as runs of rows where they were screened: joining
// a span's segments moves no solution, and runs already written can be let go one by one.
class KeptRows {
public:
    explicit KeptRows(std::size_t stride) : stride_(stride) {}
    KeptRows(KeptRows&&) noexcept = default;
    KeptRows& operator=(KeptRows&&) noexcept = default;

    std::size_t stride() const { return stride_; }
    std::size_t rows() const { return rows_; }
    // Takes over `values` (whole rows) as the next run.
    void appendRun(GrowingArray&& values);
    // Copies `rows` rows as the next rows.
    void appendCopy(const double* values, std::size_t rows);

    // Calls f(row) with the values of rows [begin, end), in order.
    template <class F>
    void forEachRow(std::size_t begin, std::size_t end, F&& f) const {
        if (begin >= end) return;
        std::size_t run = runContaining(begin);
        std::size_t row = begin;
        while (row < end) {
            const Run& r = runs_[run];
            const double* values = stores_[r.store].data() + r.offset;
            const std::size_t stop = std::min(end, r.firstRow + r.rows);
            for (; row < stop; ++row) f(values + (row - r.firstRow) * stride_);
            ++run;
        }
    }
    // Lets go of the runs of its own that end at or before `row`; those rows are not read again.
    void releaseBefore(std::size_t row);
    // All rows in one array.
    GrowingArray flat() const;

private:
    struct Run {
        std::size_t store; // 0: the copies
        std::size_t offset;
        std::size_t rows;
        std::size_t firstRow;
    };
    std::size_t runContaining(std::size_t row) const;

    std::size_t stride_;
    std::size_t rows_ = 0;
    std::vector<GrowingArray> stores_ = std::vector<GrowingArray>(1);
    std::vector<Run> runs_;
    std::size_t released_ = 0; // runs let go of, from the first
};

// Joins screened segments, given in window order, into the kept rows of the whole span: the same
// list screenSolutions keeps of all their solutions taken together.
class SegmentJoin {
public:
    SegmentJoin(double tol, KeptRows& kept) : stride_(kept.stride()), tol_(tol), kept_(kept) {}

    // Copies the segment's kept solutions.
    void append(const ScreenedSegment& segment);
    // The same, taking over the segment's kept solutions.
    void append(ScreenedSegment&& segment);

private:
    // The solutions kept at the junction with the segment before, ahead of its own kept ones.
    void joinAhead(const ScreenedSegment& segment);

    std::size_t stride_;
    double tol_;
    KeptRows& kept_;
    std::array<double, maxSolutionValues> tail_{};
    bool haveTail_ = false;
    bool tailKept_ = false;
};

} // namespace driver
