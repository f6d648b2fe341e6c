#include "driver/span_lines.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/thread_pool.hpp"
#include "files/report_writer.hpp"

namespace {

// Rows 0 .. count-1 of (row, 2 row, 3 row) in runs taken over and runs copied.
driver::KeptRows rowsInRuns(std::size_t count) {
    driver::KeptRows kept(3);
    std::size_t row = 0;
    while (row < count) {
        const std::size_t length = std::min<std::size_t>(1 + row % 7, count - row);
        driver::GrowingArray run;
        for (std::size_t i = 0; i < length; ++i, ++row) {
            for (double factor : {1.0, 2.0, 3.0}) run.push_back(factor * static_cast<double>(row));
        }
        if (row % 2 == 0) kept.appendRun(std::move(run));
        else kept.appendCopy(run.data(), length);
    }
    return kept;
}

std::string renderedAlone(std::size_t count) {
    std::string text;
    for (std::size_t row = 0; row < count; ++row) {
        const double values[3] = {1.0 * row, 2.0 * row, 3.0 * row};
        files::ReportWriter::appendSolutionLine(text, values, 3);
    }
    return text;
}

TEST(SpanLines, PiecesArriveWholeAndInOrderFromManyThreads) {
    driver::ThreadPool pool(5);
    for (std::size_t count : {1u, 4u, 5u, 999u}) {
        driver::KeptRows kept = rowsInRuns(count);
        driver::SpanLines lines(kept, 4, 2);
        std::vector<std::string> pieces;
        pool.run(pool.size(), [&](std::size_t) { lines.renderAll(); },
                 [&] { lines.writeAll([&](std::string_view piece) { pieces.emplace_back(piece); }); });
        ASSERT_EQ(pieces.size(), (count + 3) / 4) << count;
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::size_t lineCount = std::count(pieces[i].begin(), pieces[i].end(), '\n');
            EXPECT_EQ(lineCount, i + 1 < pieces.size() ? 4u : count - 4 * i) << count << " piece " << i;
            joined += pieces[i];
        }
        EXPECT_EQ(joined, renderedAlone(count)) << count;
    }
}

TEST(SpanLines, AFailedWriteStopsTheRenderersAndReachesTheWriter) {
    driver::ThreadPool pool(4);
    driver::KeptRows kept = rowsInRuns(5000);
    driver::SpanLines lines(kept, 3, 3);
    int written = 0;
    EXPECT_THROW(pool.run(pool.size(), [&](std::size_t) { lines.renderAll(); },
                          [&] {
                              lines.writeAll([&](std::string_view) {
                                  if (++written == 7) throw std::runtime_error("disk full");
                              });
                          }),
                 std::runtime_error);
    EXPECT_EQ(written, 7);
}

// Fitting beside the writing starts a share only once the writing has caught up with it.
TEST(SpanLines, SharesBesideTheWritingKeepPaceWithIt) {
    driver::KeptRows kept = rowsInRuns(16);
    driver::SpanLines lines(kept, 4, 1); // 4 pieces, one slot
    EXPECT_TRUE(lines.waitToStart(0, 8, 2));
    EXPECT_TRUE(lines.waitToStart(1, 8, 2));
    ASSERT_TRUE(lines.renderNext()); // the ring is full now
    std::atomic<int> written{0};
    int writtenWhenStarted = -1;
    std::thread fitter([&] {
        // As the pool's threads do: render while there is a piece to render and no start yet.
        while (!lines.waitToStart(6, 8, 2)) lines.renderNext();
        writtenWhenStarted = written.load();
    });
    lines.writeAll([&](std::string_view) { ++written; });
    fitter.join();
    // Share 6 of 8, two ahead: half the pieces written first.
    EXPECT_GE(writtenWhenStarted, 2);
}

} // namespace
