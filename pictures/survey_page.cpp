/*
 * Builds the HTML page of a survey in three stages that hand on one SurveyPage. SurveyPageGatherer
 * lays out a table row and a map line for each line record, then counts solutions and clusters
 * into those rows while passing their positions to two samples, one of which becomes the map's
 * sources. addSources can then add interpreted bodies, features and their two tables to the
 * finished page, and renderSurveyPage turns the result into one string. Table rows and map lines
 * share the index of their record, which setLine and addSources rely on. page() empties the
 * gatherer, so it comes last.
 */
#include "pictures/survey_page.hpp"

#include <cmath>
#include <map>

#include "pictures/axis_scale.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

namespace {

// The page is as wide as the map drawn for it.
std::string pageStyle() {
    std::string width;
    appendCoordinate(width, surveyMapWidth);
    return R"(body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif;
  color: #222222; background: #ffffff; margin: 24px; max-width: )" + width + R"(px; }
h1 { font-size: 22px; margin: 0 0 8px 0; }
h2 { font-size: 17px; margin: 28px 0 8px 0; }
p.summary { margin: 0 0 12px 0; }
figure { margin: 0; }
figure svg { max-width: 100%; height: auto; border: 1px solid #dddddd; box-sizing: border-box; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border-bottom: 1px solid #dddddd; padding: 4px 10px; text-align: left; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.failed td { background: #fdecea; }
a { color: #0b5394; }
)";
}

// Only the text is escaped. Tag and attributes go out as they stand, so attributes must be
// ready-made markup such as class="number"; attribute values taken from data go through
// appendAttribute instead.
void appendElement(std::string& out, std::string_view tag, std::string_view text, std::string_view attributes = {}) {
    out.append("<").append(tag);
    if (!attributes.empty()) out.append(" ").append(attributes);
    out.append(">");
    appendEscaped(out, text);
    out.append("</").append(tag).append(">");
}

// Zero takes the plural: 0 gives "0 lines", 1 gives "1 line".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

// The first segment keeps the bare line name: line "L10" gives "L10" for segment 1 and "L10-2" for
// segment 2. addSources finds rows by this name, so tables, map and tooltips have to build it
// here.
std::string segmentName(const std::string& line, std::int32_t segment) {
    return segment > 1 ? line + "-" + std::to_string(segment) : line;
}

namespace {

// Gives one map line per record, in the records' order, so that an index into one fits the other.
// The across-axis angle is folded into a half circle: an azimuth of 120 gives fmod(210, 180) = 30.
SurveyMap mapLinesOf(const std::string& title, const std::vector<LineRecord>& records) {
    SurveyMap map;
    map.title = title;
    for (const LineRecord& record : records) {
        // The first record that names a CRS sets it for the whole map; later ones are not compared
        // with it.
        if (map.crs.empty()) map.crs = record.crs;
        const MapPoint start = record.mapPoint(record.firstDistance);
        const MapPoint end = record.mapPoint(record.lastDistance);
        // The strike the decks take for the bodies: across their distance axis.
        map.lines.push_back({segmentName(record.line, record.segment), start.x, start.y, end.x, end.y, {},
                             std::fmod(record.azimuth + 90.0, 180.0)});
    }
    return map;
}

} // namespace

// Both samples take their frame from page_.map, so page_ must be declared before them in the
// class: members are initialised in declaration order. The title is copied into page_, not moved,
// because mapLinesOf still reads it within the same braces.
SurveyPageGatherer::SurveyPageGatherer(std::string title, const std::vector<LineRecord>& records)
    : page_{title, mapLinesOf(title, records), {}, {}, {}}, solutions_(page_.map), clusters_(page_.map) {
    for (const LineRecord& record : records) {
        // The size before push_back is the index of the row about to be added. If a line and
        // segment come twice, emplace keeps the first row, and counts go there.
        rowOf_.emplace(std::pair{record.line, record.segment}, page_.lines.size());
        SurveyLineSummary row;
        row.name = segmentName(record.line, record.segment);
        page_.lines.push_back(std::move(row));
    }
}

// Here i is the record's position in the constructor's vector and is not checked against the
// range. The link is stored twice, for the map and for the table, hence the copy before the move.
// An empty failure means the line shows as "ok".
void SurveyPageGatherer::setLine(std::size_t i, std::string sectionLink, std::string failure) {
    page_.map.lines[i].sectionLink = sectionLink;
    page_.lines[i].sectionLink = std::move(sectionLink);
    page_.lines[i].failure = std::move(failure);
}

// Can be called many times, for instance once per line, since counts and samples only grow. The
// tooltip lambdas refer to the loop's current row and to the table, so they are good only during
// the call they are passed to.
void SurveyPageGatherer::add(const SolutionTable& table, std::span<const Solution> rows, std::span<const Cluster> clusters) {
    for (const Solution& s : rows) {
        if (s.dropped) continue;
        const auto row = rowOf_.find({s.line.str(), s.segment});
        // Counted before the position is tested: a solution lacking x, y or depth still shows in
        // the table's numbers but not on the map. One whose line has no row can still be mapped.
        // Each program other than edge counts as dyke.
        if (row != rowOf_.end()) ++(s.program == Program::edge ? page_.lines[row->second].edgeSolutions
                                                                  : page_.lines[row->second].dykeSolutions);
        if (!s.x || !s.y || !s.depth) continue;
        solutions_.add(*s.x, *s.y, *s.depth, 1, [&] {
            return "line " + segmentName(s.line.str(), s.segment) + ", " + std::string(programName(s.program)) +
                   " solution at x0 " + table.text(s, ReportField::x0) + ", depth " + table.text(s, ReportField::depth);
        });
    }
    for (const Cluster& c : clusters) {
        // The first cluster met gives every line a count of 0, so that a line without clusters
        // shows 0 once others have some, and so that the increment below has a value to act on. It
        // must happen only once, or later calls would wipe the counts.
        if (!anyCluster_) {
            anyCluster_ = true;
            for (SurveyLineSummary& line : page_.lines) line.clusters = 0;
        }
        const auto row = rowOf_.find({c.line, c.segment});
        if (row != rowOf_.end()) ++*page_.lines[row->second].clusters;
        if (!c.x || !c.y || !c.depth.median) continue;
        // The member count is also the cluster's weight: when the sample thins, the largest count
        // in a cell is the one kept. Solutions all weigh 1, so there the first in a cell stays.
        clusters_.add(*c.x, *c.y, *c.depth.median, static_cast<std::int64_t>(c.count), [&] {
            std::string description;
            description.append("line ").append(segmentName(c.line, c.segment)).append(", ");
            description.append(programName(c.program)).append(" cluster ").append(std::to_string(c.id));
            description.append(" of ").append(std::to_string(c.count)).append(" solutions, median depth ");
            description.append(significantText(*c.depth.median, 4));
            return description;
        });
    }
}

// One cluster is enough to make the map show clusters in place of single solutions; the two are
// not mixed. Callable only on an rvalue, because it moves page_ out and leaves the gatherer spent.
SurveyPage SurveyPageGatherer::page() && {
    page_.map.sourcesAreClusters = anyCluster_;
    const MapSourceSample& drawn = anyCluster_ ? clusters_ : solutions_;
    page_.map.sources = drawn.sources(anyCluster_ ? "clusters" : "solutions");
    page_.map.thinned = drawn.thinned();
    return std::move(page_);
}

// The whole gathering in one go, for a table already complete. sectionLink may be an empty
// function, in which case no line is linked; no failures are recorded, so each line's outcome
// reads "ok".
SurveyPage surveyPageOf(std::string title, const std::vector<LineRecord>& records, const SolutionTable& table,
                        const std::function<std::string(const LineRecord&)>& sectionLink,
                        std::span<const Cluster> clusters) {
    SurveyPageGatherer gatherer(std::move(title), records);
    for (std::size_t i = 0; i < records.size(); ++i) gatherer.setLine(i, sectionLink ? sectionLink(records[i]) : std::string(), {});
    gatherer.add(table, table.rows, clusters);
    return std::move(gatherer).page();
}

namespace {

// A missing value becomes an en dash, so it can't be taken for zero. Plain doubles convert to the
// optional and are shown as numbers.
std::string shownValue(const std::optional<double>& value, int digits) {
    return value ? significantText(*value, digits) : std::string("\u2013");
}

// What the map says of a source: the cells the table gives it.
std::string bodyDescription(const std::string& line, const interpretation::SourceRow& row) {
    const interpretation::Source& s = row.source;
    std::string text;
    text.append("line ").append(line).append(", source ").append(std::to_string(row.id)).append(": ");
    text.append(interpretation::sourceKindName(s.kind)).append(" at x0 ").append(significantText(s.x0, 6));
    text.append(", depth ").append(significantText(s.depth, 4)).append(", dip ").append(significantText(s.dip, 3));
    // Width and feature are named only when present, unlike the table, which puts a dash in their
    // cells.
    if (s.width) text.append(", width ").append(significantText(*s.width, 4));
    if (row.feature) text.append(", feature ").append(std::to_string(*row.feature));
    return text;
}

// The strike in the text is the row's own, as in the feature table, while the ticks set in
// addSources take f.strike.
std::string featureDescription(const interpretation::FeatureRow& row) {
    const interpretation::Feature& f = row.feature;
    std::string text;
    text.append("feature ").append(std::to_string(f.id)).append(": ").append(interpretation::sourceKindName(f.kind));
    text.append(" across ").append(std::to_string(f.lines)).append(" lines, strike ").append(significantText(row.strike, 3));
    text.append("\u00b0, length ").append(significantText(f.length, 4)).append(" m, median depth ");
    text.append(significantText(f.depth, 4)).append(" m (").append(significantText(f.depthMin, 4)).append(" to ");
    return text.append(significantText(f.depthMax, 4)).append(")");
}

} // namespace

// Needs a page whose map lines are in place, for the fallback strikes and for the frame
// sampleBodies cuts into cells. Call it once: counts and bodies start afresh, but features and
// tables are appended and would appear twice. Setting the counts to 0 also switches on the sources
// column in renderSurveyPage.
void addSources(SurveyPage& page, const interpretation::SurveySources& sources) {
    for (SurveyLineSummary& line : page.lines) line.sources = 0;
    std::map<std::string, std::size_t> rowOf;
    for (std::size_t i = 0; i < page.lines.size(); ++i) rowOf.emplace(page.lines[i].name, i);
    PageTable table{"sources", "source-table", "Sources", {"line", "source", "kind", "x0", "depth", "dip", "width", "susceptibility",
                                                 "depth spread", "feature", "evidence"}, {}};
    // A source of a feature takes its feature's strike (from grid north, as the map is drawn);
    // any other the strike its line's decks take for the bodies.
    std::map<std::int64_t, const interpretation::Feature*> featureOf;
    // The map holds pointers into sources.features, which stays unchanged for the length of this
    // call.
    for (const interpretation::FeatureRow& row : sources.features) featureOf.emplace(row.feature.id, &row.feature);
    std::vector<MapBody> bodies;
    for (const interpretation::SourceRow& row : sources.sources) {
        const std::string line = segmentName(row.line, row.segment);
        const auto found = rowOf.find(line);
        if (found != rowOf.end()) ++*page.lines[found->second].sources;
        const interpretation::Source& s = row.source;
        table.rows.push_back({line, std::to_string(row.id), std::string(interpretation::sourceKindName(s.kind)),
                              shownValue(s.x0, 6), shownValue(s.depth, 4), shownValue(s.dip, 3), shownValue(s.width, 4),
                              shownValue(s.susceptibility, 3), shownValue(s.depthSpread, 3),
                              row.feature ? std::to_string(*row.feature) : std::string("\u2013"), row.evidence});
        // A source without a map point keeps its table row and its count, and is left out only of
        // the map.
        if (!row.x || !row.y) continue;
        // The strike is settled in steps: the feature's if the source belongs to a listed one,
        // else the across-axis angle of its line, else 0. The size test covers a page with fewer
        // map lines than table rows.
        double strike = found != rowOf.end() && found->second < page.map.lines.size() ? page.map.lines[found->second].acrossAxis : 0.0;
        if (row.feature) {
            if (const auto feature = featureOf.find(*row.feature); feature != featureOf.end()) strike = feature->second->strike;
        }
        bodies.push_back({s.kind, *row.x, *row.y, strike, bodyDescription(line, row)});
    }
    // Thinning touches the drawn bodies only; the table built above lists every source.
    page.map.bodies = sampleBodies(page.map, std::move(bodies));
    page.tables.push_back(std::move(table));
    PageTable features{"features", "feature-table", "Features", {"feature", "kind", "lines", "strike", "length", "depth", "depths"}, {}};
    for (const interpretation::FeatureRow& row : sources.features) {
        const interpretation::Feature& f = row.feature;
        features.rows.push_back({std::to_string(f.id), std::string(interpretation::sourceKindName(f.kind)),
                                 std::to_string(f.lines), shownValue(row.strike, 3) + "\u00b0", shownValue(f.length, 4),
                                 shownValue(f.depth, 4), shownValue(f.depthMin, 4) + " to " + shownValue(f.depthMax, 4)});
        MapFeature drawn{f.kind, {}, f.depth, featureDescription(row)};
        for (const solutions::GisVertex& v : row.path) drawn.path.emplace_back(v.x, v.y);
        page.map.features.push_back(std::move(drawn));
    }
    page.tables.push_back(std::move(features));
}

std::string renderSurveyPage(const SurveyPage& page) {
    std::string out;
    // A rough guess to spare reallocations, not a limit: 20 lines and 1000 sources reserve 16384 +
    // 8000 + 220000 = 244384 bytes.
    out.reserve(16384 + page.lines.size() * 400 + page.map.sources.size() * 220);
    out.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    out.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    appendElement(out, "title", page.title);
    out.append("\n<style>\n").append(pageStyle()).append("</style>\n</head>\n<body>\n");
    appendElement(out, "h1", page.title);
    out += '\n';

    std::size_t edges = 0;
    std::size_t dykes = 0;
    std::size_t failed = 0;
    for (const SurveyLineSummary& line : page.lines) {
        edges += line.edgeSolutions;
        dykes += line.dykeSolutions;
        if (!line.failure.empty()) ++failed;
    }
    std::string summary = plural(page.lines.size(), "line", "lines") + ", " + plural(edges, "edge solution", "edge solutions") +
                          ", " + plural(dykes, "dyke solution", "dyke solutions");
    // The full stop comes afterwards, so the failures join the same sentence: "2 lines, 1 edge
    // solution, 0 dyke solutions; 1 line failed (marked in the table)."
    if (failed > 0) summary += "; " + plural(failed, "line", "lines") + " failed (marked in the table)";
    summary += ". Click a line on the map for its depth section.";
    appendElement(out, "p", summary, "class=\"summary\"");
    // Passing false yields a bare svg element fit for an HTML body. It is markup already, so it is
    // appended without escaping.
    out.append("\n<figure id=\"map\">\n").append(renderSurveyMap(page.map, false)).append("</figure>\n");

    out.append("<h2 id=\"lines\">Lines</h2>\n<table id=\"line-table\">\n<thead><tr><th>line</th>"
               "<th class=\"number\">edge solutions</th><th class=\"number\">dyke solutions</th>"
               "<th class=\"number\">clusters</th>");
    // The first line speaks for all, because addSources sets the count on every line at once.
    // Heading and cells must hang on this same flag, or the columns would shift.
    const bool sourceCounts = !page.lines.empty() && page.lines.front().sources;
    if (sourceCounts) out.append("<th class=\"number\">sources</th>");
    out.append("<th>outcome</th></tr></thead>\n<tbody>\n");
    for (const SurveyLineSummary& line : page.lines) {
        out.append(line.failure.empty() ? "<tr>" : "<tr class=\"failed\">");
        out.append("<td>");
        if (!line.sectionLink.empty()) {
            out.append("<a");
            appendAttribute(out, "href", line.sectionLink);
            out.append(">");
            appendEscaped(out, line.name);
            out.append("</a>");
        } else {
            appendEscaped(out, line.name);
        }
        out.append("</td>");
        appendElement(out, "td", std::to_string(line.edgeSolutions), "class=\"number\"");
        appendElement(out, "td", std::to_string(line.dykeSolutions), "class=\"number\"");
        // The dash says that no clusters were gathered at all; 0 says that this line has none.
        appendElement(out, "td", line.clusters ? std::to_string(*line.clusters) : std::string("\u2013"), "class=\"number\"");
        if (sourceCounts) appendElement(out, "td", std::to_string(line.sources.value_or(0)), "class=\"number\"");
        appendElement(out, "td", line.failure.empty() ? std::string("ok") : line.failure);
        out.append("</tr>\n");
    }
    out.append("</tbody>\n</table>\n");
    // Tables come out in the order they were added, with each cell escaped. Row lengths are not
    // checked against the headings, so whoever fills a PageTable must keep the two in step.
    for (const PageTable& table : page.tables) {
        out.append("<h2");
        appendAttribute(out, "id", table.headingId);
        out.append(">");
        appendEscaped(out, table.title);
        out.append("</h2>\n<table");
        appendAttribute(out, "id", table.id);
        out.append(">\n<thead><tr>");
        for (const std::string& name : table.headings) appendElement(out, "th", name);
        out.append("</tr></thead>\n<tbody>\n");
        for (const std::vector<std::string>& row : table.rows) {
            out.append("<tr>");
            for (const std::string& cell : row) appendElement(out, "td", cell);
            out.append("</tr>\n");
        }
        out.append("</tbody>\n</table>\n");
    }

    if (!page.parameters.empty()) {
        out.append("<h2 id=\"parameters\">Parameters</h2>\n<table id=\"parameter-table\">\n<tbody>\n");
        for (const auto& [name, value] : page.parameters) {
            out.append("<tr>");
            appendElement(out, "th", name);
            // A parameter with an empty value is shown as a switch that is on. Both branches are
            // string views, so the value is not copied.
            appendElement(out, "td", value.empty() ? std::string_view("on") : std::string_view(value));
            out.append("</tr>\n");
        }
        out.append("</tbody>\n</table>\n");
    }
    out.append("</body>\n</html>\n");
    return out;
}

} // namespace pictures
