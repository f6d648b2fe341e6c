#include "files/deck_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/deck_input.hpp"
#include "string_channel.hpp"
#include "temporary_directory.hpp"

namespace {

using files::DeckReader;
using files::ErrorCode;
using files::RunError;

constexpr std::int32_t untouchedInteger = -777;
constexpr double untouchedReal = -777.25;

void appendValue(std::string& out, double value) {
    if (value == untouchedReal) {
        out += '_';
        return;
    }
    char text[40];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void appendValue(std::string& out, std::int32_t value) {
    if (value == untouchedInteger) {
        out += '_';
        return;
    }
    out += std::to_string(value);
}

DeckReader::Result readShape(DeckReader& reader, std::string_view shape, bool atEndAllowed, std::string& out) {
    std::vector<double> reals(shape.size(), untouchedReal);
    std::vector<std::int32_t> integers(shape.size(), untouchedInteger);
    std::vector<files::ListItem> items;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        items.push_back(shape[i] == 'i' ? files::ListItem(integers[i]) : files::ListItem(reals[i]));
    }
    DeckReader::Result result = DeckReader::Result::ok;
    switch (items.size()) {
    case 0: result = reader.readList({}, atEndAllowed); break;
    case 1: result = reader.readList({items[0]}, atEndAllowed); break;
    case 2: result = reader.readList({items[0], items[1]}, atEndAllowed); break;
    case 3: result = reader.readList({items[0], items[1], items[2]}, atEndAllowed); break;
    case 4: result = reader.readList({items[0], items[1], items[2], items[3]}, atEndAllowed); break;
    default: ADD_FAILURE() << "shape too long: " << shape;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) out += ' ';
        if (shape[i] == 'i') appendValue(out, integers[i]);
        else appendValue(out, reals[i]);
    }
    return result;
}

DeckReader::Result readSpan(DeckReader& reader, std::int32_t count, bool atEndAllowed, std::string& out) {
    std::vector<std::int32_t> values;
    const DeckReader::Result result = reader.readIntegers(count, values, atEndAllowed);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(values[i]);
    }
    out += ']';
    return result;
}

// Runs read statements on `deck` (read from the console device) and describes what they gave.
// Each word of `script` is one statement: a letter per item ('r' a double, 'i' an integer), or
// "s" and a count for a run of integers; a trailing "!" allows the end of the deck. Statements
// are separated by " | " in the result, an item left unchanged shows as "_", the end of the deck
// as "END", and a refusal as its code, which ends the script.
std::string readDeck(std::string deck, std::string_view script) {
    files::ScriptedConsole console(std::move(deck));
    files::Units units("dyke", {"CON"}, console);
    DeckReader reader(units);
    std::string out;
    try {
        while (!script.empty()) {
            const std::size_t blank = script.find(' ');
            std::string_view word = script.substr(0, blank);
            script = blank == std::string_view::npos ? std::string_view{} : script.substr(blank + 1);
            if (!out.empty()) out += " | ";
            const bool atEndAllowed = word.ends_with('!');
            if (atEndAllowed) word.remove_suffix(1);
            DeckReader::Result result = DeckReader::Result::ok;
            if (word.starts_with('s')) {
                std::int32_t count = 0;
                std::from_chars(word.data() + 1, word.data() + word.size(), count);
                result = readSpan(reader, count, atEndAllowed, out);
            } else {
                result = readShape(reader, word, atEndAllowed, out);
            }
            if (result == DeckReader::Result::endOfDeck) out += " END";
        }
    } catch (const RunError& error) {
        EXPECT_TRUE(error.isInputError());
        EXPECT_EQ(error.statement(), files::Statement::read);
        EXPECT_EQ(error.fileName(), "CON");
        out += files::codeText(error.code());
    }
    return out;
}

struct ReadCase {
    std::string deck;
    std::string_view script;
    std::string_view expected;
};

void checkCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        EXPECT_EQ(readDeck(c.deck, c.script), c.expected) << "deck: \"" << c.deck << "\"  script: " << c.script;
    }
}

TEST(DeckReader, ReadsTheWorkedExampleDeck) {
    checkCases({
        {"56000. 65. 30.\n2, 15.\n1 3\n0. 120.5\n10.,131.25\n", "rrr ir s2 rr! rr! rr!",
         "56000 65 30 | 2 15 | [1 3] | 0 120.5 | 10 131.25 | _ _ END"},
    });
}

TEST(DeckReader, BlanksCommasAndNullValues) {
    checkCases({
        {"56000.\n65. 30.\n", "rrr", "56000 65 30"},         // a record spread over lines
        {"\n\n  1\t2\t\t3\n", "rrr", "1 2 3"},               // empty lines, blanks and tabs
        {"56000.,,30.\n", "rrr", "56000 _ 30"},               // two commas in a row
        {",65.,30.\n", "rrr", "_ 65 30"},                     // a comma at the start of the statement
        {"1 , 2 ,3\n", "rrr", "1 2 3"},                       // commas absorbed by blanks
        {"1 , , 3\n", "rrr", "1 _ 3"},                        // absorbed once only
        {"1, ,3\n", "rrr", "1 _ 3"},                          // blanks after a comma change nothing
        {"1\n,2 3\n", "rrr", "1 2 3"},                        // absorbed by a line end
        {"1,\n,3\n", "rrr", "1 _ 3"},                         // a skipped line end does not absorb
        {"1 2,\n", "rrr", "F6501"},                           // a trailing comma is no value
        {"2, 15. 99\n1 3\n", "ir s2", "2 15 | [1 3]"},        // surplus values skipped
        {"1,,3\n", "s3", "[1 0 3]"},                          // a null span value counts as zero
        {",,3\n", "s3", "[0 0 3]"},
        {"1,2\n", "s3", "F6501"},
    });
}

TEST(DeckReader, RepeatCounts) {
    checkCases({
        {"3*0\n", "rrr", "0 0 0"},
        {"2* 30.\n", "rrr", "_ _ 30"},                        // r* alone: r null values
        {"2*,4\n", "rrr", "_ _ 4"},
        {"2*5\n", "ir", "5 5"},                               // one repeated value, two item types
        {"2*5.5\n", "ri", "F6101"},
        {"3*7\n8\n", "rr rr!", "7 7 | 8 _ END"},              // a pending repeat ends with its statement
        {"1 2*4 9\n", "rrrr", "1 4 4 9"},
        {"2147483647*1\n", "s5", "[1 1 1 1 1]"},
        {"2147483647*\n", "s2000000000", "[]"},              // nothing reserved from the count
        {"+2*1\n", "rr", "1 1"},
        {"0*5\n", "rr", "F6502"},
        {"-2*5\n", "rr", "F6502"},
        {"*5\n", "rr", "F6502"},                              // only an empty count is F6502
        {"-*5\n", "rr", "F6101"},                             // a sign or radix with no digit
        {"+*\n", "rr", "F6101"},
        {"16#*5\n", "rr", "F6101"},
        {"#*5\n", "rr", "F6101"},
        {"2*3*4\n", "rr", "F6503"},
        {"x*5\n", "rr", "F6101"},                             // the count is read as an integer
        {"2147483648*1\n", "rr", "F6100"},
        {"2*'x'\n", "rr", "F6504"},
    });
}

TEST(DeckReader, SlashLeavesTheRestUnchanged) {
    checkCases({
        {"/\n1 2 3\n", "rrr rrr", "_ _ _ | 1 2 3"},
        {"1 / 3\n4 5 6\n", "rrr rrr", "1 _ _ | 4 5 6"},
        {"1/3\n", "rrr", "1 _ _"},
        {"2*5/ 9\n", "rrrr", "5 5 _ _"},                      // the repeat is taken before the "/"
        {"1 2/\n", "s2000000000", "[1 2]"},
    });
}

TEST(DeckReader, StatementEndsAtItsLineUnlessALineEndWasPassedInTheLastValue) {
    checkCases({
        {"100.\n5. 7.\n", "rr! rr!", "100 5 | _ _ END"},      // line end was 100's separator: 7 skipped
        {"100. \n5. 7.\n", "rr! rr!", "100 5 | 7 _ END"}, // line end within the reading of 5
        {"100., 5., 7.\n8. 9.\n", "rr rr", "100 5 | 8 9"},
        {"1\n\n2 3\n4 5\n", "rr rr", "1 2 | 3 4"},            // the empty line lies within 2's reading
        {"1 2\n", "rr! rr!", "1 2 | _ _ END"},                // 2's own separator: nothing skipped
        {"0 15.\nanything 1 2\n3. 4.\n", "ir s0 rr! rr!", "0 15 | [] | 3 4 | _ _ END"},
        {"-4 15.\n\n3. 4.\n", "ir s-4 rr!", "-4 15 | [] | 3 4"},
        {"0 15.\n", "ir s0", "0 15 | F6501"},                 // the empty span record needs its line
        {"0 15.\nlast", "ir s0 rr!", "0 15 | [] | _ _ END"},
        {"0 15.\n", "ir s0!", "0 15 | [] END"},
        {"1 2 3\n", "rrr rr!", "1 2 3 | _ _ END"},
        {"1 2 3\n", "rrr rr", "1 2 3 | F6501"},
        {"100.\n", "rr!", "100 _ END"},                       // an incomplete last record
    });
}

TEST(DeckReader, LineEnds) {
    checkCases({
        {"1 2\r\n3 4\r\n", "rr rr rr!", "1 2 | 3 4 | _ _ END"},
        {"1 2\n3 4", "rr rr rr!", "1 2 | 3 4 | _ _ END"},     // no line end on the last line
        {"1 2\rhidden 9\n3 4\n", "rr rr", "1 2 | 3 4"},        // a lone CR hides the next line
        {"1\r5\n2\n", "rr", "1 2"},
        {"1 2\r3 4", "rr rr!", "1 2 | _ _ END"},
        {"1 2\n\x1a", "rr rr!", "1 2 | _ _ END"},
        {std::string("1 2\n\0\x1a\0", 6), "rr rr!", "1 2 | _ _ END"},
        {"1 2\x1a", "rr rr!", "1 2 | _ _ END"},
        {"1 2\n\x1a\n3 4\n", "rr rr!", "1 2 | F6103"},         // not at the very end: data
        {std::string("1\0 2", 4), "rr", "F6103"},
    });
}

TEST(DeckReader, IntegerValues) {
    checkCases({
        {"16#1F #1f 36#z\n", "s3", "[31 31 35]"},
        {"-2#101 +8#17 10#99\n", "s3", "[-5 15 99]"},
        {"2147483647 -2147483647 +7\n", "s3", "[2147483647 -2147483647 7]"},
        {std::string(200, '0') + "42\n", "s1", "[42]"},       // any length
        {"2147483648\n", "s1", "F6100"},
        {"-2147483648\n", "s1", "F6100"},
        {"16#80000000\n", "s1", "F6100"},
        {"3.0\n", "ir", "F6101"},
        {"1E5\n", "s1", "F6101"},
        {"8#8\n", "s1", "F6101"},
        {"16#-1\n", "s1", "F6101"},
        {"+\n", "s1", "F6101"},
        {"16#\n", "s1", "F6101"},
        {"99999999999x\n", "s1", "F6101"},                   // character faults before magnitude
        {"16#1#2\n", "s1", "F6302"},
        {"1#1\n", "s1", "F6303"},
        {"37#1\n", "s1", "F6303"},
        {"0#1\n", "s1", "F6303"},
        {"99999999999#1\n", "s1", "F6303"},
    });
}

TEST(DeckReader, RealValues) {
    const std::string hundred = "1." + std::string(98, '0');
    checkCases({
        {"1.5e3 1.5D3 1.5+3 1.5E+3\n", "rrrr", "1500 1500 1500 1500"},
        {"15d-1 1.5-3 -.5 5.\n", "rrrr", "1.5 0.0015 -0.5 5"},
        {"17 +0.25 -0 000.000125\n", "rrrr", "17 0.25 -0 0.000125"},
        // 18 significant digits: the 19th digit does not reach the rounding midpoint above 1
        {"1.000000000000000111 1.00000000000000012\n", "rr", "1 1.0000000000000002"},
        {"1000000000000000065\n", "r", "1e+18"},
        {"123456789012345678999999e-6\n", "r", "123456789012345680"},
        {"1.7976931348623158e308 1e-400 -1e-400 4.9e-324\n", "rrrr", "1.7976931348623157e+308 0 -0 5e-324"},
        {"1E" + std::string(30, '9') + "\n", "r", "F6104"},
        {"1E-" + std::string(30, '9') + "\n", "r", "0"},
        {"1.7976931348623159e308\n", "r", "F6104"},
        {"-1e400\n", "r", "F6104"},
        {hundred + "\n", "r", "1"},                           // 100 characters
        {hundred + "0\n", "r", "F6103"},                      // 101
        {"1.5E\n", "r", "F6103"},
        {"1.5E+\n", "r", "F6103"},
        {"1.5-\n", "r", "F6103"},
        {"1.2.3\n", "r", "F6103"},
        {"12x5\n", "r", "F6103"},
        {".\n", "r", "F6103"},
        {"E5\n", "r", "F6103"},
        {"1.5E3.0\n", "r", "F6103"},
        {"16#1F\n", "r", "F6103"},
        {"..5\n", "r", "F6102"},
        {"-.. \n", "r", "F6102"},
        {"'abc'\n", "r", "F6504"},
        {"(1.,2.)\n", "r", "F6504"},
        {"'1'\n", "s1", "F6504"},
    });
}

// Valid reals of up to 18 significant digits read exactly as the C library reads them.
TEST(DeckReader, RealsMatchCorrectlyRoundedConversion) {
    std::mt19937 random(20240611);
    std::string deck;
    std::vector<std::string> canonical;
    for (int n = 0; n < 4000; ++n) {
        std::string digits;
        const int count = std::uniform_int_distribution<int>(1, 18)(random);
        for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
        const auto point = std::uniform_int_distribution<std::size_t>(0, digits.size())(random);
        const char* sign = random() % 3 == 0 ? "-" : "";
        const int exponent = std::uniform_int_distribution<int>(-340, 330)(random);
        std::string mantissa = std::string(sign) + digits.substr(0, point) + "." + digits.substr(point);
        canonical.push_back(mantissa + "e" + std::to_string(exponent));
        static constexpr const char* marks[] = {"E", "e", "D", "d", ""};
        const char* mark = marks[random() % 5];
        std::string written = mantissa + mark;
        if (exponent >= 0 && (*mark == '\0' || random() % 2 == 0)) written += '+'; // "1.5+3" needs its sign
        deck += written + std::to_string(exponent) + "\n";
    }
    files::ScriptedConsole console(deck);
    files::Units units("dyke", {"CON"}, console);
    DeckReader reader(units);
    for (const std::string& text : canonical) {
        errno = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        double value = 0;
        try {
            ASSERT_EQ(reader.readList({value}), DeckReader::Result::ok);
            EXPECT_EQ(value, expected) << text;
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        } catch (const RunError& error) {
            EXPECT_EQ(error.code(), ErrorCode::F6104) << text;
            EXPECT_TRUE(std::isinf(expected)) << text;
        }
    }
}

class DeckFile : public files::testing::InTemporaryDirectory {};

// The parameter record, the span-count record and the span record of a deck with two spans.
constexpr std::string_view deckHead = "56000. 65. 30.\n2 15.\n1 3\n";

struct Profile {
    std::vector<double> positions;
    std::vector<double> fields;
};

// Reads a whole deck as a driver does, returning the profile.
Profile readAll(DeckReader& reader) {
    double totf = 0, inc = 0, str = 0, tol = 0;
    std::int32_t nspan = 0;
    std::vector<std::int32_t> spans;
    reader.readList({totf, inc, str});
    reader.readList({nspan, tol});
    reader.readIntegers(nspan, spans);
    Profile profile;
    for (;;) {
        double position = 0, field = 0;
        if (reader.readList({position, field}, true) == DeckReader::Result::endOfDeck) break;
        profile.positions.push_back(position);
        profile.fields.push_back(field);
    }
    return profile;
}

TEST_F(DeckFile, ReadsALargeDeckThroughItsBuffer) {
    std::string deck(deckHead);
    const int points = 200000;
    for (int i = 0; i < points; ++i) deck += std::to_string(i) + ".5 " + std::to_string(i % 977) + ".25\r\n";
    deck += std::string(70000, '\x1a'); // padding longer than the buffer
    writeFile("deck.dat", deck);
    files::ScriptedConsole console;
    files::Units units("edgefit", {"deck.dat"}, console);
    DeckReader reader(units);
    const Profile profile = readAll(reader);
    ASSERT_EQ(profile.positions.size(), static_cast<std::size_t>(points));
    for (int i = 0; i < points; i += 997) {
        EXPECT_EQ(profile.positions[i], i + 0.5);
        EXPECT_EQ(profile.fields[i], i % 977 + 0.25);
    }
}

std::string failureReport(std::string_view program, std::int32_t line, int reads) {
    files::ScriptedConsole console;
    files::Units units(program, {"deck.dat"}, console);
    DeckReader reader(units);
    try {
        std::string ignored;
        const std::string_view script[] = {"rrr", "ir", "", "rr"};
        for (int i = 0; i < reads; ++i) {
            if (i == 2) readSpan(reader, 2, false, ignored);
            else readShape(reader, script[i], i == 3, ignored);
        }
    } catch (const RunError& error) {
        return error.report({program, line});
    }
    return "no failure";
}

TEST_F(DeckFile, ErrorReportsAreExact) {
    writeFile("deck.dat", std::string(deckHead) + "0. 12x5\n");
    EXPECT_EQ(failureReport("dyke", 39, 4), "\r\ndyke(39) : run-time error F6103: READ(deck.dat)\r\n- invalid REAL\r\n");

    writeFile("deck.dat", "56000. 65. 30.\n");
    EXPECT_EQ(failureReport("edgefit", 25, 2),
              "\r\nedgefit(25) : run-time error F6501: READ(deck.dat)\r\n- end of file encountered\r\n");

    writeFile("deck.dat", "56000. ..5 30.\n");
    EXPECT_EQ(failureReport("edgefit", 24, 1),
              "\r\nedgefit(24) : run-time error F6102: READ(deck.dat)\r\n"
              "- REAL indefinite ( uninitialized or previous error )\r\n");

    writeFile("deck.dat", "56000. 65. 30.\n2 15.\n1 16#1#2\n");
    EXPECT_EQ(failureReport("dyke", 26, 3),
              "\r\ndyke(26) : run-time error F6302: READ(deck.dat)\r\n- multiple radix specifiers\r\n");
}

// The character stream under the reader, through buffers and reads of every small size.

// The characters the input hands out; "~" in `script` skips the rest of a line at that point.
std::string stream(const std::string& bytes, std::size_t capacity, std::size_t chunk, std::string_view script = {}) {
    files::testing::StringChannel channel(bytes, chunk);
    files::DeckInput input(capacity);
    input.attach(channel);
    std::string out;
    std::size_t step = 0;
    for (;;) {
        if (step < script.size() && script[step++] == '~') {
            input.skipLine();
            out += '~';
            continue;
        }
        const int c = input.peek();
        if (c == files::DeckInput::end) break;
        EXPECT_EQ(input.peek(), c);
        out += static_cast<char>(c);
        input.advance();
    }
    EXPECT_EQ(input.peek(), files::DeckInput::end);
    return out;
}

TEST(DeckInput, FoldsLineEndsAndDropsTrailingPadding) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\nb", "a\nb"},
        {"a\rhidden\nb\n", "a\nb\n"},
        {"a\rno line feed", "a\n"},
        {"\r\r\n\n", "\n\n"},
        {"ab\n\x1a", "ab\n"},
        {"ab\0\0\x1a\0"s, "ab"},
        {"a\0b"s, "a\0b"s},
        {"a\x1a\x1a b", "a\0\0 b"s},
        {"a\x1a\r\n", "a\0\n"s},
        {std::string("x").append(11, '\x1a').append("y"), std::string("x").append(11, '\0').append("y")},
        {std::string("x").append(11, '\0'), "x"},
        {"\x1a", ""},
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) {
        for (const std::size_t capacity : {1, 2, 3, 5, 65536}) {
            for (const std::size_t chunk : {1, 2, 7, 1 << 20}) {
                EXPECT_EQ(stream(bytes, capacity, chunk), expected) << "bytes: " << bytes << " capacity " << capacity << " chunk " << chunk;
            }
        }
    }
}

TEST(DeckInput, SkipsTheRestOfALine) {
    for (const std::size_t capacity : {1, 3, 65536}) {
        EXPECT_EQ(stream("ab\ncd\r\nef\rgh\nij", capacity, 2, "a~~~"), "a~~~ij");
        EXPECT_EQ(stream("ab\n", capacity, 2, "~~"), "~~");
    }
}

} // namespace
