#include "solutions/line_file_name.hpp"

namespace solutions {

namespace {

// Line ids are cut so that "./." + name + "-NNN.edgefit.rep.part" stays within the programs'
// 79 characters.
constexpr std::size_t longestLineFileName = 48;

} // namespace

std::string lineFileName(const std::string& lineId) {
    const std::string cut = lineId.substr(0, longestLineFileName);
    std::string out;
    if (cut.empty() || cut.front() == '.' || cut.front() == '-') out.push_back('L');
    for (const char c : cut) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        out.push_back(plain ? c : '_');
    }
    return out;
}

} // namespace solutions
