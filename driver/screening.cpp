/*
 * Filters stored solutions, dropping those that agree with neither neighbour, either in place over
 * one flat list or piecewise. In the piecewise route, ScreenedSegment::add settles a segment's
 * inner solutions, while its first and last stay open until SegmentJoin compares them across the
 * junctions. The join adds what a junction saves ahead of the segment's own kept rows, so segments
 * must arrive in window order. KeptRows indexes the result as runs over blocks taken over or
 * copied.
 */
#include "driver/screening.hpp"

#include <algorithm>
#include <cmath>

namespace driver {

std::size_t screenSolutions(double* list, std::size_t count, std::size_t stride, double tol) {
    if (count < 2) return 0;
    std::size_t kept = 0;
    // Appending never overwrites an entry that is still to be read: the kept list only grows
    // behind the entry being compared.
    const auto append = [&](std::size_t entry) {
        if (kept != entry) std::copy_n(list + entry * stride, stride, list + kept * stride);
        ++kept;
    };
    // True while the entry before is not yet kept. With tol 0.5, equal depths and positions 1.0,
    // 1.2, 3.0, entry 1 brings in entries 0 and 1, and entry 2 is dropped.
    bool pending = true;
    double prevX0 = list[0];
    double prevDepth = list[1];
    for (std::size_t i = 1; i < count; ++i) {
        const double curX0 = list[i * stride];
        const double curDepth = list[i * stride + 1];
        if (std::fabs(curX0 - prevX0) < tol && std::fabs(curDepth - prevDepth) < tol) {
            if (pending) {
                append(i - 1);
                pending = false;
            }
            append(i);
        } else {
            pending = true;
        }
        prevX0 = curX0;
        prevDepth = curDepth;
    }
    return kept;
}

} // namespace driver

namespace driver {

namespace {
// Agreement of a solution with the one stored before it, as screenSolutions judges it.
bool agree(const double* before, const double* after, double tol) {
    return std::fabs(after[0] - before[0]) < tol && std::fabs(after[1] - before[1]) < tol;
}
} // namespace

void ScreenedSegment::keep(const double* solution) {
    // A page less the C library's two words before each block, in whole solutions.
    constexpr std::size_t blockValues = 4096 / sizeof(double) - 2;
    if (kept_.empty() || kept_.back().size() + stride_ > kept_.back().capacity()) {
        // A full block is followed by a new one instead of growing. With a stride of 4, 510 / 4 *
        // 4 reserves 508 values.
        kept_.emplace_back().reserve(blockValues / stride_ * stride_);
    }
    kept_.back().append(solution, stride_);
}

void ScreenedSegment::add(const double* solution) {
    ++stored_;
    bool kept = false;
    if (stored_ == 1) {
        std::copy_n(solution, stride_, first_.data());
    } else if (agree(previous_.data(), solution, tol_)) {
        if (!previousKept_) {
            keep(previous_.data());
            if (stored_ == 2) firstKept_ = true;
        }
        keep(solution);
        kept = true;
    }
    // A dropped solution is remembered too, since the next one is compared with its neighbour, not
    // with the last one kept.
    std::copy_n(solution, stride_, previous_.data());
    previousKept_ = kept;
}

void KeptRows::appendRun(GrowingArray&& values) {
    const std::size_t rows = values.size() / stride_;
    if (rows == 0) return;
    stores_.push_back(std::move(values));
    runs_.push_back({stores_.size() - 1, 0, rows, rows_});
    rows_ += rows;
}

void KeptRows::appendCopy(const double* values, std::size_t rows) {
    if (rows == 0) return;
    GrowingArray& copies = stores_[0];
    const std::size_t offset = copies.size();
    copies.append(values, rows * stride_);
    // Rows copied one after another make one run.
    if (!runs_.empty() && runs_.back().store == 0 && runs_.back().offset + runs_.back().rows * stride_ == offset) {
        // Extends the last run only if it lies in store 0 and ends where this copy began; a run
        // taken over in between forces a new one.
        runs_.back().rows += rows;
    } else {
        runs_.push_back({0, offset, rows, rows_});
    }
    rows_ += rows;
}

// Needs a row below rows_. With runs starting at rows 0, 5 and 9, row 7 finds the run at 9 and
// steps back to the one at 5.
std::size_t KeptRows::runContaining(std::size_t row) const {
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](std::size_t r, const Run& run) { return r < run.firstRow; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

void KeptRows::releaseBefore(std::size_t row) {
    for (; released_ < runs_.size() && runs_[released_].firstRow + runs_[released_].rows <= row; ++released_) {
        const std::size_t store = runs_[released_].store;
        // Store 0 stays because later runs may lie in it; a released store leaves an empty entry,
        // so the other indices hold.
        if (store != 0) stores_[store] = GrowingArray();
    }
}

GrowingArray KeptRows::flat() const {
    GrowingArray all;
    forEachRow(0, rows_, [&](const double* values) { all.append(values, stride_); });
    return all;
}

void SegmentJoin::joinAhead(const ScreenedSegment& segment) {
    bool firstAppended = false;
    if (haveTail_ && agree(tail_.data(), segment.first(), tol_)) {
        if (!tailKept_) kept_.appendCopy(tail_.data(), 1);
        if (!segment.firstKept()) {
            kept_.appendCopy(segment.first(), 1);
            firstAppended = true;
        }
    }
    std::copy_n(segment.last(), stride_, tail_.data());
    // A lone solution is both first and last. Were its keeping at this junction not noted, the
    // next agreeing segment would append it twice.
    tailKept_ = segment.lastKept() || (segment.stored() == 1 && firstAppended);
    haveTail_ = true;
}

void SegmentJoin::append(ScreenedSegment&& segment) {
    if (segment.stored() == 0) return;
    joinAhead(segment);
    for (GrowingArray& block : segment.takeKept()) kept_.appendRun(std::move(block));
}

void SegmentJoin::append(const ScreenedSegment& segment) {
    // An empty segment leaves the tail alone, so the segments around it meet as neighbours.
    if (segment.stored() == 0) return;
    joinAhead(segment);
    for (const GrowingArray& block : segment.kept()) kept_.appendCopy(block.data(), block.size() / stride_);
}

} // namespace driver
