/*
 * Presents solution tables to a GIS writer as a layer of point features pulled one at a time.
 * solutionLayer() lists one field per column and gives the layer a SolutionFeatures, which walks
 * the rows of each table the stream yields. Its point(), number() and text() read the row that
 * next() stopped at, so they may be called only after next() returned true. Rows are read while
 * the layer is written, in one forward pass.
 */
#include "solutions/solution_layer.hpp"

#include <utility>

namespace solutions {

namespace {

// A column not listed here becomes a real, and numberOf() gives null for one it does not list, so
// a new column needs a look at both.
GisFieldType fieldType(Column column) {
    switch (column) {
    case Column::line:
    case Column::program:
    case Column::input: return GisFieldType::text;
    case Column::segment:
    case Column::span:
    case Column::cluster: return GisFieldType::integer;
    default: return GisFieldType::real;
    }
}

// The field names of formats that hold names of 10 characters at most (a Shapefile's table).
std::string_view shortFieldName(Column column) {
    return column == Column::groundDepth ? "gnd_depth" : columnName(column);
}

std::optional<double> numberOf(const Solution& s, Column column) {
    switch (column) {
    case Column::segment: return s.segment > 0 ? std::optional<double>(s.segment) : std::nullopt;
    // A deck can supply the span where the report wrote asterisks; the field stays null all the
    // same, like the empty CSV cell.
    case Column::span: return s.spanShown ? std::optional<double>(s.span) : std::nullopt;
    case Column::window: return s.window;
    case Column::x0: return s.x0;
    case Column::x: return s.x;
    case Column::y: return s.y;
    case Column::lon: return s.lon;
    case Column::lat: return s.lat;
    case Column::depth: return s.depth;
    case Column::groundDepth: return s.groundDepth;
    case Column::elevation: return s.elevation;
    case Column::dip: return s.dip;
    case Column::halfwidth: return s.halfwidth;
    case Column::susc: return s.susc;
    case Column::cluster: return s.cluster ? std::optional<double>(static_cast<double>(*s.cluster)) : std::nullopt;
    default: return std::nullopt;
    }
}

// One table, handed over once.
class OneTable : public SolutionTableStream {
public:
    explicit OneTable(const SolutionTable& table) : table_(&table) {}
    // exchange() leaves nullptr behind, so the second call and later ones report the end.
    const SolutionTable* next() override { return std::exchange(table_, nullptr); }

private:
    const SolutionTable* table_;
};

class SolutionFeatures : public GisFeatureSource {
public:
    SolutionFeatures(std::shared_ptr<SolutionTableStream> tables, std::span<const Column> columns, bool keptOnly)
        : tables_(std::move(tables)), columns_(columns.begin(), columns.end()), keptOnly_(keptOnly) {}

    bool next() override {
        for (;;) {
            // The increment comes before the test: a table of two rows gives 0, 1, then 2 fails
            // and the next table is fetched. An empty table fails at 0 and is passed over.
            if (table_ != nullptr && ++row_ < table_->rows.size()) {
                if (!keptOnly_ || !table_->rows[row_].dropped) return true;
                continue;
            }
            table_ = tables_->next();
            if (table_ == nullptr) return false;
            // The largest size_t, which the next ++row_ wraps to 0.
            row_ = static_cast<std::size_t>(-1);
        }
    }
    bool point(double& x, double& y) const override {
        const Solution& s = current();
        if (!s.x || !s.y) return false;
        // At the x, y of the attributes, as the CSV writes them.
        x = rounded(*s.x, metreDecimals);
        y = rounded(*s.y, metreDecimals);
        return true;
    }
    std::optional<double> number(std::size_t field) const override {
        const Column column = columns_[field];
        const std::optional<double> value = numberOf(current(), column);
        const std::optional<int> decimals = columnDecimals(column);
        // Values copied from the report have no decimals set and pass unchanged; a window of
        // 12.34567 becomes 12.346.
        return value && decimals ? rounded(*value, *decimals) : value;
    }
    void text(std::size_t field, std::string& out) const override {
        const Solution& s = current();
        if (columns_[field] == Column::line) out.append(s.line.str());
        else out.append(cellText(*table_, s, columns_[field]));
    }

private:
    const Solution& current() const { return table_->rows[row_]; }

    std::shared_ptr<SolutionTableStream> tables_;
    std::vector<Column> columns_;
    bool keptOnly_;
    const SolutionTable* table_ = nullptr;
    std::size_t row_ = 0;
};

} // namespace

GisLayer solutionLayer(std::shared_ptr<SolutionTableStream> tables, std::span<const Column> columns, std::string name,
                       bool keptOnly) {
    GisLayer layer;
    layer.name = std::move(name);
    for (const Column column : columns) {
        // Fields are added in column order, because SolutionFeatures uses the field number as an
        // index into its copy of the columns.
        GisField& field = layer.fields.emplace_back();
        field.name = std::string(columnName(column));
        field.shortName = std::string(shortFieldName(column));
        field.type = fieldType(column);
    }
    layer.source = std::make_shared<SolutionFeatures>(std::move(tables), columns, keptOnly);
    return layer;
}

GisLayer solutionLayer(const SolutionTable& table, std::span<const Column> columns, std::string name, bool keptOnly) {
    return solutionLayer(std::make_shared<OneTable>(table), columns, std::move(name), keptOnly);
}

} // namespace solutions
