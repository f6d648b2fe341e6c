/*
 * Checks how survey::cpuShares divides a list of CPUs among slots under a budget, and that
 * survey::affinityCpus gives a usable, ordered list on the machine running the test.
 */
#include "survey/cpu_shares.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Shares = std::vector<std::vector<int>>;

TEST(CpuShares, SharesTheBudgetOutInBlocksOrOneCpuEach) {
    struct Case {
        const char* what;
        std::vector<int> cpus;
        unsigned budget;
        unsigned slots;
        Shares expected;
    };
    const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    // Blocks are cut at multiples of CPUs/slots, rounded down: 8 CPUs for 3 slots are cut at 0, 2,
    // 5 and 8, giving 2, 3 and 3.
    const Case cases[] = {
        {"one each", {0, 1, 2, 3}, 4, 4, {{0}, {1}, {2}, {3}}},
        {"blocks, the larger last", eight, 8, 3, {{0, 1}, {2, 3, 4}, {5, 6, 7}}},
        {"one slot, all", eight, 8, 1, {eight}},
        {"more slots than CPUs: in turn", {0, 1, 2}, 3, 5, {{0}, {1}, {2}, {0}, {1}}},
        {"a quota of fewer CPUs than the mask", eight, 4, 2, {{0, 1}, {2, 3}}},
        {"more slots than the quota: one each, over the mask", eight, 2, 3, {{0}, {1}, {2}}},
        {"the CPUs of the mask, not their numbers", {3, 9, 12, 40}, 4, 2, {{3, 9}, {12, 40}}},
        {"a budget beyond the mask", {0, 1}, 16, 2, {{0}, {1}}},
        {"no CPUs known", {}, 4, 2, {{}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(survey::cpuShares(c.cpus, c.budget, c.slots), c.expected) << c.what;
}

TEST(CpuShares, TheAffinityMaskIsListedInOrder) {
    const std::vector<int> cpus = survey::affinityCpus();
    ASSERT_FALSE(cpus.empty());
    // Strictly less, so a CPU listed twice fails as well as one out of order.
    for (std::size_t i = 1; i < cpus.size(); ++i) EXPECT_LT(cpus[i - 1], cpus[i]);
}

} // namespace
