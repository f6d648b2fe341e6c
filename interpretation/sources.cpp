#include "interpretation/sources.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "forward/body.hpp"
#include "interpretation/body_dip.hpp"
#include "interpretation/bounded_fit.hpp"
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
// The refined body stays within this share of its cluster's depth of the cluster's position, and
// within this factor of its depth.
constexpr double positionReach = 0.5;
constexpr double depthFactor = 1.5;
// Rounds of readings, anomaly by anomaly, at most.
constexpr int mostRounds = 8;
// The regional: a polynomial of at most this degree, each degree spanning at least this many
// times the deepest anomaly's depth below the profile.
constexpr int mostRegionalDegree = 6;
constexpr double regionalReach = 4.0;
// A fit closer than this share of the profile's variance about its regional counts as exact: the
// resampling onto even steps and the Fourier transforms that make a survey's profiles are no more
// accurate, and their errors are smooth, so that fitting them would be fitting no noise at all.
constexpr double exactShare = 1e-5;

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
    double x0 = 0.0;
    double depth = 0.0;
    double dip = 90.0;
    double width = 0.0; // dykes only
    std::optional<double> mirrorDip; // the other dip an undecided reported dip stands for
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

std::vector<forward::Body> bodiesOf(const Reading& r) {
    return {forward::Body{shapeOf(r.kind, r.x0, r.depth, r.dip, r.width), forward::Magnetisation{unitSusceptibility}, 0}};
}

// An anomaly: clusters next to each other along the line, and the readings they offer.
struct Anomaly {
    std::vector<std::size_t> clusters;
    std::size_t solutions = 0;
    std::vector<Reading> starts; // one per kind and cluster, at the cluster's own dip and width
    std::vector<std::optional<Reading>> refined; // each start's best reading when last searched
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
                r.x0 = c.x0;
                r.depth = c.depth;
                // An undecided dip starts from its first candidate: the fit searches the dips anyway.
                std::vector<double> dips;
                if (c.dip) dips = bodyDipCandidates(c.program, *c.dip, effectiveInclination, c.input, c.susc);
                r.dip = bodyAngle(dips.empty() ? 90.0 : dips.front());
                if (dips.size() > 1) r.mirrorDip = bodyAngle(dips[1]);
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

// The degree of the regional of a profile spanning `positions` over anomalies at most `deepest`
// below it: a smooth polynomial, whose each degree spans at least regionalReach times that depth
// so that it cannot take an anomaly's place. Besides the regional field of deeper sources it takes
// the slow bow that the Fourier transforms of a finite line (upward continuation, vertical
// derivative) leave along it, which a linear trend leaves for the bodies to fit.
int regionalDegree(std::span<const double> positions, double deepest) {
    if (positions.size() < 2 || !(deepest > 0.0)) return 1;
    const double degrees = (positions.back() - positions.front()) / (regionalReach * deepest);
    if (!(degrees >= 1.0)) return 1;
    return static_cast<int>(std::fmin(degrees, static_cast<double>(mostRegionalDegree)));
}

// The profile's values less their regional: every fit holds the regional, so its residuals stay
// the same, and the sums of squares lose no digits to a large level.
std::vector<double> lessRegional(const ProfileModel& model, const std::vector<std::vector<double>>& regional) {
    ColumnFit fit(model.values());
    std::vector<std::size_t> columns;
    for (const std::vector<double>& column : regional) {
        if (const std::optional<std::size_t> added = fit.add(column)) columns.push_back(*added);
    }
    std::vector<double> out = model.values();
    if (const std::optional<std::vector<double>> trend = fit.fitted(columns)) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] -= (*trend)[i];
    }
    return out;
}

// What every reading of a line is fitted to and judged by.
struct LineFit {
    const ProfileModel& model;
    std::span<const SourceCluster> clusters;
    const SourceSettings& settings;
    std::vector<std::vector<double>> regional;
    std::vector<double> target; // the profile less its regional
    double floor = 0.0;          // the sum of squares below which a fit counts as exact

    // The Bayesian information criterion n ln(RSS / n) + k ln n, k the regional's parameters and
    // `bodyParameters`, RSS no less than the floor.
    double criterion(double rss, std::size_t bodyParameters) const {
        const double n = static_cast<double>(target.size());
        return n * std::log(std::fmax(rss, floor) / n) + static_cast<double>(regional.size() + bodyParameters) * std::log(n);
    }
};

// The fit of one anomaly's readings with every other anomaly's body held.
class Search {
public:
    Search(const LineFit& line, const std::vector<Anomaly>& anomalies, std::size_t skipped)
        : model_(line.model), fit_(line.target), clusters_(line.clusters), settings_(line.settings) {
        for (const std::vector<double>& column : line.regional) {
            if (const auto added = fit_.add(column)) held_.push_back(*added);
        }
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
    std::optional<Found> best(const Reading& start, const std::optional<Reading>& last = std::nullopt) {
        std::optional<Found> found;
        const auto attempt = [&](const Reading& r) {
            std::optional<std::vector<double>> column = model_.anomaly(bodiesOf(r));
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
        // Where the start was searched before, with the other bodies a little different, its
        // best reading then is where the fit starts from unless the scan finds better.
        if (last) attempt(*last);
        if (!found) return found;
        if (const std::optional<Reading> refined = refine(found->reading, start.width)) attempt(*refined);
        return found;
    }

private:
    // The reading's position, depth, dip and a dyke's width by nonlinear least squares on the
    // profile, the strengths and the regional fitted with them at each step: the whole anomaly
    // holds far more readings than the window its cluster came from. The body stays near its
    // cluster (positionReach, depthFactor, the width from 1/f to f times the cluster's).
    std::optional<Reading> refine(const Reading& from, double clusterWidth) {
        const SourceCluster& c = clusters_[from.cluster];
        std::vector<Range> ranges = {{c.x0 - positionReach * c.depth, c.x0 + positionReach * c.depth},
                                     {c.depth / depthFactor, c.depth * depthFactor},
                                     {1.0, 179.0}};
        std::vector<double> start = {from.x0, from.depth, from.dip};
        if (from.kind == SourceKind::dyke) {
            ranges.push_back({clusterWidth / settings_.widthFactor, clusterWidth * settings_.widthFactor});
            start.push_back(from.width);
        }
        const auto readingAt = [&](std::span<const double> p) {
            Reading r = from;
            r.x0 = p[0];
            r.depth = p[1];
            r.dip = p[2];
            if (p.size() > 3) r.width = p[3];
            return r;
        };
        const Residuals residuals = [&](std::span<const double> p) -> std::optional<std::vector<double>> {
            std::optional<std::vector<double>> column = model_.anomaly(bodiesOf(readingAt(p)));
            if (!column) return std::nullopt;
            const std::optional<std::size_t> added = fit_.add(std::move(*column));
            if (!added) return std::nullopt;
            std::vector<std::size_t> subset = held_;
            subset.push_back(*added);
            std::optional<std::vector<double>> fitted = fit_.fitted(subset);
            fit_.removeLast();
            if (!fitted) return std::nullopt;
            for (std::size_t i = 0; i < fitted->size(); ++i) (*fitted)[i] = fit_.target()[i] - (*fitted)[i];
            return fitted;
        };
        const std::optional<BoundedFit> fit = fitWithinRanges(residuals, ranges, start);
        if (!fit) return std::nullopt;
        return readingAt(fit->parameters);
    }

    const ProfileModel& model_;
    ColumnFit fit_;
    std::span<const SourceCluster> clusters_;
    const SourceSettings& settings_;
    std::vector<std::size_t> held_;
};

std::size_t bodyParameters(const std::vector<Anomaly>& anomalies, std::size_t skipped) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < anomalies.size(); ++j) {
        if (j != skipped && anomalies[j].taken) k += static_cast<std::size_t>(parameters(anomalies[j].taken->kind));
    }
    return k;
}

// Each anomaly as the body of its largest exact cluster, as that cluster gives it: the first
// readings are then made with the rest of the line explained, where a body fitted alone would
// take the flanks of its neighbours' anomalies and the bodies of small clusters what it leaves.
void startFromClusters(const LineFit& line, std::vector<Anomaly>& anomalies) {
    ColumnFit fit(line.target);
    std::vector<std::size_t> subset;
    for (const std::vector<double>& regional : line.regional) {
        if (const auto added = fit.add(regional)) subset.push_back(*added);
    }
    for (Anomaly& anomaly : anomalies) {
        const auto largest = std::max_element(anomaly.starts.begin(), anomaly.starts.end(), [&](const Reading& a, const Reading& b) {
            return line.clusters[a.cluster].count < line.clusters[b.cluster].count;
        });
        if (largest == anomaly.starts.end()) continue;
        // Until the first round reads it, the body stands in the fits of the other anomalies: of
        // an undecided dip's two meanings it takes the one that explains more of the profile, as
        // a contact's field held at the wrong one reaches along the whole line.
        std::optional<double> bestResidual;
        for (const std::optional<double> dip : {std::optional<double>(largest->dip), largest->mirrorDip}) {
            if (!dip) continue;
            Reading reading = *largest;
            reading.dip = *dip;
            std::optional<std::vector<double>> column = line.model.anomaly(bodiesOf(reading));
            if (!column) continue;
            const std::optional<std::size_t> added = fit.add(*column);
            if (!added) continue;
            subset.push_back(*added);
            const std::optional<double> rss = fit.residual(subset);
            subset.pop_back();
            fit.removeLast();
            if (!rss || (bestResidual && !(*rss < *bestResidual))) continue;
            bestResidual = rss;
            anomaly.taken = reading;
            anomaly.column = std::move(*column);
        }
    }
}

// Anomaly by anomaly, the largest first, each takes its best reading with the others held, until
// a round changes none; a barred anomaly takes no body. The first round replaces the bodies given
// beforehand however they were found. With `refitOnly` each body keeps its kind and cluster and is
// only fitted again, and an anomaly without one stays so.
void settle(const LineFit& line, std::vector<Anomaly>& anomalies, const std::vector<bool>& barred, bool refitOnly = false) {
    for (int round = 0; round < mostRounds; ++round) {
        bool changed = false;
        for (std::size_t k = 0; k < anomalies.size(); ++k) {
            Anomaly& anomaly = anomalies[k];
            if (anomaly.starts.empty() || barred[k] || (refitOnly && !anomaly.taken)) continue;
            Search search(line, anomalies, k);
            const std::optional<double> without = search.residual();
            if (!without) continue;
            const std::size_t held = bodyParameters(anomalies, k);
            double bestCriterion = line.criterion(*without, held);
            std::optional<Search::Found> chosen;
            anomaly.refined.resize(anomaly.starts.size());
            for (std::size_t i = 0; i < anomaly.starts.size(); ++i) {
                const Reading& start = anomaly.starts[i];
                if (refitOnly && (start.kind != anomaly.taken->kind || start.cluster != anomaly.taken->cluster)) continue;
                std::optional<Search::Found> found = search.best(start, anomaly.refined[i]);
                if (!found) continue;
                anomaly.refined[i] = found->reading;
                const double c = line.criterion(found->residual, held + static_cast<std::size_t>(parameters(start.kind)));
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
        if (!changed && round > 0) break;
    }
}

// The criterion of the whole line as its anomalies are read.
double lineCriterion(const LineFit& line, const std::vector<Anomaly>& anomalies) {
    ColumnFit fit(line.target);
    std::vector<std::size_t> subset;
    for (const std::vector<double>& column : line.regional) {
        if (const auto added = fit.add(column)) subset.push_back(*added);
    }
    for (const Anomaly& anomaly : anomalies) {
        if (!anomaly.taken) continue;
        if (const auto added = fit.add(anomaly.column)) subset.push_back(*added);
    }
    const std::optional<double> rss = fit.residual(subset);
    return rss ? line.criterion(*rss, bodyParameters(anomalies, anomalies.size())) : std::numeric_limits<double>::infinity();
}

// Drops each body (the smallest anomalies first) that the others make needless once they are
// fitted again without it: reading one anomaly at a time cannot drop a body whose neighbours have
// grown to fit the profile together with it. The others are first only fitted again as they are
// read, and read afresh only where that already does better.
void dropNeedless(const LineFit& line, std::vector<Anomaly>& anomalies, std::vector<bool>& barred) {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < anomalies.size(); ++k) {
        if (anomalies[k].taken) order.push_back(k);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return anomalies[a].solutions < anomalies[b].solutions; });
    double best = lineCriterion(line, anomalies);
    for (const std::size_t k : order) {
        if (!anomalies[k].taken) continue;
        std::vector<Anomaly> trial = anomalies;
        std::vector<bool> trialBarred = barred;
        trialBarred[k] = true;
        trial[k].taken.reset();
        trial[k].column.clear();
        settle(line, trial, trialBarred, true);
        if (!(lineCriterion(line, trial) < best)) continue;
        settle(line, trial, trialBarred);
        const double c = lineCriterion(line, trial);
        if (c < best) {
            best = c;
            anomalies = std::move(trial);
            barred = std::move(trialBarred);
        }
    }
}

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
    std::vector<Anomaly> anomalies = anomaliesOf(clusters, settings, effectiveInclination(deck.inc, deck.str));
    double deepest = 0.0;
    for (const Anomaly& anomaly : anomalies) {
        for (const std::size_t i : anomaly.clusters) deepest = std::fmax(deepest, clusters[i].depth + profile->height);
    }
    LineFit line{model, clusters, settings, regionalColumns(model.positions(), regionalDegree(model.positions(), deepest)), {}, 0.0};
    line.target = lessRegional(model, line.regional);
    double total = 0.0;
    for (const double v : line.target) total += v * v;
    line.floor = std::fmax(total * exactShare, 1e-300);

    startFromClusters(line, anomalies);
    std::vector<bool> barred(anomalies.size(), false);
    settle(line, anomalies, barred);
    dropNeedless(line, anomalies, barred);

    // The strengths of the bodies taken, fitted together.
    ColumnFit fit(line.target);
    std::vector<std::size_t> subset;
    for (const std::vector<double>& column : line.regional) {
        if (const auto added = fit.add(column)) subset.push_back(*added);
    }
    const std::size_t regionalColumnsFitted = subset.size();
    std::vector<const Anomaly*> bodies;
    for (const Anomaly& anomaly : anomalies) {
        if (!anomaly.taken) continue;
        if (const auto added = fit.add(anomaly.column)) {
            subset.push_back(*added);
            bodies.push_back(&anomaly);
        }
    }
    LineSources out;
    out.fitted = profile->input;
    const std::optional<std::vector<double>> strengths = fit.coefficients(subset);
    const std::optional<double> rss = fit.residual(subset);
    if (strengths && rss && total > 0.0) out.explained = std::clamp(1.0 - *rss / total, 0.0, 1.0);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const Anomaly& anomaly = *bodies[b];
        const Reading& r = *anomaly.taken;
        Source source;
        source.kind = r.kind;
        source.x0 = r.x0;
        source.depth = r.depth;
        source.dip = r.dip;
        if (r.kind == SourceKind::dyke) source.width = r.width;
        source.susceptibility = strengths ? (*strengths)[regionalColumnsFitted + b] * unitSusceptibility : 0.0;
        source.group = anomaly.clusters;
        std::sort(source.group.begin(), source.group.end());
        // The clusters that agree with the body fitted, and always the one it was built from.
        for (const std::size_t i : source.group) {
            const SourceCluster& other = clusters[i];
            if (exactKind(other.program, other.input) != r.kind) continue;
            const bool agrees = std::fabs(other.x0 - r.x0) <= settings.reach.at(std::min(other.depth, r.depth)) &&
                                std::fabs(other.depth - r.depth) <= agreeingDepth * r.depth;
            if (i != r.cluster && !agrees) continue;
            source.evidence.push_back(i);
            source.depthSpread = std::fmax(source.depthSpread, std::fmax(other.depthMad, std::fabs(other.depth - r.depth)));
        }
        out.sources.push_back(std::move(source));
    }
    std::stable_sort(out.sources.begin(), out.sources.end(), [](const Source& a, const Source& b) { return a.x0 < b.x0; });
    return out;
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
    // The regional is what the bodies leave, fitted as findSources fits it (its degree from the
    // deepest source).
    double deepest = 0.0;
    for (const Source& source : sources) deepest = std::fmax(deepest, source.depth + height);
    const std::vector<std::vector<double>> regional = regionalColumns(model.positions(), regionalDegree(model.positions(), deepest));
    std::vector<double> rest = model.values();
    for (std::size_t i = 0; i < rest.size(); ++i) rest[i] -= (*anomaly)[i];
    ColumnFit fit(rest);
    std::vector<std::size_t> columns;
    for (const std::vector<double>& column : regional) {
        if (const std::optional<std::size_t> added = fit.add(column)) columns.push_back(*added);
    }
    if (const std::optional<std::vector<double>> trend = fit.fitted(columns)) {
        for (std::size_t i = 0; i < rest.size(); ++i) (*anomaly)[i] += (*trend)[i];
    }
    SourcesResponse out;
    double total = 0.0;
    for (const double v : lessRegional(model, regional)) total += v * v;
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
