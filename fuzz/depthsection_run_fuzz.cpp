// A whole run of depthsection in a private folder on a fuzzed deck and report (parts separated
// by NUL bytes: deck, report, unit text, "dyke" for a dyke report, picture options). Status 0 leaves a valid UTF-8,
// well-formed SVG picture and a CSV table of CR LF records; status 1 a message and no output.

#include <algorithm>
#include <sstream>

#include "depthsection/program.hpp"
#include "fuzz_input.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterPrivateFolder();
    fuzz::clearFolder();
    const std::vector<std::string> parts = fuzz::splitParts(data, size, 5);
    fuzz::writeFile("deck.dat", parts[0]);
    fuzz::writeFile("solutions.rep", parts[1]);
    const bool dyke = parts[3].rfind("dyke", 0) == 0;

    std::vector<std::string> arguments = {"deck.dat", dyke ? "--dyke" : "--edge", "solutions.rep", "--csv",
                                          "table.csv", "--svg", "section.svg", "--unit", parts[2]};
    // Picture options from the last part, "OPTION VALUE ..." with the options that name no file.
    std::istringstream words(parts[4]);
    for (std::string option, value; words >> option >> value;) {
        if (option == "--ve" || option == "--depth-range" || option == "--max-depth" || option == "--colour") {
            arguments.push_back(option);
            arguments.push_back(value);
        }
    }
    depthsection::RunOutput output;
    const int status = depthsection::runDepthSection(arguments, output);
    // A unit text of "--help" or "--version" is taken as that option: the text, and no run.
    if (status == 0 && !output.standardOutput.empty()) return -1;
    FUZZ_CHECK(fuzz::readFile("deck.dat") == parts[0]);
    FUZZ_CHECK(fuzz::readFile("solutions.rep") == parts[1]);
    if (status == 0) {
        const std::string picture = fuzz::readFile("section.svg");
        FUZZ_CHECK(fuzz::isValidUtf8(picture));
        FUZZ_CHECK(fuzz::isWellFormedXml(picture));
        const std::string table = fuzz::readFile("table.csv");
        FUZZ_CHECK(fuzz::isValidUtf8(table));
        FUZZ_CHECK(fuzz::hasCrLfRecords(table));
        FUZZ_CHECK(fuzz::folderHolds(4));
    } else {
        FUZZ_CHECK(status == 1);
        FUZZ_CHECK(output.standardError.rfind("depthsection: ", 0) == 0);
        FUZZ_CHECK(output.standardError.back() == '\n');
        FUZZ_CHECK(fuzz::folderHolds(2));
    }
    return 0;
}
