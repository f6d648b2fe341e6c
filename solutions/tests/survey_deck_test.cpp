/*
 * Feeds deck texts to readSurveyDeck and compares what comes back. Two tests look at the fields of
 * accepted decks, one from the fixture file and one written inline; the third matches the line
 * number and message of the DeckError that a rejected text raises. The tests share no state.
 */
#include "solutions/survey_deck.hpp"

#include <string>

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

TEST(SurveyDeck, ReadsTheFixture) {
    const SurveyDeck deck = readSurveyDeck(testing::readFile(testing::dataPath("survey.dek")));
    EXPECT_EQ(deck.totf, 56000.0);
    EXPECT_EQ(deck.inc, 65.0);
    EXPECT_EQ(deck.str, 30.0);
    EXPECT_EQ(deck.nspan, 3);
    EXPECT_EQ(deck.tol, 15.0);
    EXPECT_EQ(deck.spans, (std::vector<std::int32_t>{1, 3, 2}));
    ASSERT_EQ(deck.positions.size(), 16u);
    EXPECT_EQ(deck.positions[15], 1500.0);
    EXPECT_EQ(deck.fieldValues.size(), 16u);
}

TEST(SurveyDeck, FollowsTheProgramsReading) {
    // nspan 0 still takes the next line; a name like a device is just text here.
    const SurveyDeck deck = readSurveyDeck("56000.,65.,30.\n0, 15.\nanything\n0. 1.\n10.,\n2.\n");
    EXPECT_TRUE(deck.spans.empty());
    // The second point is split over two lines, "10.," and then "2.", and still makes one position
    // and one value.
    EXPECT_EQ(deck.positions, (std::vector<double>{0.0, 10.0}));
    EXPECT_EQ(deck.fieldValues, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(deck.spanAt(4), 0);
}

TEST(SurveyDeck, NamesTheLineAtFault) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t line;
        const char* message;
    };
    const Case cases[] = {
        {"bad profile value", "56000. 65. 30.\n2, 15.\n1 3\n0. 1.\n10. 12x5\n20. 3.\n", 5,
         "profile record: invalid REAL"},
        {"record over two lines", "56000. 65.\n30.\n3.0, 15.\n", 3, "span-count record: invalid INTEGER"},
        {"CR LF and no last line end", "56000. 65. 30.\r\n1, 15.\r\n1\r\n0. 1.\r\n1. 2.\r\n2. 1.5E", 6,
         "profile record: invalid REAL"},
        {"deck ends in the span record", "56000. 65. 30.\n2, 15.\n", 2, "span record: end of file encountered"},
        {"empty deck", "", 1, "parameter record: end of file encountered"},
        {"quoted value", "'56000' 65. 30.\n", 1, "parameter record: invalid number in list-directed input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readSurveyDeck(c.text);
            // Reached when nothing was thrown; it does not leave the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const DeckError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace solutions
