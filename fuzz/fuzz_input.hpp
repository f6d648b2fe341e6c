#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// An input of several parts separated by NUL bytes: deck, report, then free text (labels,
// options). Missing parts are empty.
inline std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts(count);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (std::size_t part = 0; part < count && start <= bytes.size(); ++part) {
        const std::size_t end = part + 1 == count ? bytes.size() : std::min(bytes.find('\0', start), bytes.size());
        parts[part] = std::string(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace fuzz
