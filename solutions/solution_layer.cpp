#include "solutions/solution_layer.hpp"

namespace solutions {

namespace {

GisFieldType fieldType(Column column) {
    switch (column) {
    case Column::line:
    case Column::program: return GisFieldType::text;
    case Column::segment:
    case Column::span:
    case Column::cluster: return GisFieldType::integer;
    default: return GisFieldType::real;
    }
}

std::optional<double> numberOf(const Solution& s, Column column) {
    switch (column) {
    case Column::segment: return s.segment > 0 ? std::optional<double>(s.segment) : std::nullopt;
    case Column::span: return s.spanText.empty() ? std::nullopt : std::optional<double>(s.span);
    case Column::window: return s.window;
    case Column::x0: return s.x0.number;
    case Column::x: return s.x;
    case Column::y: return s.y;
    case Column::lon: return s.lon;
    case Column::lat: return s.lat;
    case Column::depth: return s.depth.number;
    case Column::groundDepth: return s.groundDepth;
    case Column::elevation: return s.elevation;
    case Column::dip: return s.dip.number;
    case Column::halfwidth: return s.halfwidth.number;
    case Column::susc: return s.susc.number;
    case Column::cluster: return s.cluster ? std::optional<double>(static_cast<double>(*s.cluster)) : std::nullopt;
    default: return std::nullopt;
    }
}

} // namespace

GisLayer solutionLayer(const SolutionTable& table, std::span<const Column> columns, std::string name) {
    GisLayer layer;
    layer.name = std::move(name);
    const std::size_t n = table.rows.size();
    layer.x.reserve(n);
    layer.y.reserve(n);
    for (const Solution& s : table.rows) {
        layer.x.push_back(s.x);
        layer.y.push_back(s.y);
    }
    for (const Column column : columns) {
        GisField& field = layer.fields.emplace_back();
        field.name = std::string(columnName(column));
        field.type = fieldType(column);
        if (field.type == GisFieldType::text) {
            field.texts.reserve(n);
            for (const Solution& s : table.rows) field.texts.push_back(cellText(s, column));
        } else {
            field.numbers.reserve(n);
            for (const Solution& s : table.rows) field.numbers.push_back(numberOf(s, column));
        }
    }
    return layer;
}

} // namespace solutions
