#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "driver/cpu_budget.hpp"
#include "driver/fit_along_reading.hpp"
#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/session.hpp"
#include "driver/span_lines.hpp"
#include "driver/thread_pool.hpp"
#include "driver/window_fit.hpp"
#include "files/run_error.hpp"
#include "files/console.hpp"

namespace driver {

// Rendered pieces waiting to be written, at most: enough for the renderers to keep ahead of the
// writer, which writes a piece in less time than a thread renders one, and for a short span no
// more than a quarter of its pieces, so that what is held stays in proportion to the solutions.
inline std::size_t renderSlots(const ThreadPool& pool, std::size_t pieces) {
    return std::clamp<std::size_t>(pieces / 4, 2, std::min<std::size_t>(pool.size(), 6) + 2);
}

// A model plugs into the run with:
//   static constexpr std::string_view program;        name in messages and error reports
//   static constexpr std::int32_t pointsPerWindow;    window size and order of its system
//   static constexpr int valuesPerSolution;           values of a stored solution (x0, depth first)
//   static constexpr StatementLines statementLines;   count and solution lines of the report
//   explicit Model(files::Console&);               the console that a pause for the operator uses
//   void solveWindow(double* positions, double* fieldValues, ModelBlock&);
//   static bool stores(const ModelBlock&);            the store test after a window
//   static void record(const ModelBlock&, double* solution);
template <class Model>
int run(std::vector<std::string> arguments, files::Console& console, unsigned threads = usableCpus()) {
    constexpr std::size_t stride = Model::valuesPerSolution;

    mapLargeBlocksApart();
    Session session(Model::program, std::move(arguments), console, Model::statementLines);
    try {
        ThreadPool pool(threads);
        ModelBlock& block = session.block();
        // With threads to spare, the first span is fitted as far as the profile has been read.
        std::optional<FitAlongReading<Model>> along;
        if (pool.size() > 1) {
            along.emplace(session, block);
            pool.run(pool.size(), [&](std::size_t) { along->work(); }, [&] {
                // However the reading ends, the threads stop waiting for more of the profile.
                struct End {
                    FitAlongReading<Model>& along;
                    ~End() { along.readingAlongEnds(); }
                } end{*along};
                session.readDeck(&*along);
            });
        } else {
            session.readDeck();
        }
        const auto npts = static_cast<std::int64_t>(session.points());
        const ProfileView profile{session.positions(), session.fieldValues(), npts};

        // A span's report lines are written while the next span is fitted. The span written
        // last waits only for its own lines.
        struct Written {
            Written(std::int32_t writtenSpan, KeptRows&& rows) : span(writtenSpan), kept(std::move(rows)) {}
            std::int32_t span;
            KeptRows kept;
            std::unique_ptr<SpanLines> lines;
        };
        std::optional<Written> previous;
        const std::function<void()> writePrevious = [&] {
            Written& written = *previous;
            if (written.lines) {
                session.writeSpan(written.span, written.kept.rows(), *written.lines);
            } else {
                session.writeSpan(written.span, written.kept);
            }
            written.kept = KeptRows(stride); // no longer needed while the next span is fitted
        };
        const auto alongside = [&]() -> WriteAlongside {
            if (!previous) return {};
            if (pool.size() > 1 && session.rendersApart(previous->kept)) {
                const std::size_t linesPerPiece = files::ReportWriter::linesPerPiece(Model::valuesPerSolution);
                const std::size_t pieces = SpanLines::pieces(previous->kept.rows(), linesPerPiece);
                previous->lines =
                    std::make_unique<SpanLines>(previous->kept, linesPerPiece, renderSlots(pool, pieces));
            }
            return {&writePrevious, previous->lines.get()};
        };

        // The first windows of a span, fitted while the span before it was finished.
        FittedShares fittedAhead;
        for (std::int32_t j = 0; j < session.spanCount(); ++j) {
            std::int32_t span = 0;
            try {
                span = session.span(j);
            } catch (const files::RunError&) {
                writeAlone(pool, alongside()); // the lines before a bad span still go out first
                throw;
            }
            block.nsol = 0;
            FittedShares* fitted = fittedAhead.windows > 0 ? &fittedAhead : nullptr;
            if (j == 0 && along && along->started()) fitted = &along->fitted();
            std::optional<NextSpan> next;
            if (j + 1 < session.spanCount()) {
                try {
                    next.emplace().span = session.span(j + 1);
                } catch (const files::RunError&) {
                    next.reset(); // raised in its turn, once this span's lines are out
                }
            }
            KeptRows kept = fitSpan<Model>(profile, span, block, console, pool, session.tolerance(), alongside(), fitted,
                                           next ? &*next : nullptr);
            if (j == 0) along.reset();
            fittedAhead = next ? std::move(next->fitted) : FittedShares();
            previous.emplace(span, std::move(kept));
        }
        writeAlone(pool, alongside());
        return session.finish();
    } catch (const files::RunError& error) {
        return session.fail(error);
    } catch (const std::bad_alloc&) {
        return session.fail(files::RunError::plain("profile", "not enough memory for the run"));
    }
}

} // namespace driver
