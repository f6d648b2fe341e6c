#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/model_block.hpp"
#include "solver/console.hpp"

namespace driver {

// The profile as the windows see it: point numbers count from 0 here.
struct ProfileView {
    const double* positions;
    const double* fieldValues;
    std::int64_t points;
};

// What became of one window.
enum class WindowOutcome : unsigned char { rejected, stored, needsOperator };

// The console of a worker thread: it takes no input, and it remembers that a window wanted
// the operator, so that the window can be fitted again in order on the real console.
class DetachedConsole final : public solver::Console {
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

// Fits windows [begin, end) of one span: window k's solution goes to slot k of `solutions` and
// its outcome to outcomes[k]. With a detached console a window that turns to the operator is
// marked for a second fit instead.
// Models that can fit several windows at once say how many (Model::windowsTogether).
template <class Model>
concept FitsWindowsTogether = requires { Model::windowsTogether; };

// Fits windows [begin, end) of one span: window k's solution goes to slot k of `solutions` and
// its outcome to outcomes[k]. With a detached console a window that turns to the operator is
// marked for a second fit instead.
template <class Model>
void fitWindows(const ProfileView& profile, std::int32_t span, std::int64_t begin, std::int64_t end,
                ModelBlock& block, solver::Console& console, DetachedConsole* detached, double* solutions,
                WindowOutcome* outcomes) {
    constexpr std::int32_t npw = Model::pointsPerWindow;
    constexpr std::size_t stride = Model::valuesPerSolution;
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
            Model::record(result, solutions + static_cast<std::size_t>(k) * stride);
            outcome = WindowOutcome::stored;
        }
        outcomes[k] = outcome;
    };
    std::array<double, npw> windowPositions;
    std::array<double, npw> windowFieldValues;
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
        for (; k + together <= end;) {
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
                for (int w = 0; w < together; ++w) {
                    fill(k + w, windowPositions.data(), windowFieldValues.data());
                    model.solveWindow(windowPositions.data(), windowFieldValues.data(), block);
                    conclude(k + w, block);
                }
            }
            k += together;
        }
    }
    for (; k < end; ++k) {
        fill(k, windowPositions.data(), windowFieldValues.data());
        model.solveWindow(windowPositions.data(), windowFieldValues.data(), block);
        conclude(k, block);
    }
}

// Fits every window of one span and moves the stored solutions, in window order, to the front of
// `solutions` (room for one solution per window). Returns how many were stored.
//
// A window's outcome depends on its own points only, so the windows are shared out among
// `threads` workers, each with its own copy of the block. Windows that turn to the operator are
// fitted again afterwards, in window order, on the real console: the operator sees the same
// pauses, in the same order, before the span's report lines, as a single worker would show.
template <class Model>
std::size_t fitSpan(const ProfileView& profile, std::int32_t span, ModelBlock& block, solver::Console& console,
                    unsigned threads, std::vector<double>& solutions, std::vector<WindowOutcome>& outcomes) {
    constexpr std::size_t stride = Model::valuesPerSolution;
    const std::int64_t windows = profile.points - static_cast<std::int64_t>(Model::pointsPerWindow - 1) * span;
    if (windows < 1) return 0;

    // Below this many windows a thread costs more than it saves.
    constexpr std::int64_t windowsPerThread = 20000;
    const auto useful = static_cast<unsigned>(std::min<std::int64_t>(threads, windows / windowsPerThread));
    if (useful < 2) {
        fitWindows<Model>(profile, span, 0, windows, block, console, nullptr, solutions.data(), outcomes.data());
    } else {
        // The calling thread takes the last share itself.
        std::vector<ModelBlock> blocks(useful, block);
        std::vector<DetachedConsole> consoles(useful);
        std::vector<std::thread> workers;
        std::int64_t next = 0;
        unsigned share = 0;
        try {
            for (; share + 1 < useful; ++share) {
                const std::int64_t end = windows * (share + 1) / useful;
                workers.emplace_back(fitWindows<Model>, std::cref(profile), span, next, end, std::ref(blocks[share]),
                                     std::ref(consoles[share]), &consoles[share], solutions.data(), outcomes.data());
                next = end;
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the calling thread fits what is left.
        }
        fitWindows<Model>(profile, span, next, windows, blocks[share], consoles[share], &consoles[share],
                          solutions.data(), outcomes.data());
        for (std::thread& worker : workers) worker.join();
        for (const ModelBlock& part : blocks) countWindows(block, part.nsol);
    }

    std::size_t stored = 0;
    for (std::int64_t k = 0; k < windows; ++k) {
        if (outcomes[static_cast<std::size_t>(k)] == WindowOutcome::needsOperator) {
            fitWindows<Model>(profile, span, k, k + 1, block, console, nullptr, solutions.data(), outcomes.data());
        }
        if (outcomes[static_cast<std::size_t>(k)] == WindowOutcome::stored) {
            const double* from = solutions.data() + static_cast<std::size_t>(k) * stride;
            std::copy(from, from + stride, solutions.data() + stored * stride);
            ++stored;
        }
    }
    return stored;
}

} // namespace driver
