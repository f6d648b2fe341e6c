#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solutions/report_parser.hpp"

namespace depthsection {

using namespace ::solutions;

// One solution as the picture needs it.
struct SectionSolution {
    Program program = Program::edge;
    std::size_t spanGroup = 0; // index into SectionData::spanGroups
    std::optional<double> x0;
    std::optional<double> depth;
    std::optional<double> halfwidth; // dyke solutions only
    std::string description;         // shown as the symbol's tooltip
};

// Solutions of one span value, drawn in one colour.
struct SpanGroup {
    std::int32_t span = 0;
    std::size_t edgeCount = 0;
    std::size_t dykeCount = 0;
};

struct SectionData {
    std::string title;
    std::string subtitle;
    std::string positionUnit; // empty when the deck's unit of position is not known
    std::vector<double> positions;
    std::vector<double> fieldValues;
    std::vector<SpanGroup> spanGroups;
    std::vector<SectionSolution> solutions;
    bool showEdge = false;
    bool showDyke = false;
    std::optional<double> maxDepth; // the depth at the foot of the section; chosen from the data when none
};

// The standalone SVG document: the profile panel above the depth section, both on one
// position axis, with a legend of symbols and span colours.
std::string renderSection(const SectionData& data);

} // namespace depthsection
