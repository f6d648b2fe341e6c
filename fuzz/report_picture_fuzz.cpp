// The report reader and the section picture in memory, on fuzzed text (parts separated by
// NUL bytes: deck, report, deck name, unit text). Every report is read as either program's; a
// report that fits its deck is drawn, and every picture is valid UTF-8 and well-formed XML,
// whatever bytes the names hold.

#include "pictures/section_data.hpp"
#include "pictures/section_picture.hpp"
#include "fuzz_input.hpp"
#include "fuzz_support.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace {

void checkPicture(const pictures::SectionData& data) {
    const std::string picture = pictures::renderSection(data);
    FUZZ_CHECK(fuzz::isValidUtf8(picture));
    FUZZ_CHECK(fuzz::isWellFormedXml(picture));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzz::splitParts(data, size, 4);
    std::optional<solutions::SurveyDeck> deck;
    try {
        deck = solutions::readSurveyDeck(parts[0]);
    } catch (const solutions::DeckError&) {
    }
    pictures::SectionLabels labels;
    labels.deckName = parts[2];
    labels.positionUnit = parts[3];
    if (deck) checkPicture(pictures::describeSection(*deck, {}, labels));

    for (const solutions::Program program : {solutions::Program::edge, solutions::Program::dyke}) {
        try {
            solutions::Report report = solutions::parseReport(parts[1], program);
            FUZZ_CHECK(report.program == program);
            if (!deck) continue;
            solutions::checkReportMatchesDeck(report, *deck);
            std::vector<pictures::NamedReport> reports{{parts[2], std::move(report)}};
            checkPicture(pictures::describeSection(*deck, reports, labels));
        } catch (const solutions::ReportFormatError& error) {
            FUZZ_CHECK(error.line() >= 0);
        }
    }
    return 0;
}
