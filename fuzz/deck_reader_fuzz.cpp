// The deck reader, differential: one deck read from a file through the normal buffer, also with
// its plain profile records taken in runs, and from the console a line at a time with raw reads
// of 1 or of 7 bytes, and character by character
// through the normal input buffer and through one of 1 or of an odd size fed in odd pieces, must
// give the same values (or the same input error) and the same characters.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "files/deck_input.hpp"
#include "files/deck_reader.hpp"
#include "files/tests/string_channel.hpp"
#include "files/units.hpp"
#include "fuzz_support.hpp"
#include "files/console.hpp"

namespace {

using files::DeckReader;

void appendNumber(std::string& out, double value) {
    char text[40];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    out += ' ';
}

// Reads a deck as the programs do and describes everything read, or how the reading failed;
// `inRuns` takes the plain profile records in runs, as a run on a disk deck does.
std::string readAsDriver(files::Units& units, bool inRuns = false) {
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
        double positions[3], fields[3];
        for (;;) {
            const std::size_t plain = inRuns ? reader.readPlainPairs(positions, fields, std::size(positions)) : 0;
            for (std::size_t i = 0; i < plain; ++i) {
                appendNumber(out, positions[i]);
                appendNumber(out, fields[i]);
            }
            if (plain > 0) continue;
            double position = 0, field = 0;
            if (reader.readList({position, field}, true) == DeckReader::Result::endOfDeck) return out + "END";
            appendNumber(out, position);
            appendNumber(out, field);
        }
    } catch (const files::RunError& error) {
        FUZZ_CHECK(error.isInputError());
        FUZZ_CHECK(error.statement() == files::Statement::read);
        FUZZ_CHECK(!error.report({"dyke", 39}).empty());
        out += files::codeText(error.code());
    }
    return out;
}

// What the input hands out, with a line skipped wherever `skips` has a bit set.
std::string characters(std::string_view bytes, std::size_t capacity, std::size_t chunk, std::uint64_t skips) {
    files::testing::StringChannel channel(std::string(bytes), chunk);
    files::DeckInput input(capacity);
    input.attach(channel);
    std::string out;
    for (std::uint64_t n = 0;; ++n) {
        if ((skips >> (n % 64)) & 1u) {
            input.skipLine();
            out += "<skip>";
        }
        const int c = input.peek();
        if (c == files::DeckInput::end) return out;
        out += static_cast<char>(c);
        input.advance();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterPrivateFolder();
    const std::string deck(reinterpret_cast<const char*>(data), size);

    fuzz::writeFile("deck.dat", deck);
    files::ScriptedConsole unused;
    files::Units fromFile("dyke", {"deck.dat"}, unused);
    const std::string viaFile = readAsDriver(fromFile);
    files::Units inRuns("dyke", {"deck.dat"}, unused);
    FUZZ_CHECK(readAsDriver(inRuns, true) == viaFile);
    // Which small buffer an input goes through depends on the input itself, so that every input
    // is checked the same way on every run while the corpus covers them all.
    std::uint64_t skips = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i) skips = (skips << 8) | data[i];
    const std::size_t variant = static_cast<std::size_t>(skips % 3);
    skips &= 0x0101010101010101u; // now and then

    files::ScriptedConsole console(deck);
    console.setFetchLimit(variant == 0 ? 1 : 7);
    files::Units fromConsole("dyke", {"CON"}, console);
    FUZZ_CHECK(readAsDriver(fromConsole) == viaFile);

    const std::size_t sizes[][2] = {{1, 1}, {7, 3}, {61, 13}};
    const std::string normal = characters(deck, std::size_t{1} << 16, deck.size() + 1, skips);
    FUZZ_CHECK(characters(deck, sizes[variant][0], sizes[variant][1], skips) == normal);
    return 0;
}
