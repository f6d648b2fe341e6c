#include "survey/deck_text.hpp"

#include <gtest/gtest.h>

#include "files/value_conversion.hpp"

namespace survey {
namespace {

// Numbers of a deck are in fixed notation and read back, as the programs read them, to the very
// doubles written; only numbers whose fixed text is too long for a deck's real keep an exponent.
TEST(DeckText, NumbersAreFixedAndReadBackToTheSameDouble) {
    const std::pair<double, const char*> cases[] = {
        {500000.0, "500000"},
        {100000.0, "100000"},
        {1e-5, "0.00001"},
        {0.1, "0.1"},
        {-52.25, "-52.25"},
        {51830.13389708119, "51830.13389708119"},
        {3.5083546492674384e-15, "0.0000000000000035083546492674384"},
        {1e22, "10000000000000000000000"},
        {1e-99, "1e-99"},
        {1e120, "1e+120"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(numberText(value), text);
        double read = 0.0;
        files::ErrorCode fault{};
        ASSERT_TRUE(files::convertReal(text, read, fault)) << text;
        EXPECT_EQ(read, value) << text;
    }
    DeckContent deck;
    deck.totf = 52000;
    deck.inc = 65;
    deck.str = 0;
    deck.tol = 100000;
    deck.spans = {1, 2};
    deck.positions = {0, 100000, 250000.5};
    deck.valueTexts = {"52000.5", "52001", "1e-3"};
    EXPECT_EQ(deckText(deck), "52000 65 0\n2 100000\n1 2\n0 52000.5\n100000 52001\n250000.5 1e-3\n");
}

TEST(DeckText, AzimuthsZeroUpToRoundingAreZero) {
    const std::pair<double, double> cases[] = {
        {3.5083546492674384e-15, 0.0}, {359.99999999999994, 0.0}, {5e-10, 0.0},       {0.0, 0.0},
        {2e-9, 2e-9},                  {359.999999, 359.999999},  {90.0, 90.0},       {180.0, 180.0},
    };
    for (const auto& [azimuth, expected] : cases) EXPECT_EQ(withoutRoundingNoise(azimuth), expected) << azimuth;
}

} // namespace
} // namespace survey
