/*
 * Checks how Arguments splits and validates command lines, using one table of options that covers
 * the kinds of value and their limits. Bad lines go through refusal(), which hands back the
 * message for comparison in full. Good lines are parsed once and read back through the typed
 * getters. The last test calls refuse() itself, for a rule that a definition cannot express.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

using Kind = OptionDefinition::Kind;

// Fields left out at the end of a row take their defaults: --out accepts any non-empty text, and
// --quiet has no alias.
std::vector<OptionDefinition> definitions() {
    // Fewest and most both 2 demand exactly two numbers, and the empty range sets no limits.
    // --origin and --gap share these rules, but only --gap may be repeated.
    Values pair = numbers({}, 2, 2);
    pair.increasing = true;
    return {
        {"--out", "", Kind::value, "--output", "DIR"},
        {"--quiet", "-q", Kind::flag},
        {"--jobs", "-j", Kind::value, "", "N", integer(between(1, 64))},
        {"--inc", "", Kind::value, "", "DEGREES", number(between(-90, 90, "degrees"))},
        {"--step", "", Kind::value, "", "LENGTH", number(positive())},
        {"--dropout", "", Kind::value, "", "FRACTION", number({0, 1, false, true})},
        {"--windows", "", Kind::value, "", "LIST", numbers(positive())},
        {"--origin", "", Kind::value, "", "X,Y", pair},
        {"--gap", "", Kind::value, "", "FROM,TO", pair, true},
        {"--reach", "", Kind::value, "", "REACH", numberOrPercent(atLeast(0))},
        {"--colour", "", Kind::value, "", "window|susc", choice({"window", "susc"})},
        {"--resample", "", Kind::optionalValue, "", "METRES", number(positive())},
        {"--unit", "", Kind::value, "", "TEXT", textOrEmpty()},
        {"--output-format", "", Kind::value, "", "FORMAT"},
    };
}

// Values are checked while the constructor runs, so building the object is enough to provoke the
// message. An accepted line gives "", which matches none of the expected messages and so fails its
// case.
std::string refusal(const std::vector<std::string>& arguments) {
    try {
        const Arguments parsed(arguments, definitions());
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(Options, RefusesEachMistakeInItsOwnWords) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Messages use the long name even when the option came as -j or --output, and an alias counts
    // as the same option when looking for duplicates. A bad number in a list is quoted alone, "0"
    // from "100,0,300", while a wrong count or order quotes the whole value. 1e999 is too large
    // for a double and is refused like inf.
    const Case cases[] = {
        {{"--colour=red"}, "--colour needs window or susc, not \"red\""},
        {{"--nonsense"}, "unknown option \"--nonsense\""},
        {{"--nonsense=1"}, "unknown option \"--nonsense\""},
        {{"-x"}, "unknown option \"-x\""},
        // Short options are whole arguments: no value after '=', none joined on.
        {{"-q=1"}, "unknown option \"-q=1\""},
        {{"-j4"}, "unknown option \"-j4\""},
        // Abbreviations are refused, even where only one option begins so.
        {{"--qui"}, "unknown option \"--qui\""},
        {{"--out-", "x"}, "unknown option \"--out-\""},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"-q", "--quiet"}, "--quiet given twice"},
        {{"--out", "a", "--output=b"}, "--out given twice"},
        {{"--out"}, "--out needs a value"},
        {{"x", "--jobs"}, "--jobs needs a value"},
        {{"--out="}, "--out needs a non-empty value"},
        {{"--out", ""}, "--out needs a non-empty value"},
        {{"--resample="}, "--resample needs a non-empty value"},
        {{"--jobs", "0"}, "--jobs needs a whole number from 1 to 64, not \"0\""},
        {{"-j", "2.5"}, "--jobs needs a whole number from 1 to 64, not \"2.5\""},
        {{"--jobs=65"}, "--jobs needs a whole number from 1 to 64, not \"65\""},
        {{"--inc=90.5"}, "--inc needs a number from -90 to 90 degrees, not \"90.5\""},
        {{"--inc", "north"}, "--inc needs a number from -90 to 90 degrees, not \"north\""},
        {{"--inc", "nan"}, "--inc needs a number from -90 to 90 degrees, not \"nan\""},
        {{"--inc", "+-5"}, "--inc needs a number from -90 to 90 degrees, not \"+-5\""},
        {{"--step", "0"}, "--step needs a positive number, not \"0\""},
        {{"--step", "inf"}, "--step needs a positive number, not \"inf\""},
        {{"--step", "1e999"}, "--step needs a positive number, not \"1e999\""},
        {{"--dropout", "1"}, "--dropout needs a number from 0 to below 1, not \"1\""},
        {{"--windows", "100,0,300"}, "--windows needs a positive number, not \"0\""},
        {{"--windows", "100,,300"}, "--windows needs a positive number, not \"\""},
        {{"--origin", "1"}, "--origin needs 2 comma-separated numbers, not \"1\""},
        {{"--origin", "1,2,3"}, "--origin needs 2 comma-separated numbers, not \"1,2,3\""},
        {{"--origin", "5,1"}, "--origin needs increasing numbers, not \"5,1\""},
        {{"--gap", "1,2", "--gap", "4,3"}, "--gap needs increasing numbers, not \"4,3\""},
        {{"--reach", "-5%"}, "--reach needs a number of 0 or more or a percentage such as 10%, not \"-5%\""},
        {{"--reach", "%"}, "--reach needs a number of 0 or more or a percentage such as 10%, not \"%\""},
        {{"--resample=0"}, "--resample needs a positive number, not \"0\""},
    };
    for (const Case& c : cases) {
        std::string line;
        // Quotes each argument so that an empty one can be seen in a failure.
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        EXPECT_EQ(refusal(c.arguments), c.message) << line;
    }
}

TEST(Options, ReadsValuesInEitherSpellingAndOperandsAnywhere) {
    // Only the first "=" separates name from value, so --out receives "a=b". --resample takes a
    // value only after "=", so it leaves the next argument alone. After "--" even --quiet is an
    // operand.
    const Arguments parsed({"deck", "--out=a=b", "-j", "8", "--inc", "-12.5", "--windows=+50,1e2", "--gap", "1,2", "--gap=3,4",
                            "--reach", "12.5%", "--resample", "--unit=", "--", "--quiet", "-"},
                           definitions());
    EXPECT_EQ(parsed.operands(), (std::vector<std::string>{"deck", "--quiet", "-"}));
    EXPECT_EQ(parsed.text("--out"), "a=b");
    EXPECT_EQ(parsed.integer("--jobs"), 8);
    EXPECT_EQ(parsed.number("--inc"), -12.5);
    // A leading plus and an exponent are both read: "+50" is 50 and "1e2" is 100.
    EXPECT_EQ(parsed.numbers("--windows"), (std::vector<double>{50.0, 100.0}));
    // Each use of --gap keeps its own list; the two are not merged into one.
    EXPECT_EQ(parsed.numberLists("--gap"), (std::vector<std::vector<double>>{{1.0, 2.0}, {3.0, 4.0}}));
    const std::optional<Quantity> reach = parsed.numberOrPercent("--reach");
    ASSERT_TRUE(reach);
    // The percentage stays as written, 12.5 and not 0.125; the flag tells the caller to scale it.
    EXPECT_EQ(reach->value, 12.5);
    EXPECT_TRUE(reach->percent);
    // Given without its value: there, with no value to read.
    EXPECT_TRUE(parsed.has("--resample"));
    EXPECT_EQ(parsed.number("--resample"), std::nullopt);
    // An option given with an empty value differs from one not given: --unit reads as "", --colour
    // below as nothing.
    EXPECT_EQ(parsed.text("--unit"), "");
    EXPECT_FALSE(parsed.has("--quiet"));
    EXPECT_EQ(parsed.text("--colour"), std::nullopt);

    // A value that looks like an option is still the value of the option before it.
    const Arguments negative({"--inc", "-90", "--out", "--quiet"}, definitions());
    // -90 is also the closed lower end of the range, so the limit itself is accepted.
    EXPECT_EQ(negative.number("--inc"), -90.0);
    EXPECT_EQ(negative.text("--out"), "--quiet");
    EXPECT_FALSE(negative.has("--quiet"));
}

TEST(Options, RefusesAValueByTheDescriptionOfItsOption) {
    // With no type named the value is plain text, so "ab" passes the constructor. The
    // one-character rule exists only as the description, which supplies the words of the message.
    std::vector<OptionDefinition> table = {{"--delimiter", "", Kind::value, "", "C", {.description = "one character"}}};
    const Arguments parsed({"--delimiter", "ab"}, table);
    try {
        parsed.refuse("--delimiter", "ab");
        // Reached only if refuse() returns instead of throwing; without it such a return would
        // pass unnoticed.
        ADD_FAILURE() << "not refused";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "--delimiter needs one character, not \"ab\"");
    }
}

} // namespace
} // namespace cli
