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

void ScreenedSegment::add(const double* solution) {
    ++stored_;
    bool kept = false;
    if (stored_ == 1) {
        std::copy_n(solution, stride_, first_.data());
    } else if (agree(previous_.data(), solution, tol_)) {
        if (!previousKept_) {
            kept_.append(previous_.data(), stride_);
            if (stored_ == 2) firstKept_ = true;
        }
        kept_.append(solution, stride_);
        kept = true;
    }
    std::copy_n(solution, stride_, previous_.data());
    previousKept_ = kept;
}

void SegmentJoin::append(ScreenedSegment&& segment) {
    if (haveTail_ || !kept_.empty() || segment.stored() == 0) {
        append(static_cast<const ScreenedSegment&>(segment));
        return;
    }
    kept_ = segment.takeKept();
    std::copy_n(segment.last(), stride_, tail_.data());
    tailKept_ = segment.lastKept();
    haveTail_ = true;
}

void SegmentJoin::append(const ScreenedSegment& segment) {
    if (segment.stored() == 0) return;
    bool firstAppended = false;
    if (haveTail_ && agree(tail_.data(), segment.first(), tol_)) {
        if (!tailKept_) keep(tail_.data());
        if (!segment.firstKept()) {
            keep(segment.first());
            firstAppended = true;
        }
    }
    kept_.append(segment.kept().data(), segment.kept().size());
    std::copy_n(segment.last(), stride_, tail_.data());
    tailKept_ = segment.lastKept() || (segment.stored() == 1 && firstAppended);
    haveTail_ = true;
}

} // namespace driver
