/*
 * Lists the CPUs open to the process and divides such a list among simultaneous runs.
 */
#include "survey/cpu_shares.hpp"

#include <algorithm>
#include <cstddef>
#include <sched.h>

namespace survey {

std::vector<int> affinityCpus() {
    std::vector<int> cpus;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // Failure gives an empty list, for which cpuShares returns empty shares.
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    }
    return cpus;
}

std::vector<std::vector<int>> cpuShares(const std::vector<int>& cpus, unsigned budget, unsigned slots) {
    std::vector<std::vector<int>> shares(slots);
    if (cpus.empty()) return shares;
    // A budget of 0 counts as 1.
    const std::size_t count = std::clamp<std::size_t>(budget, 1, cpus.size());
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (slots > count) {
            shares[slot].push_back(cpus[slot % cpus.size()]);
            continue;
        }
        // Neighbouring blocks share a boundary, so none overlap: 5 CPUs over 2 slots give indexes
        // 0-1 and 2-4.
        for (std::size_t k = slot * count / slots; k < (slot + 1) * count / slots; ++k) shares[slot].push_back(cpus[k]);
    }
    return shares;
}

} // namespace survey
