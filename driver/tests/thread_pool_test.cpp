/*
 * Checks that a ThreadPool runs each index of a batch exactly once, stays usable for further
 * batches, and passes a task's exception to the caller. It also checks how CPU quota texts become
 * a whole number of CPUs.
 */
#include "driver/thread_pool.hpp"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "driver/cpu_budget.hpp"

namespace {

TEST(ThreadPool, RunsEveryTaskOnceInEveryBatch) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        driver::ThreadPool pool(threads);
        // Only bounds are checked, because the pool settles for fewer threads when the system
        // refuses one.
        EXPECT_GE(pool.size(), 1u);
        EXPECT_LE(pool.size(), threads);
        // One pool serves all these batches, including an empty one and ones with fewer tasks than
        // threads, so state left over from a batch would show up in the next.
        for (const std::size_t count : {0u, 1u, 2u, 7u, 1000u, 5u}) {
            std::vector<std::atomic<int>> runs(count);
            pool.run(count, [&](std::size_t i) { runs[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " " << count << " " << i;
        }
    }
}

TEST(ThreadPool, ATaskFailureReachesTheCallerAfterTheOthersEnded) {
    driver::ThreadPool pool(4);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(50,
                          [&](std::size_t i) {
                              if (i == 17) throw std::runtime_error("task 17");
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    // Task 17 throws before its increment, so 49 of 50 means that the failure did not keep the
    // remaining tasks from running.
    EXPECT_EQ(finished.load(), 49);
    // The pool serves the next batch as usual.
    std::atomic<int> again{0};
    pool.run(10, [&](std::size_t) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 10);
}

TEST(CpuBudget, QuotasGiveWholeCpusRoundedUp) {
    struct Case {
        const char* cpuMax;
        std::optional<unsigned> cpus;
    };
    // A part of a CPU counts as a whole one: 150000 of 100000 is 1.5 and gives 2, and 1000 of
    // 100000 still gives 1. No limit, unreadable text and a zero quota give no value.
    for (const Case& c : {Case{"max 100000\n", std::nullopt}, Case{"100000 100000\n", 1u}, Case{"150000 100000", 2u},
                          Case{"400000 100000\n", 4u}, Case{"1000 100000\n", 1u}, Case{"", std::nullopt},
                          Case{"garbage", std::nullopt}, Case{"0 100000", std::nullopt}}) {
        EXPECT_EQ(driver::cpusFromCpuMax(c.cpuMax), c.cpus) << c.cpuMax;
    }
    EXPECT_EQ(driver::cpusFromCfsQuota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(driver::cpusFromCfsQuota("250000\n", "100000\n"), 3u);
    EXPECT_EQ(driver::cpusFromCfsQuota("", ""), std::nullopt);
    EXPECT_GE(driver::usableCpus(), 1u);
}

} // namespace
