#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solutions/report_parser.hpp"
#include "depthsection/section_picture.hpp"
#include "solutions/survey_deck.hpp"

namespace depthsection {

using namespace ::solutions;

// A report with the name it was given under.
struct NamedReport {
    std::string name;
    Report report;
};

struct SectionLabels {
    std::string deckName;
    std::string positionUnit;
    std::optional<double> maxDepth;
};

// What the picture shows, from the deck and the reports that were checked against it.
SectionData describeSection(const SurveyDeck& deck, const std::vector<NamedReport>& reports,
                            const SectionLabels& labels);

} // namespace depthsection
