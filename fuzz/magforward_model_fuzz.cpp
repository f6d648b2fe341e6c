// magforward's model reader and the anomaly of what it reads, then a whole run on it (parts
// separated by NUL bytes: the model file, then stations as "position,height" words). A model
// read is sound: every polygon is simple, checked pair by pair for the small ones; a station
// inside or on a body, or not above its top, gets no value. A whole run ends with status 0 and
// its tables, or with status 1, one line of message and no output.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "forward/anomaly.hpp"
#include "forward/model_file.hpp"
#include "forward/outputs.hpp"
#include "forward/polygon_crossing.hpp"
#include "forward/program.hpp"
#include "fuzz_input.hpp"
#include "fuzz_support.hpp"

namespace {

// Polygons up to this many vertices are also checked by testing every pair of edges.
constexpr std::size_t pairwiseLimit = 64;
constexpr std::size_t mostStations = 8;

bool simpleByPairs(const std::vector<forward::Vertex>& v) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (forward::segmentsMeet(v[i], v[i + 1], v[j], v[(j + 1) % n])) return false;
        }
    }
    return true;
}

std::vector<forward::Station> stationsOf(const std::string& text) {
    std::vector<forward::Station> stations;
    std::istringstream words(text);
    for (std::string word; stations.size() < mostStations && words >> word;) {
        const std::size_t comma = word.find(',');
        if (comma == std::string::npos) continue;
        try {
            std::size_t used = 0;
            const double along = std::stod(word.substr(0, comma), &used);
            const double height = std::stod(word.substr(comma + 1));
            if (std::isfinite(along) && std::isfinite(height) && used > 0) stations.push_back({along, 0.0, height});
        } catch (const std::exception&) {
        }
    }
    if (stations.empty()) stations = {{-100.0, 0.0, 0.0}, {0.0, 0.0, 10.0}, {250.0, 0.0, 0.0}, {1000.0, 0.0, 50.0}};
    return stations;
}

std::size_t linesOf(const std::string& text) {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterPrivateFolder();
    fuzz::clearFolder();
    const std::vector<std::string> parts = fuzz::splitParts(data, size, 2);
    const std::string& text = parts[0];
    const std::vector<forward::Station> stations = stationsOf(parts[1]);

    std::vector<forward::Body> bodies;
    try {
        bodies = forward::readModel(text);
    } catch (const forward::ModelError& error) {
        const std::string message = error.what();
        FUZZ_CHECK(!message.empty() && message.find('\n') == std::string::npos);
        FUZZ_CHECK(error.line() >= 0 && static_cast<std::size_t>(error.line()) <= linesOf(text));
    }
    if (!bodies.empty()) {
        for (const forward::Body& body : bodies) {
            FUZZ_CHECK(forward::bodyProblem(body).empty());
            if (const auto* polygon = std::get_if<forward::PolygonShape>(&body.shape)) {
                if (polygon->vertices.size() <= pairwiseLimit) FUZZ_CHECK(simpleByPairs(polygon->vertices));
            }
        }
        const forward::ForwardModel model(bodies, {50000.0, 60.0, 10.0}, {30.0, std::nullopt});
        for (const forward::Station& station : stations) {
            const bool excluded = model.bodyExcluding(station).has_value();
            for (const forward::Component component : {forward::Component::field, forward::Component::dx, forward::Component::dz}) {
                const double value = model.at(station, component);
                if (excluded) FUZZ_CHECK(std::isnan(value));
            }
        }
    }

    // The whole program on the same model and stations.
    fuzz::writeFile("bodies.model", text);
    std::string table = "position,height\n";
    for (const forward::Station& s : stations) {
        table += forward::exactNumber(s.along) + "," + forward::exactNumber(s.height) + "\n";
    }
    fuzz::writeFile("stations.csv", table);
    forward::RunOutput output;
    const int status = forward::runMagforward({"bodies.model", "--totf", "50000", "--inc", "60", "--dec", "10", "--azimuth",
                                               "30", "--stations", "stations.csv", "--csv", "line.csv", "--outline",
                                               "outline.csv", "-q"},
                                              output);
    FUZZ_CHECK(fuzz::readFile("bodies.model") == text);
    if (status == 0) {
        FUZZ_CHECK(!bodies.empty());
        FUZZ_CHECK(output.standardError.empty());
        FUZZ_CHECK(linesOf(fuzz::readFile("line.csv")) == stations.size() + 2);
        FUZZ_CHECK(fuzz::folderHolds(4));
    } else {
        FUZZ_CHECK(status == 1);
        const std::string& message = output.standardError;
        FUZZ_CHECK(message.rfind("magforward: ", 0) == 0);
        FUZZ_CHECK(message.back() == '\n' && message.find('\n') == message.size() - 1);
        FUZZ_CHECK(fuzz::folderHolds(2));
    }
    return 0;
}
