#include "interpretation/sources.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "forward/body.hpp"
#include "interpretation/body_dip.hpp"
#include "interpretation/profile_fit.hpp"

namespace interpretation {

using solutions::InputKind;
using solutions::Program;

namespace {

// The strength each body is computed with; the fit scales it.
constexpr double unitSusceptibility = 0.01;
// The fit takes at most about this many points of a profile, evenly spread.
constexpr std::size_t mostPoints = 2000;
// Of a line with very many anomalies, the largest are read.
constexpr std::size_t mostAnomalies = 60;
// The clusters of one kind an anomaly's body may be built from: its largest ones.
constexpr std::size_t clustersPerKind = 2;
// A cluster agrees with a source within this share of its depth (and within the reach along the line).
constexpr double agreeingDepth = 0.2;
// Degrees between the dips of the coarse scan.
constexpr double scanStep = 15.0;
// Rounds of readings, anomaly by anomaly, at most.
constexpr int mostRounds = 8;

// A dip forward's bodies take: strictly between 0 and 180.
double bodyAngle(double dip) {
    double d = std::fmod(dip, 180.0);
    if (d < 0.0) d += 180.0;
    return std::clamp(d, 1.0, 179.0);
}

// One way of reading an anomaly: a body of a kind, from one of its clusters.
struct Reading {
    SourceKind kind = SourceKind::sheet;
    std::size_t cluster = 0; // in the line's clusters
    double dip = 90.0;
    double width = 0.0; // dykes only
};

int parameters(SourceKind kind) { return kind == SourceKind::dyke ? 5 : 4; }

// A sheet is one unit thick, so that its strength is its susceptibility times its thickness.
forward::Shape shapeOf(SourceKind kind, double x0, double depth, double dip, double width) {
    switch (kind) {
    case SourceKind::sheet: return forward::SheetShape{x0, depth, 1.0, dip, forward::unlimited};
    case SourceKind::contact: return forward::ContactShape{x0, depth, dip, 1};
    case SourceKind::dyke: break;
    }
    return forward::DykeShape{x0, depth, width, dip, forward::unlimited};
}

std::vector<forward::Body> bodiesOf(const Reading& r, const SourceCluster& c) {
    return {forward::Body{shapeOf(r.kind, c.x0, c.depth, r.dip, r.width), forward::Magnetisation{unitSusceptibility}, 0}};
}

// An anomaly: clusters next to each other along the line, and the readings they offer.
struct Anomaly {
    std::vector<std::size_t> clusters;
    std::size_t solutions = 0;
    std::vector<Reading> starts; // one per kind and cluster, at the cluster's own dip and width
    // The reading taken, with its anomaly along the profile; none: no body.
    std::optional<Reading> taken;
    std::vector<double> column;
};

std::vector<Anomaly> anomaliesOf(std::span<const SourceCluster> clusters, const SourceSettings& settings,
                                 double effectiveInclination) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const SourceCluster& c = clusters[i];
        if (std::isfinite(c.x0) && std::isfinite(c.depth) && c.depth > 0.0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clusters[a].x0 < clusters[b].x0; });
    std::vector<Anomaly> anomalies;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const SourceCluster& c = clusters[order[k]];
        if (k == 0 || c.x0 - clusters[order[k - 1]].x0 > settings.reach.at(std::min(c.depth, clusters[order[k - 1]].depth))) {
            anomalies.emplace_back();
        }
        anomalies.back().clusters.push_back(order[k]);
        anomalies.back().solutions += c.count;
    }
    for (Anomaly& anomaly : anomalies) {
        for (const SourceKind kind : {SourceKind::sheet, SourceKind::contact, SourceKind::dyke}) {
            std::vector<std::size_t> exact;
            for (const std::size_t i : anomaly.clusters) {
                if (exactKind(clusters[i].program, clusters[i].input) == kind) exact.push_back(i);
            }
            std::stable_sort(exact.begin(), exact.end(),
                             [&](std::size_t a, std::size_t b) { return clusters[a].count > clusters[b].count; });
            if (exact.size() > clustersPerKind) exact.resize(clustersPerKind);
            for (const std::size_t i : exact) {
                const SourceCluster& c = clusters[i];
                Reading r;
                r.kind = kind;
                r.cluster = i;
                // An undecided dip starts from its first candidate: the fit searches the dips anyway.
                std::vector<double> dips;
                if (c.dip) dips = bodyDipCandidates(c.program, *c.dip, effectiveInclination, c.input, c.susc);
                r.dip = bodyAngle(dips.empty() ? 90.0 : dips.front());
                r.width = c.halfwidth && *c.halfwidth > 0.0 ? 2.0 * *c.halfwidth : c.depth;
                anomaly.starts.push_back(r);
            }
        }
    }
    std::stable_sort(anomalies.begin(), anomalies.end(),
                     [](const Anomaly& a, const Anomaly& b) { return a.solutions > b.solutions; });
    if (anomalies.size() > mostAnomalies) anomalies.resize(mostAnomalies);
    return anomalies;
}

// The vertical derivative first: its anomalies die away within a few depths, where a
// contact's field reaches along the whole line and lets the bodies of one anomaly stand in for
// the misfit of others.
const SourceProfile* profileToFit(std::span<const SourceProfile> profiles) {
    for (const InputKind input : {InputKind::dz, InputKind::field, InputKind::dx}) {
        for (const SourceProfile& p : profiles) {
            if (p.input == input && p.deck != nullptr && p.deck->positions.size() >= 3 &&
                p.deck->fieldValues.size() == p.deck->positions.size()) {
                return &p;
            }
        }
    }
    return nullptr;
}

// The profile's values less their linear trend: every fit holds the regional, so its residuals
// stay the same, and the sums of squares lose no digits to a large level.
std::vector<double> detrended(const ProfileModel& model) {
    ColumnFit fit(model.values());
    const std::optional<std::size_t> level = fit.add(std::vector<double>(model.values().size(), 1.0));
    const std::optional<std::size_t> slope = fit.add(model.positions());
    std::vector<double> out = model.values();
    if (!level || !slope) return out;
    const std::size_t both[] = {*level, *slope};
    if (const std::optional<std::vector<double>> trend = fit.fitted(both)) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] -= (*trend)[i];
    }
    return out;
}

// The fit of one anomaly's readings with every other anomaly's body held.
class Search {
public:
    Search(const ProfileModel& model, const std::vector<double>& target, std::span<const SourceCluster> clusters,
           const std::vector<Anomaly>& anomalies, std::size_t skipped, const SourceSettings& settings)
        : model_(model), fit_(target), clusters_(clusters), settings_(settings) {
        held_.push_back(*fit_.add(std::vector<double>(target.size(), 1.0)));
        if (const auto slope = fit_.add(model.positions())) held_.push_back(*slope);
        for (std::size_t k = 0; k < anomalies.size(); ++k) {
            if (k == skipped || !anomalies[k].taken) continue;
            if (const auto added = fit_.add(anomalies[k].column)) held_.push_back(*added);
        }
    }

    // The residual without a body for the anomaly.
    std::optional<double> residual() const { return fit_.residual(held_); }

    // The best reading near `start` and its residual and anomaly; none when no body near it can
    // be computed.
    struct Found {
        Reading reading;
        double residual = 0.0;
        std::vector<double> column;
    };
    std::optional<Found> best(const Reading& start) {
        std::optional<Found> found;
        const auto attempt = [&](const Reading& r) {
            std::optional<std::vector<double>> column = model_.anomaly(bodiesOf(r, clusters_[r.cluster]));
            if (!column) return false;
            const std::optional<std::size_t> added = fit_.add(*column);
            if (!added) return false;
            std::vector<std::size_t> subset = held_;
            subset.push_back(*added);
            const std::optional<double> rss = fit_.residual(subset);
            fit_.removeLast();
            if (!rss || (found && !(*rss < found->residual))) return false;
            found = Found{r, *rss, std::move(*column)};
            return true;
        };
        attempt(start);
        // A reported dip may stand for a body's dip or its mirror image, and a body of the wrong
        // kind needs a dip of its own: every dip is tried on a coarse scan, then the best refined.
        for (double dip = scanStep / 2.0; dip < 180.0; dip += scanStep) {
            Reading r = start;
            r.dip = dip;
            attempt(r);
        }
        const double narrowest = start.width / settings_.widthFactor;
        const double widest = start.width * settings_.widthFactor;
        // A pattern search with halving steps: each step is tried both ways until neither helps.
        for (double step = scanStep / 2.0; step > 1.0 && found; step /= 2.0) {
            const double factor = std::pow(2.0, step / 30.0);
            for (int moves = 0; moves < 8; ++moves) {
                bool moved = false;
                for (const double sign : {1.0, -1.0}) {
                    Reading r = found->reading;
                    r.dip += sign * step;
                    if (r.dip >= 1.0 && r.dip <= 179.0) moved = attempt(r) || moved;
                    if (start.kind != SourceKind::dyke) continue;
                    r = found->reading;
                    r.width *= sign > 0.0 ? factor : 1.0 / factor;
                    if (r.width >= narrowest * 0.999 && r.width <= widest * 1.001) moved = attempt(r) || moved;
                }
                if (!moved) break;
            }
        }
        return found;
    }

    std::size_t heldBodies() const { return held_.size() - 2; }

private:
    const ProfileModel& model_;
    ColumnFit fit_;
    std::span<const SourceCluster> clusters_;
    const SourceSettings& settings_;
    std::vector<std::size_t> held_;
};

} // namespace

std::string_view sourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::sheet: return "sheet";
    case SourceKind::contact: return "contact";
    case SourceKind::dyke: break;
    }
    return "dyke";
}

std::optional<SourceKind> exactKind(Program program, InputKind input) {
    const bool derivative = input != InputKind::field;
    if (program == Program::edge) return derivative ? SourceKind::contact : SourceKind::sheet;
    if (derivative) return SourceKind::dyke;
    return std::nullopt;
}

std::optional<LineSources> findSources(std::span<const SourceCluster> clusters, std::span<const SourceProfile> profiles,
                                       const SourceSettings& settings) {
    const SourceProfile* profile = profileToFit(profiles);
    if (profile == nullptr) return std::nullopt;
    const solutions::SurveyDeck& deck = *profile->deck;
    const ProfileModel model(deck, profile->input, profile->height, (deck.positions.size() + mostPoints - 1) / mostPoints);
    const std::vector<double> target = detrended(model);
    const double n = static_cast<double>(target.size());
    double total = 0.0;
    for (const double v : target) total += v * v;
    // A floor under the residual, so that a profile fitted exactly still compares readings.
    const double floor = std::fmax(total * 1e-15, 1e-300);
    const auto criterion = [&](double rss, std::size_t bodyParameters) {
        return n * std::log(std::fmax(rss, floor) / n) + static_cast<double>(2 + bodyParameters) * std::log(n);
    };

    std::vector<Anomaly> anomalies = anomaliesOf(clusters, settings, effectiveInclination(deck.inc, deck.str));
    const auto heldParameters = [&](std::size_t skipped) {
        std::size_t k = 0;
        for (std::size_t j = 0; j < anomalies.size(); ++j) {
            if (j != skipped && anomalies[j].taken) k += static_cast<std::size_t>(parameters(anomalies[j].taken->kind));
        }
        return k;
    };
    // Anomaly by anomaly, the largest first, each takes its best reading with the others held,
    // until a round changes none.
    for (int round = 0; round < mostRounds; ++round) {
        bool changed = false;
        for (std::size_t k = 0; k < anomalies.size(); ++k) {
            Anomaly& anomaly = anomalies[k];
            if (anomaly.starts.empty()) continue;
            Search search(model, target, clusters, anomalies, k, settings);
            const std::optional<double> without = search.residual();
            if (!without) continue;
            const std::size_t held = heldParameters(k);
            double bestCriterion = criterion(*without, held);
            std::optional<Search::Found> chosen;
            for (const Reading& start : anomaly.starts) {
                std::optional<Search::Found> found = search.best(start);
                if (!found) continue;
                const double c = criterion(found->residual, held + static_cast<std::size_t>(parameters(start.kind)));
                if (c < bestCriterion) {
                    bestCriterion = c;
                    chosen = std::move(found);
                }
            }
            const bool same = chosen ? anomaly.taken && anomaly.taken->kind == chosen->reading.kind &&
                                           anomaly.taken->cluster == chosen->reading.cluster
                                     : !anomaly.taken;
            changed = changed || !same;
            if (chosen) {
                anomaly.taken = chosen->reading;
                anomaly.column = std::move(chosen->column);
            } else {
                anomaly.taken.reset();
                anomaly.column.clear();
            }
        }
        if (!changed) break;
    }

    // The strengths of the bodies taken, fitted together.
    ColumnFit fit(target);
    std::vector<std::size_t> subset = {*fit.add(std::vector<double>(target.size(), 1.0))};
    if (const auto slope = fit.add(model.positions())) subset.push_back(*slope);
    const std::size_t regional = subset.size();
    std::vector<const Anomaly*> bodies;
    for (const Anomaly& anomaly : anomalies) {
        if (!anomaly.taken) continue;
        if (const auto added = fit.add(anomaly.column)) {
            subset.push_back(*added);
            bodies.push_back(&anomaly);
        }
    }
    LineSources line;
    line.fitted = profile->input;
    const std::optional<std::vector<double>> strengths = fit.coefficients(subset);
    const std::optional<double> rss = fit.residual(subset);
    if (strengths && rss && total > 0.0) line.explained = std::clamp(1.0 - *rss / total, 0.0, 1.0);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const Anomaly& anomaly = *bodies[b];
        const Reading& r = *anomaly.taken;
        const SourceCluster& c = clusters[r.cluster];
        Source source;
        source.kind = r.kind;
        source.x0 = c.x0;
        source.depth = c.depth;
        source.dip = r.dip;
        if (r.kind == SourceKind::dyke) source.width = r.width;
        source.susceptibility = strengths ? (*strengths)[regional + b] * unitSusceptibility : 0.0;
        source.group = anomaly.clusters;
        std::sort(source.group.begin(), source.group.end());
        for (const std::size_t i : source.group) {
            const SourceCluster& other = clusters[i];
            if (exactKind(other.program, other.input) != r.kind) continue;
            if (std::fabs(other.x0 - c.x0) > settings.reach.at(std::min(other.depth, c.depth))) continue;
            if (std::fabs(other.depth - c.depth) > agreeingDepth * c.depth) continue;
            source.evidence.push_back(i);
            source.depthSpread = std::fmax(source.depthSpread, std::fmax(other.depthMad, std::fabs(other.depth - c.depth)));
        }
        line.sources.push_back(std::move(source));
    }
    std::stable_sort(line.sources.begin(), line.sources.end(), [](const Source& a, const Source& b) { return a.x0 < b.x0; });
    return line;
}

forward::Body sourceBody(const Source& source) {
    return forward::Body{shapeOf(source.kind, source.x0, source.depth, source.dip, source.width.value_or(0.0)),
                         forward::Magnetisation{source.susceptibility}, 0};
}

std::optional<SourcesResponse> sourcesResponse(const solutions::SurveyDeck& deck, InputKind input, double height,
                                               std::span<const Source> sources) {
    if (sources.empty() || deck.positions.size() < 3 || deck.fieldValues.size() != deck.positions.size()) {
        return std::nullopt;
    }
    const ProfileModel model(deck, input, height);
    std::vector<forward::Body> bodies;
    for (const Source& source : sources) bodies.push_back(sourceBody(source));
    std::optional<std::vector<double>> anomaly = model.anomaly(std::move(bodies));
    if (!anomaly) return std::nullopt;
    // The regional is what the bodies leave, fitted as a line.
    std::vector<double> rest = model.values();
    for (std::size_t i = 0; i < rest.size(); ++i) rest[i] -= (*anomaly)[i];
    ColumnFit fit(rest);
    const std::optional<std::size_t> level = fit.add(std::vector<double>(rest.size(), 1.0));
    const std::optional<std::size_t> slope = fit.add(model.positions());
    std::vector<std::size_t> regional;
    for (const std::optional<std::size_t>& column : {level, slope}) {
        if (column) regional.push_back(*column);
    }
    if (const std::optional<std::vector<double>> trend = fit.fitted(regional)) {
        for (std::size_t i = 0; i < rest.size(); ++i) (*anomaly)[i] += (*trend)[i];
    }
    SourcesResponse out;
    double total = 0.0;
    for (const double v : detrended(model)) total += v * v;
    const double rss = squaredDifference(model.values(), *anomaly);
    if (total > 0.0) out.explained = std::clamp(1.0 - rss / total, 0.0, 1.0);
    out.values = std::move(*anomaly);
    return out;
}

std::string evidenceText(std::span<const SourceCluster> clusters, const Source& source) {
    std::string text;
    for (const std::size_t i : source.evidence) {
        if (i >= clusters.size()) continue;
        const SourceCluster& c = clusters[i];
        if (!text.empty()) text.append("; ");
        text.append(solutions::programName(c.program)).append(" ").append(solutions::inputKindName(c.input));
        text.append(c.spans.size() == 1 ? " span" : " spans");
        for (const std::int32_t span : c.spans) text.append(" ").append(std::to_string(span));
        text.append(" (").append(std::to_string(c.count)).append(c.count == 1 ? " solution)" : " solutions)");
    }
    return text;
}

} // namespace interpretation
