#include "driver/cpu_budget.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <thread>

namespace driver {

namespace {

std::optional<long long> parseCount(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<unsigned> wholeCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    const long long cpus = (quota + period - 1) / period;
    return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 1 << 20));
}

// The whole of a small system file, empty when it cannot be read. Plain system calls: a stream
// here would bring the locale machinery into every run of the programs.
std::string readFile(const std::string& path) {
    std::string text;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// The process's own folder in a cgroup hierarchy, from /proc/self/cgroup: "0::/path" for the
// unified (v2) one, "N:cpu,cpuacct:/path" for the v1 hierarchy that holds the cpu controller.
std::string cgroupPath(bool unified) {
    const std::string text = readFile("/proc/self/cgroup");
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, lineEnd - start);
        start = lineEnd + 1;
        const std::size_t colon = line.find(':');
        const std::size_t second = colon == std::string::npos ? colon : line.find(':', colon + 1);
        if (second == std::string::npos) continue;
        bool match = unified && line.rfind("0::", 0) == 0;
        if (!unified) {
            // One of the comma-separated controllers is "cpu".
            std::string_view controllers(line.data() + colon + 1, second - colon - 1);
            while (!match && !controllers.empty()) {
                const std::size_t comma = std::min(controllers.find(','), controllers.size());
                match = controllers.substr(0, comma) == "cpu";
                controllers.remove_prefix(std::min(comma + 1, controllers.size()));
            }
        }
        if (match) return line.substr(second + 1);
    }
    return {};
}

// A limit set in `path` or any folder above it: the smallest counts.
template <class Limit>
std::optional<unsigned> smallestOnTheWayUp(std::string path, Limit limitIn) {
    std::optional<unsigned> limit;
    for (;;) {
        if (const auto cpus = limitIn(path)) limit = limit ? std::min(*limit, *cpus) : *cpus;
        if (path.empty() || path == "/") break;
        path.erase(path.find_last_of('/'));
    }
    return limit;
}

std::optional<unsigned> cgroupQuotaCpus() {
    if (const auto limit = smallestOnTheWayUp(cgroupPath(true), [](const std::string& path) {
            return cpusFromCpuMax(readFile("/sys/fs/cgroup" + path + "/cpu.max"));
        })) {
        return limit;
    }
    // cgroup v1, where the cpu controller is mounted by itself or together with cpuacct. Inside
    // a container the process's folder may be the mount's root.
    return smallestOnTheWayUp(cgroupPath(false), [](const std::string& path) -> std::optional<unsigned> {
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            for (const std::string& folder : {std::string(mount) + path, std::string(mount)}) {
                if (const auto cpus = cpusFromCfsQuota(readFile(folder + "/cpu.cfs_quota_us"),
                                                       readFile(folder + "/cpu.cfs_period_us"))) {
                    return cpus;
                }
            }
        }
        return std::nullopt;
    });
}

} // namespace

std::optional<unsigned> cpusFromCpuMax(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto quota = parseCount(line.substr(0, blank));
    const auto period = parseCount(line.substr(blank + 1));
    if (!quota || !period) return std::nullopt; // "max": no limit
    return wholeCpus(*quota, *period);
}

std::optional<unsigned> cpusFromCfsQuota(std::string_view quota, std::string_view period) {
    const auto q = parseCount(quota);
    const auto p = parseCount(period);
    if (!q || !p) return std::nullopt;
    return wholeCpus(*q, *p);
}

unsigned usableCpus() {
    unsigned cpus = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&mask));
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    if (const auto quota = cgroupQuotaCpus()) cpus = std::min(cpus, *quota);
    return std::max(cpus, 1u);
}

} // namespace driver
