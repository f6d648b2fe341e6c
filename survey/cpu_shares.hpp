#pragma once

#include <vector>

namespace survey {

// The CPUs this process may run on (its affinity mask), in order.
std::vector<int> affinityCpus();

// The CPUs of each of `slots` runs at once, so that the runs, each of which starts a thread per
// CPU it may use, do not start more threads than there are CPUs: `budget` CPUs (those the runs
// may use, at most as many as listed) shared out evenly, each slot a block of CPUs of its own;
// with more slots than CPUs, one CPU each, the slots taking them in turn.
std::vector<std::vector<int>> cpuShares(const std::vector<int>& cpus, unsigned budget, unsigned slots);

} // namespace survey
