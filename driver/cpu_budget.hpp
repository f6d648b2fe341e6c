#pragma once

#include <optional>
#include <string_view>

namespace driver {

// How many threads the process can keep busy: the CPUs it may run on (its affinity mask),
// limited by a CPU quota of its control group. At least 1.
unsigned usableCpus();

// The whole CPUs a cgroup v2 "cpu.max" line ("QUOTA PERIOD", or "max PERIOD") allows, rounded
// up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> cpusFromCpuMax(std::string_view line);

// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us contents (quota -1: no limit).
std::optional<unsigned> cpusFromCfsQuota(std::string_view quota, std::string_view period);

} // namespace driver
