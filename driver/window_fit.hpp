#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/span_lines.hpp"
#include "driver/thread_pool.hpp"
#include "files/console.hpp"

namespace driver {

// The profile as the windows see it: point numbers count from 0 here.
struct ProfileView {
    const double* positions;
    const double* fieldValues;
    std::int64_t points;
};

// The console of a worker thread: it takes no input, and it remembers that a window wanted
// the operator, so that the window can be fitted again in order on the real console.
class DetachedConsole final : public files::Console {
public:
    bool wanted() const { return wanted_; }
    void clear() { wanted_ = false; }

protected:
    void putOutput(std::string_view) override { wanted_ = true; }
    void putError(std::string_view) override { wanted_ = true; }
    std::size_t fetchInput(char*, std::size_t) override { return 0; }
    void execute(const std::string&) override { wanted_ = true; }

private:
    bool wanted_ = false;
};

// Models that can fit several windows at once say how many (Model::windowsTogether).
template <class Model>
concept FitsWindowsTogether = requires { Model::windowsTogether; };

// What became of one window.
enum class WindowOutcome : unsigned char { rejected, stored, needsOperator };

// Fits windows [begin, end) of one span in order and calls onWindow(k, outcome, block) for each,
// with the block that holds window k's estimate. With a detached console a window that turns to
// the operator is reported as needing it instead (to be fitted again on the real console).
template <class Model, class OnWindow>
void fitWindowRange(const ProfileView& profile, std::int32_t span, std::int64_t begin, std::int64_t end,
                    ModelBlock& block, files::Console& console, DetachedConsole* detached, OnWindow&& onWindow) {
    constexpr std::int32_t npw = Model::pointsPerWindow;
    Model model(console);
    const auto fill = [&](std::int64_t k, double* positions, double* fieldValues) {
        for (std::int32_t l = 0; l < npw; ++l) {
            const auto point = static_cast<std::size_t>(k + static_cast<std::int64_t>(l) * span);
            positions[l] = profile.positions[point];
            fieldValues[l] = profile.fieldValues[point];
        }
    };
    const auto conclude = [&](std::int64_t k, const ModelBlock& result) {
        WindowOutcome outcome = WindowOutcome::rejected;
        if (detached != nullptr && detached->wanted()) {
            detached->clear();
            outcome = WindowOutcome::needsOperator;
        } else if (Model::stores(result)) {
            outcome = WindowOutcome::stored;
        }
        onWindow(k, outcome, result);
    };
    std::array<double, npw> windowPositions;
    std::array<double, npw> windowFieldValues;
    const auto fitAlone = [&](std::int64_t k) {
        fill(k, windowPositions.data(), windowFieldValues.data());
        model.solveWindow(windowPositions.data(), windowFieldValues.data(), block);
        conclude(k, block);
    };
    std::int64_t k = begin;
    if constexpr (FitsWindowsTogether<Model>) {
        constexpr int together = Model::windowsTogether;
        double positions[together][npw];
        double fieldValues[together][npw];
        ModelBlock blocks[together];
        double* positionPointers[together];
        const double* fieldValuePointers[together];
        ModelBlock* blockPointers[together];
        for (int w = 0; w < together; ++w) {
            positionPointers[w] = positions[w];
            fieldValuePointers[w] = fieldValues[w];
            blockPointers[w] = &blocks[w];
        }
        for (; k + together <= end; k += together) {
            for (int w = 0; w < together; ++w) {
                fill(k + w, positions[w], fieldValues[w]);
                blocks[w] = block;
            }
            if (model.solveWindows(positionPointers, fieldValuePointers, blockPointers)) {
                const std::int32_t before = block.nsol;
                for (int w = 0; w < together; ++w) {
                    if (blocks[w].nsol != before) countWindow(block);
                    conclude(k + w, blocks[w]);
                }
            } else {
                // A system with a row of zeros: each window alone, so that its pause comes in order.
                for (int w = 0; w < together; ++w) fitAlone(k + w);
            }
        }
    }
    for (; k < end; ++k) fitAlone(k);
}

// Fits windows [begin, end) of one span: window k's solution goes to slot k of `solutions` and
// its outcome to outcomes[k].
template <class Model>
void fitWindows(const ProfileView& profile, std::int32_t span, std::int64_t begin, std::int64_t end,
                ModelBlock& block, files::Console& console, DetachedConsole* detached, double* solutions,
                WindowOutcome* outcomes) {
    constexpr std::size_t stride = Model::valuesPerSolution;
    fitWindowRange<Model>(profile, span, begin, end, block, console, detached,
                          [&](std::int64_t k, WindowOutcome outcome, const ModelBlock& result) {
                              if (outcome == WindowOutcome::stored) {
                                  Model::record(result, solutions + static_cast<std::size_t>(k) * stride);
                              }
                              outcomes[k] = outcome;
                          });
}

// What one share of a span's windows gave: its stored solutions screened in segments, and
// between two segments a window that turned to the operator, to be fitted again on the real
// console (paused[i] follows segments[i]).
struct ShareResult {
    std::vector<ScreenedSegment> segments;
    std::vector<std::int64_t> paused;
    std::int32_t counted = 0;
};

// Nothing to do between the runs of a share's windows.
struct NoInterlude {
    void operator()() const {}
};

// Fits windows [begin, end) of one span in order into `share`, starting from a copy of the block.
// `interlude` runs between runs of `windowsPerRun` windows: a thread can see to more urgent work
// there and come back to the share.
template <class Model, class Interlude = NoInterlude>
void fitShare(const ProfileView& profile, std::int32_t span, std::int64_t begin, std::int64_t end,
              const ModelBlock& spanBlock, files::Console& console, DetachedConsole* detached, double tol,
              ShareResult& share, Interlude&& interlude = {}, std::int64_t windowsPerRun = 0) {
    constexpr std::size_t stride = Model::valuesPerSolution;
    static_assert(stride <= maxSolutionValues);
    ModelBlock block = spanBlock;
    // The segment being filled lives on this thread's stack, away from other threads' data.
    ScreenedSegment current(stride, tol);
    const auto onWindow = [&](std::int64_t k, WindowOutcome outcome, const ModelBlock& result) {
        if (outcome == WindowOutcome::needsOperator) {
            share.paused.push_back(k);
            share.segments.push_back(std::move(current));
            current = ScreenedSegment(stride, tol);
        } else if (outcome == WindowOutcome::stored) {
            double solution[stride];
            Model::record(result, solution);
            current.add(solution);
        }
    };
    const std::int64_t run = windowsPerRun > 0 ? windowsPerRun : end - begin;
    for (std::int64_t from = begin; from < end; from += run) {
        if (from != begin) interlude();
        fitWindowRange<Model>(profile, span, from, std::min(end, from + run), block, console, detached, onWindow);
    }
    share.segments.push_back(std::move(current));
    share.counted = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.nsol) -
                                              static_cast<std::uint32_t>(spanBlock.nsol));
}

// Work for the calling thread and the pool's threads while a span is fitted: the previous span's
// report lines. `write` runs on the calling thread before it fits anything; `lines`, when given,
// are the pieces the other threads render first.
struct WriteAlongside {
    const std::function<void()>* write = nullptr;
    SpanLines* lines = nullptr;
};

// Runs the writing of `alongside` on the calling thread. However it ends, the threads beside it
// stop waiting for its lines: a write that fails before them, at the count line, would otherwise
// leave them waiting for room in the ring for ever.
inline void writeBeside(const WriteAlongside& alongside) {
    struct Done {
        SpanLines* lines;
        ~Done() {
            if (lines != nullptr) lines->writerDone();
        }
    } done{alongside.lines};
    (*alongside.write)();
}

// Runs the writing of `alongside` on its own, the pool's threads rendering its lines.
inline void writeAlone(ThreadPool& pool, const WriteAlongside& alongside) {
    if (alongside.write == nullptr) return;
    if (alongside.lines == nullptr || pool.size() == 1) {
        (*alongside.write)();
        return;
    }
    SpanLines& lines = *alongside.lines;
    pool.run(pool.size(), [&](std::size_t) { lines.renderAll(); }, [&] { writeBeside(alongside); });
}

// Fits every window of one span and returns the solutions that the screening keeps, in window
// order, `valuesPerSolution` values each; only kept solutions are held, never one per window.
//
// A window's outcome depends on its own points only, so the windows are shared out among the
// pool's threads in shares, each with its own copy of the block. Windows that turn to the
// operator are fitted again afterwards, in window order, on the real console: the operator sees
// the same pauses, in the same order, before the span's report lines, as a single thread shows,
// and after the lines written alongside.
// Shares of a span fitted before the span's turn came (while the profile was read, or while the
// span before it was finished), in window order, covering its first `windows` windows.
struct FittedShares {
    std::deque<ShareResult> results;
    std::int64_t windows = 0;
};

// The span after the one being fitted: threads that find no share of this span left fit its
// first windows into `fitted` until the last shares of this span are done.
struct NextSpan {
    std::int32_t span = 0;
    FittedShares fitted;
};

// Windows of a span over the profile: one per first point whose window ends on the profile
// (none or fewer than none when the span is too long for it).
template <class Model>
std::int64_t spanWindows(const ProfileView& profile, std::int32_t span) {
    return profile.points - static_cast<std::int64_t>(Model::pointsPerWindow - 1) * span;
}

template <class Model>
KeptRows fitSpan(const ProfileView& profile, std::int32_t span, ModelBlock& block, files::Console& console,
                 ThreadPool& pool, double tol, const WriteAlongside& alongside = {}, FittedShares* fitted = nullptr,
                 NextSpan* next = nullptr) {
    constexpr std::size_t stride = Model::valuesPerSolution;
    KeptRows kept(stride);
    const std::int64_t windows = spanWindows<Model>(profile, span);
    if (windows < 1) {
        writeAlone(pool, alongside);
        return kept;
    }
    SegmentJoin join(tol, kept);
    const auto joinShare = [&](ShareResult& result) {
        countWindows(block, result.counted);
        for (std::size_t i = 0; i < result.segments.size(); ++i) {
            join.append(std::move(result.segments[i]));
            result.segments[i] = ScreenedSegment(stride, tol); // its memory is no longer needed
            if (i < result.paused.size()) {
                ShareResult again;
                const std::int64_t k = result.paused[i];
                fitShare<Model>(profile, span, k, k + 1, block, console, nullptr, tol, again);
                countWindows(block, again.counted);
                join.append(again.segments[0]);
            }
        }
    };
    const auto joinFitted = [&] {
        if (fitted == nullptr) return;
        for (ShareResult& result : fitted->results) joinShare(result);
    };
    const std::int64_t first = fitted != nullptr ? std::min(fitted->windows, windows) : 0;
    const std::int64_t left = windows - first;

    // Shares small enough to even out the threads, large enough that handing one out is cheap.
    constexpr std::int64_t windowsPerShare = 2048;
    const auto shares = static_cast<std::size_t>(
        std::clamp<std::int64_t>(left / windowsPerShare, 1, static_cast<std::int64_t>(pool.size()) * 16));
    std::vector<ShareResult> results(shares);
    if (shares == 1 || pool.size() == 1) {
        writeAlone(pool, alongside);
        joinFitted();
        if (left > 0) {
            fitShare<Model>(profile, span, first, windows, block, console, nullptr, tol, results[0]);
            join.append(std::move(results[0].segments[0]));
            countWindows(block, results[0].counted);
        }
        return kept;
    }

    // The next span's first windows, fitted by threads left without a share of this one once
    // the lines written alongside are out (so that no more than two spans' rows are held): in
    // pieces small enough that the last of them ends soon after this span's last share, a few
    // for each thread and a sixteenth of the span at most, so that the rows held beside the
    // two spans' stay few. Each starts from the block as this span found it.
    constexpr std::int64_t windowsPerShareAhead = 1024;
    const std::int64_t windowsAhead =
        next != nullptr ? std::min(spanWindows<Model>(profile, next->span) / 16,
                                   windowsPerShareAhead * 4 * static_cast<std::int64_t>(pool.size()))
                        : 0;
    const ModelBlock blockAhead = block;
    std::mutex aheadMutex;
    std::atomic<std::size_t> sharesDone{0};
    const auto fitAhead = [&](DetachedConsole& detached) {
        std::int64_t begin = 0;
        ShareResult* result = nullptr;
        {
            std::lock_guard<std::mutex> lock(aheadMutex);
            if (sharesDone.load(std::memory_order_relaxed) >= shares) return false;
            begin = next->fitted.windows;
            if (begin + windowsPerShareAhead > windowsAhead) return false;
            next->fitted.windows += windowsPerShareAhead;
            result = &next->fitted.results.emplace_back();
        }
        fitShare<Model>(profile, next->span, begin, begin + windowsPerShareAhead, blockAhead, detached, &detached, tol,
                        *result);
        return true;
    };

    // Each thread renders the lines written alongside while there are any to take, and fits
    // shares otherwise, no further ahead of the writing than this; the calling thread writes
    // first, then fits. Once the writing has failed, the run ends with its failure: nothing more
    // is fitted.
    constexpr std::size_t sharesAheadOfWriting = 2;
    std::atomic<std::size_t> nextShare{0};
    SpanLines* const lines = alongside.lines;
    pool.run(
        pool.size(),
        [&](std::size_t) {
            DetachedConsole detached;
            for (;;) {
                if (lines != nullptr && lines->writingFailed()) return;
                if (lines != nullptr && lines->renderNext()) continue;
                const std::size_t due = nextShare.load(std::memory_order_relaxed);
                if (due >= shares) {
                    if (next != nullptr && (lines == nullptr || lines->allWritten()) && fitAhead(detached)) continue;
                    if (lines != nullptr && lines->awaitRoom()) continue;
                    return;
                }
                if (lines != nullptr && !lines->waitToStart(due, shares, sharesAheadOfWriting)) continue;
                const std::size_t share = nextShare.fetch_add(1, std::memory_order_relaxed);
                if (share >= shares) continue;
                const auto begin = first + static_cast<std::int64_t>(static_cast<std::size_t>(left) * share / shares);
                const auto end = first + static_cast<std::int64_t>(static_cast<std::size_t>(left) * (share + 1) / shares);
                fitShare<Model>(profile, span, begin, end, block, detached, &detached, tol, results[share]);
                sharesDone.fetch_add(1, std::memory_order_relaxed);
            }
        },
        alongside.write != nullptr ? std::function<void()>([&] { writeBeside(alongside); })
                                   : std::function<void()>());

    joinFitted();
    for (ShareResult& result : results) joinShare(result);
    return kept;
}

} // namespace driver
