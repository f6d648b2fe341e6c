#include "forward/anomaly.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace forward {

namespace {

constexpr double radian = std::numbers::pi / 180.0;
// mu0 M in nT for M in A/m: 4 pi 1e-7 T m / A.
constexpr double nanotesla_per_ampere_per_metre = 400.0 * std::numbers::pi;
// Below this sine of the angle between profile and strike the section is not defined.
constexpr double smallestObliquity = 1e-9;
// Stations per block of work on one thread.
constexpr std::size_t blockSize = 4096;

double normalisedDegrees(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// A unit vector of inclination `inc` and declination `dec` in the section whose axis points to
// azimuth `axis`: its horizontal part along the axis and its downward part.
section::Coupling inSection(double inc, double dec, double axis) {
    return {std::cos(inc * radian) * std::cos((dec - axis) * radian), std::sin(inc * radian)};
}

} // namespace

ForwardModel::ForwardModel(std::vector<Body> bodies, const EarthField& field, const ProfileGeometry& geometry)
    : bodies_(std::move(bodies)), field_(field) {
    if (!std::isfinite(field.intensity) || !std::isfinite(field.inclination) || !std::isfinite(field.declination)) {
        throw GeometryError("the Earth's field is not given as finite numbers");
    }
    if (!std::isfinite(geometry.azimuth) || (geometry.strike && !std::isfinite(*geometry.strike))) {
        throw GeometryError("the profile's azimuth or the strike is not a finite number");
    }
    // The section axis: the normal to the strike that points along the profile.
    double axis = geometry.azimuth;
    if (geometry.strike) {
        axis = *geometry.strike + 90.0;
        if (std::cos((axis - geometry.azimuth) * radian) < 0.0) axis += 180.0;
    }
    obliquity_ = std::cos((axis - geometry.azimuth) * radian);
    offsetShare_ = std::sin((axis - geometry.azimuth) * radian);
    if (!(obliquity_ > smallestObliquity)) throw GeometryError("the profile runs along the strike");
    deckStrike_ = normalisedDegrees(axis - field.declination);

    const section::Coupling f = inSection(field.inclination, field.declination, axis);
    prepared_.reserve(bodies_.size());
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        const Body& body = bodies_[i];
        const std::string problem = bodyProblem(body);
        if (!problem.empty()) throw GeometryError("body " + std::to_string(i + 1) + ": " + problem);
        const Magnetisation& m = body.magnetisation;
        const double induced = m.susceptibility * field.intensity;
        const double remanent = m.remanentIntensity * nanotesla_per_ampere_per_metre;
        const section::Coupling r = inSection(m.remanentInclination, m.remanentDeclination, axis);
        const double jx = induced * f.re + remanent * r.re;
        const double jz = induced * f.im + remanent * r.im;
        const section::Coupling coupling{jx * f.re - jz * f.im, jx * f.im + jz * f.re};
        prepared_.push_back(section::prepare(body.shape, obliquity_, coupling));
    }
}

double ForwardModel::at(const Station& station, Component component) const {
    const section::Point point{obliquity_ * station.along + offsetShare_ * station.offset, -station.height};
    double sum = 0.0;
    for (const section::Prepared& body : prepared_) sum += section::value(body, point, component);
    // The derivative along the profile is the section's derivative times the share of the axis.
    return component == Component::dx ? obliquity_ * sum : sum;
}

std::optional<std::size_t> ForwardModel::bodyExcluding(const Station& station) const {
    const section::Point point{obliquity_ * station.along + offsetShare_ * station.offset, -station.height};
    for (std::size_t i = 0; i < prepared_.size(); ++i) {
        if (section::excludes(prepared_[i], point)) return i;
    }
    return std::nullopt;
}

std::vector<double> ForwardModel::along(std::span<const Station> stations, Component component,
                                        const std::function<void(double)>& progress) const {
    std::vector<double> values(stations.size());
    const std::size_t blocks = (stations.size() + blockSize - 1) / blockSize;
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<std::size_t> doneBlocks{0};
    auto work = [&](bool reporter) {
        for (;;) {
            const std::size_t block = nextBlock.fetch_add(1);
            if (block >= blocks) return;
            const std::size_t end = std::min(stations.size(), (block + 1) * blockSize);
            for (std::size_t i = block * blockSize; i < end; ++i) values[i] = at(stations[i], component);
            const std::size_t done = doneBlocks.fetch_add(1) + 1;
            if (reporter && progress) progress(static_cast<double>(done) / static_cast<double>(blocks));
        }
    };
    // One block needs no helpers, nor the count of processors, which the system reads from a file
    // at each asking: a fit models its short profile many thousands of times.
    const std::size_t threads =
        blocks <= 1 ? blocks : std::min<std::size_t>(blocks, std::max(1u, std::min(16u, std::thread::hardware_concurrency())));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work, false);
    work(true);
    for (std::thread& helper : helpers) helper.join();
    if (progress) progress(1.0);
    return values;
}

} // namespace forward
