// Random and mutated decks through the reader: every outcome is values or an input error report.
#include "files/deck_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/deck_input.hpp"
#include "string_channel.hpp"
#include "temporary_directory.hpp"

namespace {

using namespace std::string_view_literals;

using files::DeckReader;
using files::ErrorCode;
using files::RunError;

// Characters that matter to the reader, drawn more often than the rest.
constexpr std::string_view syntax = "0123456789+-.eEdD#*/,  \t\n\n\r'(\x1a";

char randomByte(std::mt19937& random) {
    const auto roll = random() % 100;
    if (roll < 85) return syntax[random() % syntax.size()];
    if (roll < 90) return '\0';
    return static_cast<char>(random() % 256);
}

std::string randomDeck(std::mt19937& random) {
    std::string deck;
    const auto length = random() % 160;
    for (std::size_t i = 0; i < length; ++i) deck += randomByte(random);
    return deck;
}

std::string mutatedDeck(std::mt19937& random) {
    std::string deck = "56000. 65. 30.\r\n2, 15.\r\n1 3\r\n";
    for (int i = 0; i < 12; ++i) deck += std::to_string(i * 10) + ". " + std::to_string(100 + i) + ".5\r\n";
    deck += '\x1a';
    const auto mutations = 1 + random() % 6;
    for (std::size_t m = 0; m < mutations; ++m) {
        const std::size_t at = random() % (deck.size() + 1);
        switch (random() % 4) {
        case 0: deck.insert(at, 1, randomByte(random)); break;
        case 1: if (at < deck.size()) deck.erase(at, 1); break;
        case 2: if (at < deck.size()) deck[at] = randomByte(random); break;
        default: deck.insert(at, deck.substr(at / 2, random() % 20)); break;
        }
    }
    return deck;
}

const std::set<ErrorCode> readCodes = {
    ErrorCode::F6100, ErrorCode::F6101, ErrorCode::F6102, ErrorCode::F6103, ErrorCode::F6104, ErrorCode::F6302,
    ErrorCode::F6303, ErrorCode::F6501, ErrorCode::F6502, ErrorCode::F6503, ErrorCode::F6504,
};

void appendNumber(std::string& out, double value) {
    char text[40];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    out += ' ';
}

// Runs the tasks last first, so that a piece read out of turn shows.
const DeckReader::ParallelFor backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = count; i-- > 0;) task(i);
};

// Reads a deck as a driver does and describes everything it read, or how it failed. In bulk,
// profile records of the usual form are read in runs (converted in pieces when `parallel` is
// given), the others one by one.
std::string readAsDriver(files::Units& units, bool bulk = false, const DeckReader::ParallelFor* parallel = nullptr) {
    DeckReader reader(units);
    std::string out;
    try {
        double totf = 0, inc = 0, str = 0, tol = 0;
        std::int32_t nspan = 0;
        reader.readList({totf, inc, str});
        reader.readList({nspan, tol});
        std::vector<std::int32_t> spans;
        reader.readIntegers(std::clamp(nspan, -3, 40), spans);
        for (double v : {totf, inc, str, tol}) appendNumber(out, v);
        for (std::int32_t span : spans) out += std::to_string(span) + ' ';
        out += "| ";
        if (parallel != nullptr) reader.setReadAhead(std::size_t{1} << 20);
        std::vector<double> positions(1 << 16), fields(1 << 16);
        for (std::size_t point = 0; point < positions.size();) {
            std::size_t records = 0;
            if (bulk) records = reader.readPlainPairs(&positions[point], &fields[point], positions.size() - point, parallel);
            if (records == 0) {
                double position = 0, field = 0;
                if (reader.readList({position, field}, true) == DeckReader::Result::endOfDeck) return out + "END";
                positions[point] = position;
                fields[point] = field;
            }
            for (const std::size_t end = point + std::max<std::size_t>(records, 1); point < end; ++point) {
                appendNumber(out, positions[point]);
                appendNumber(out, fields[point]);
            }
        }
        ADD_FAILURE() << "more profile records than the deck has lines";
    } catch (const RunError& error) {
        EXPECT_TRUE(error.isInputError());
        EXPECT_EQ(error.statement(), files::Statement::read);
        EXPECT_TRUE(readCodes.count(error.code()) > 0) << files::codeText(error.code());
        EXPECT_FALSE(error.report({"dyke", 39}).empty());
        out += files::codeText(error.code());
    }
    return out;
}

class DeckFuzz : public files::testing::InTemporaryDirectory {};

// The console delivers the deck line by line, a file through the whole buffer: both must read alike.
TEST_F(DeckFuzz, EveryDeckGivesValuesOrAnErrorReport) {
    std::mt19937 random(1983);
    for (int n = 0; n < 3000; ++n) {
        const std::string deck = n % 2 == 0 ? randomDeck(random) : mutatedDeck(random);
        files::ScriptedConsole console(deck);
        files::Units fromConsole("dyke", {"CON"}, console);
        const std::string viaConsole = readAsDriver(fromConsole);

        writeFile("deck.dat", deck);
        files::ScriptedConsole unused;
        files::Units fromFile("dyke", {"deck.dat"}, unused);
        EXPECT_EQ(readAsDriver(fromFile), viaConsole) << "deck " << n;
    }
}

// Decks of plain decimal numbers of every length around the 15 digits that are converted
// straight from the buffer: read from a file they take that path, read from a console that
// hands out one byte at a time they never do, and both must give the same bits.
std::string numberDeck(std::mt19937& random) {
    std::string deck = "56000. 65. 30.\n2, 15.\n1 3\n";
    const auto records = random() % 40;
    for (std::size_t r = 0; r < records; ++r) {
        for (int item = 0; item < 2; ++item) {
            if (random() % 4 == 0) deck += random() % 2 == 0 ? "-" : "+";
            const auto digits = 1 + random() % 20;
            const auto point = random() % (digits + 2);
            for (std::size_t d = 0; d < digits; ++d) {
                if (d == point) deck += '.';
                deck += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
            }
            if (point == digits) deck += '.';
            constexpr std::string_view separators[] = {" ", "\t", ",", "\n", "\r\n", "  ", ", "};
            deck += separators[random() % std::size(separators)];
        }
        deck += "\n";
    }
    return deck;
}

TEST_F(DeckFuzz, NumbersReadStraightFromTheBufferGiveTheSameBits) {
    std::mt19937 random(2718);
    for (int n = 0; n < 2000; ++n) {
        const std::string deck = n % 3 == 0 ? mutatedDeck(random) : numberDeck(random);
        files::ScriptedConsole console(deck);
        console.setFetchLimit(1);
        files::Units fromConsole("dyke", {"CON"}, console);
        const std::string byteByByte = readAsDriver(fromConsole);

        writeFile("deck.dat", deck);
        files::ScriptedConsole unused;
        files::Units fromFile("dyke", {"deck.dat"}, unused);
        EXPECT_EQ(readAsDriver(fromFile), byteByByte) << "deck " << n << ": " << deck;
    }
}

// Long decks of the usual lines, now and then one of another form: read in bulk, also in
// pieces on "threads", they give what reading record by record gives, and the same failure.
std::string longDeck(std::mt19937& random) {
    std::string deck = "56000. 65. 30.\n2, 15.\n1 3\n";
    constexpr std::string_view separators[] = {" ", "\t", ",", "  ", ", ", " \t"};
    constexpr std::string_view ends[] = {"\n", "\n", "\n", "\r\n", " note\n", "/\n", ",9\n", "\t\r\n"};
    constexpr std::string_view others[] = {
        "1.0e3 2.\n", "\n", "  \n", "3*1.\n", "1.\n2.\n", ", 1.\n", "1. 2.\x1a\n", "1 ,2\n",
        "12345678901234567 1\n", "1.5\r2.5\n", "1. 2\0\n", "7. /\n", "1 2", "1. 2.5 .\x1a\x1a", "-.5 +.25\n"};
    const auto lines = 20000 + random() % 20000;
    for (std::size_t line = 0; line < lines; ++line) {
        if (random() % 4000 == 0) {
            deck += others[random() % std::size(others)];
            continue;
        }
        deck += std::to_string(random() % 100000) + "." + std::to_string(random() % 100);
        deck += separators[random() % std::size(separators)];
        if (random() % 3 == 0) deck += "-";
        deck += std::to_string(random() % 1000) + "." + std::to_string(random() % 10);
        deck += ends[random() % std::size(ends)];
    }
    if (random() % 2 == 0) deck += "4. bad\n";
    return deck;
}

// Where two long readings part, with a little of each around it.
std::string whereTheyDiffer(const std::string& one, const std::string& other) {
    const auto at = static_cast<std::size_t>(std::mismatch(one.begin(), one.begin() + std::min(one.size(), other.size()),
                                                           other.begin()).first - one.begin());
    if (at == one.size() && at == other.size()) return {};
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at " + std::to_string(at) + ": \"" + one.substr(from, 80) + "\" against \"" + other.substr(from, 80) + "\"";
}

TEST_F(DeckFuzz, PlainRecordsReadInBulkGiveTheSameRecords) {
    std::mt19937 random(4242);
    for (int n = 0; n < 12; ++n) {
        writeFile("deck.dat", longDeck(random));
        files::ScriptedConsole unused;
        files::Units oneByOne("dyke", {"deck.dat"}, unused);
        const std::string expected = readAsDriver(oneByOne);
        files::Units inRuns("dyke", {"deck.dat"}, unused);
        EXPECT_EQ(whereTheyDiffer(readAsDriver(inRuns, true), expected), "") << "deck " << n;
        files::Units inPieces("dyke", {"deck.dat"}, unused);
        EXPECT_EQ(whereTheyDiffer(readAsDriver(inPieces, true, &backwards), expected), "") << "deck " << n;
    }
}

// What the input hands out, with a line skipped wherever the random stream says so.
std::string characters(const std::string& bytes, std::size_t capacity, std::size_t chunk, unsigned seed) {
    files::testing::StringChannel channel(bytes, chunk);
    files::DeckInput input(capacity);
    input.attach(channel);
    std::mt19937 skips(seed);
    std::string out;
    for (;;) {
        if (skips() % 16 == 0) {
            input.skipLine();
            out += "<skip>";
        }
        const int c = input.peek();
        if (c == files::DeckInput::end) return out;
        out += static_cast<char>(c);
        input.advance();
    }
}

TEST(DeckInputFuzz, BufferSizeNeverChangesTheCharacters) {
    std::mt19937 random(7);
    constexpr std::string_view lineBytes = "ab \r\r\n\n\n\x1a\x1a\0\0"sv;
    for (int n = 0; n < 2000; ++n) {
        std::string bytes;
        const auto length = random() % 64;
        for (std::size_t i = 0; i < length; ++i) bytes += lineBytes[random() % lineBytes.size()];
        const unsigned seed = random();
        const std::string expected = characters(bytes, 65536, 1 << 20, seed);
        for (const std::size_t capacity : {1, 2, 3, 7}) {
            EXPECT_EQ(characters(bytes, capacity, 1 + random() % 5, seed), expected) << "case " << n;
        }
    }
}

} // namespace
