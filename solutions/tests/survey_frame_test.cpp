#include "solutions/survey_frame.hpp"

#include <string>

#include <gtest/gtest.h>

namespace solutions {
namespace {

const std::string edgeReport = "0   totf       inc      str     tol \r\n"
                               " 50000.000   -60.000   180.000    20.000\r\n"
                               " # of solutions     2 for span  4\r\n"
                               "    1234.568     160.000      45.000    .346E-02\r\n"
                               "    1200.000************      45.000   -.120E-01\r\n";

LineRecord turnedRecord() {
    LineRecord record;
    record.input = InputKind::dz;
    record.reversed = 4000.0;
    record.upward = 60.0;
    record.azimuth = 180.0;
    record.str = 180.0; // inc -60 then gives I' 60
    return record;
}

TEST(SurveyFrame, SpellsTheCarriedSolutionsAsTheReportDoes) {
    const Report report = parseReport(edgeReport, Program::edge);
    const Report carried = reportInSurveyFrame(report, turnedRecord(), -60.0);
    ASSERT_EQ(carried.spans.size(), 1u);
    const ReportSolution& first = carried.spans[0].solutions[0];
    EXPECT_EQ(first.x0.text, "2765.432");
    EXPECT_EQ(*first.x0.number, 4000.0 - 1234.568);
    EXPECT_EQ(first.depth.text, "100.000");
    // edgefit's dip r reads r - 4I', its susc s reads -s sin(r) / sin(r - 4I') on dz.
    EXPECT_EQ(first.dip.text, "-195.000");
    EXPECT_EQ(first.susc.text, "-.945E-02");
    EXPECT_EQ(first.line, 4); // the report's line, which the filter's verdicts are found by
    const ReportSolution& second = carried.spans[0].solutions[1];
    EXPECT_EQ(second.depth.text, ""); // asterisks stay asterisks
    EXPECT_FALSE(second.depth.number.has_value());
    EXPECT_EQ(second.susc.text, ".328E-01");

    LineRecord plain;
    const Report same = reportInSurveyFrame(report, plain, -60.0);
    EXPECT_EQ(same.spans[0].solutions[0].x0.text, "1234.568");
    EXPECT_EQ(same.spans[0].solutions[0].dip.text, "45.000");
}

TEST(SurveyFrame, TurnsTheProfileRound) {
    SurveyDeck deck;
    deck.str = 190.0;
    deck.positions = {0.0, 10.0, 30.0};
    deck.fieldValues = {1.0, 2.0, 4.0};
    LineRecord record = turnedRecord();
    SurveyDeck turned = deckInSurveyFrame(deck, record);
    EXPECT_EQ(turned.str, 10.0);
    EXPECT_EQ(turned.positions, (std::vector<double>{3970.0, 3990.0, 4000.0}));
    EXPECT_EQ(turned.fieldValues, (std::vector<double>{4.0, 2.0, 1.0}));
    // A slope along the line changes sign with the direction it is taken in.
    record.input = InputKind::dx;
    turned = deckInSurveyFrame(deck, record);
    EXPECT_EQ(turned.fieldValues, (std::vector<double>{-4.0, -2.0, -1.0}));
    EXPECT_EQ(surveyAzimuth(record), 0.0);
    record.reversed.reset();
    EXPECT_EQ(deckInSurveyFrame(deck, record).positions, deck.positions);
    EXPECT_EQ(surveyAzimuth(record), 180.0);
}

} // namespace
} // namespace solutions
