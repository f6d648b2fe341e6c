/*
 * Runs attributeWindows on the example deck with the reports of both programs. The first test
 * expects a window for every row and checks its width against the row's own window value. The
 * second alters one number in a report and expects that span alone to lose its windows.
 */
#include "solutions/window_attribution.hpp"

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

using testing::readFile;

std::string example(const std::string& name) { return readFile(std::string(EXAMPLES_DIR) + "/" + name); }

TEST(WindowAttribution, FindsTheWindowOfEverySolutionTheProgramsWrote) {
    const SurveyDeck deck = readSurveyDeck(example("survey.dek"));
    for (const auto& [file, program] : {std::pair{"survey.edgefit.rep", Program::edge}, {"survey.dyke.rep", Program::dyke}}) {
        SCOPED_TRACE(file);
        const Report report = parseReport(example(file), program);
        SolutionTable table;
        table.add(report, {"", 0, &deck});
        // Keeps the checks below from passing on an empty table.
        ASSERT_GT(table.rows.size(), 10u);
        EXPECT_EQ(attributeWindows(table.rows, report, deck), table.rows.size());
        std::size_t inside = 0;
        for (const Solution& s : table.rows) {
            ASSERT_TRUE(s.windowFirst && s.windowLast);
            // The window spans (points - 1) x span point spacings of the deck.
            EXPECT_NEAR(*s.windowLast - *s.windowFirst, *s.window, 1e-9 * *s.window + 1e-9);
            // A solution may lie outside its window, so the test asks for some inside, not all.
            if (*s.x0 >= *s.windowFirst && *s.x0 <= *s.windowLast) ++inside;
        }
        EXPECT_GT(inside, 0u);
    }
}

TEST(WindowAttribution, ASpanTheFitDoesNotGiveAgainStaysUnknown) {
    const SurveyDeck deck = readSurveyDeck(example("survey.dek"));
    std::string text = example("survey.edgefit.rep");
    const Report original = parseReport(text, Program::edge);
    // Move the first solution of span 1 by a metre: that span no longer matches, the others do.
    const std::string& x0 = original.spans[0].solutions[0].x0.text;
    const std::size_t at = text.find(x0);
    const double moved = *original.spans[0].solutions[0].x0.number + 1.0;
    std::string movedText = std::to_string(moved);
    // to_string writes six decimals; keeping the point and three digits turns 1234.567000 into
    // 1234.567.
    movedText = movedText.substr(0, movedText.find('.') + 4);
    // The new number ends in the column where the old one ended: 1000.500 in place of 999.500
    // starts one character earlier, so the columns after it do not shift.
    text.replace(at + x0.size() - movedText.size(), movedText.size(), movedText);
    const Report report = parseReport(text, Program::edge);
    SolutionTable table;
    table.add(report, {"", 0, &deck});
    // The rows of the first span come first, so this count is also the index of the second span's
    // first row.
    const std::size_t first = report.spans[0].solutions.size();
    EXPECT_EQ(attributeWindows(table.rows, report, deck), table.rows.size() - first);
    EXPECT_FALSE(table.rows[0].windowFirst);
    EXPECT_TRUE(table.rows[first].windowFirst);
}

} // namespace
} // namespace solutions
