#include "solutions/solution_table.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace solutions {

namespace {

constexpr std::string_view recordEnd = "\r\n";

constexpr std::array reportLayout = {Column::program, Column::span,      Column::x0,  Column::depth,
                                     Column::dip,     Column::halfwidth, Column::susc};

std::optional<double> meanSpacing(const SurveyDeck& deck) {
    const std::size_t n = deck.positions.size();
    if (n < 2) return std::nullopt;
    const double spacing = (deck.positions.back() - deck.positions.front()) / static_cast<double>(n - 1);
    if (!std::isfinite(spacing)) return std::nullopt;
    return std::fabs(spacing);
}

std::string numberText(const std::optional<double>& value) { return value ? shortestNumber(*value) : std::string(); }

} // namespace

std::int32_t pointsPerWindow(Program program) { return program == Program::edge ? 6 : 10; }

void SolutionTable::add(const Report& report, const SolutionSource& source) {
    const std::optional<double> spacing = source.deck != nullptr ? meanSpacing(*source.deck) : std::nullopt;
    for (std::size_t j = 0; j < report.spans.size(); ++j) {
        const ReportSpan& block = report.spans[j];
        std::int32_t span = 0;
        if (source.deck != nullptr) {
            span = source.deck->spanAt(j);
        } else {
            std::from_chars(block.spanText.data(), block.spanText.data() + block.spanText.size(), span);
        }
        for (const ReportSolution& reported : block.solutions) {
            Solution& s = rows.emplace_back();
            s.line = source.line;
            s.segment = source.segment;
            s.program = report.program;
            s.span = span;
            s.spanText = block.spanText;
            s.reportLine = reported.line;
            if (spacing) s.window = static_cast<double>(pointsPerWindow(report.program) - 1) * span * *spacing;
            s.x0 = reported.x0;
            s.depth = reported.depth;
            s.dip = reported.dip;
            s.halfwidth = reported.halfwidth;
            s.susc = reported.susc;
        }
    }
}

SolutionTable SolutionTable::kept() const {
    SolutionTable out;
    for (const Solution& s : rows) {
        if (!s.dropped) out.rows.push_back(s);
    }
    return out;
}

std::string_view columnName(Column column) {
    switch (column) {
    case Column::line: return "line";
    case Column::segment: return "segment";
    case Column::program: return "program";
    case Column::span: return "span";
    case Column::window: return "window";
    case Column::x0: return "x0";
    case Column::x: return "x";
    case Column::y: return "y";
    case Column::lon: return "lon";
    case Column::lat: return "lat";
    case Column::depth: return "depth";
    case Column::groundDepth: return "ground_depth";
    case Column::elevation: return "elevation";
    case Column::dip: return "dip";
    case Column::halfwidth: return "halfwidth";
    case Column::susc: return "susc";
    case Column::cluster: return "cluster";
    }
    return "";
}

std::span<const Column> reportColumns() { return reportLayout; }

std::vector<Column> surveyColumns(bool groundDepth, bool elevation, bool cluster) {
    std::vector<Column> columns = {Column::line, Column::segment, Column::program, Column::span, Column::window,
                                   Column::x0,   Column::x,       Column::y,       Column::lon,  Column::lat,
                                   Column::depth};
    if (groundDepth) columns.push_back(Column::groundDepth);
    if (elevation) columns.push_back(Column::elevation);
    columns.insert(columns.end(), {Column::dip, Column::halfwidth, Column::susc});
    if (cluster) columns.push_back(Column::cluster);
    return columns;
}

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string shortestNumber(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string cellText(const Solution& s, Column column) {
    switch (column) {
    case Column::line: return s.line;
    case Column::segment: return s.segment > 0 ? std::to_string(s.segment) : std::string();
    case Column::program: return std::string(programName(s.program));
    case Column::span: return s.spanText;
    case Column::window: return numberText(s.window);
    case Column::x0: return s.x0.text;
    case Column::x: return numberText(s.x);
    case Column::y: return numberText(s.y);
    case Column::lon: return numberText(s.lon);
    case Column::lat: return numberText(s.lat);
    case Column::depth: return s.depth.text;
    case Column::groundDepth: return numberText(s.groundDepth);
    case Column::elevation: return numberText(s.elevation);
    case Column::dip: return s.dip.text;
    case Column::halfwidth: return s.halfwidth.text;
    case Column::susc: return s.susc.text;
    case Column::cluster: return s.cluster ? std::to_string(*s.cluster) : std::string();
    }
    return {};
}

std::string csvText(const SolutionTable& table, std::span<const Column> columns) {
    std::string out;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) out += ',';
        out.append(columnName(columns[c]));
    }
    out.append(recordEnd);
    for (const Solution& s : table.rows) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out += ',';
            appendCsvField(out, cellText(s, columns[c]));
        }
        out.append(recordEnd);
    }
    return out;
}

} // namespace solutions
