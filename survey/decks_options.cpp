#include "survey/decks_options.hpp"

#include <algorithm>

namespace survey {

std::vector<OptionDefinition> decksOptionDefinitions() {
    return {
        {"--out", "", OptionDefinition::value},          {"--totf", "", OptionDefinition::value},
        {"--inc", "", OptionDefinition::value},          {"--dec", "", OptionDefinition::value},
        {"--windows", "", OptionDefinition::value},      {"--tol", "", OptionDefinition::value},
        {"--data-format", "", OptionDefinition::value, "--format"}, {"--delimiter", "", OptionDefinition::value},
        {"--line-column", "", OptionDefinition::value},  {"--x-column", "", OptionDefinition::value},
        {"--y-column", "", OptionDefinition::value},     {"--field-column", "", OptionDefinition::value},
        {"--height-column", "", OptionDefinition::value}, {"--elevation-column", "", OptionDefinition::value},
        {"--declination-column", "", OptionDefinition::value}, {"--lonlat", "", OptionDefinition::flag},
        {"--dummy", "", OptionDefinition::value},        {"--crs", "", OptionDefinition::value},
        {"--strike", "", OptionDefinition::value},       {"--gap", "", OptionDefinition::value},
        {"--bend", "", OptionDefinition::value},         {"--resample", "", OptionDefinition::optionalValue},
        {"--input", "", OptionDefinition::value},        {"--quiet", "-q", OptionDefinition::flag},
        {"--upward", "", OptionDefinition::value},
    };
}

DecksOptions readDecksOptions(const Arguments& arguments, const std::string& data) {
    DecksOptions options;
    options.data = data;
    const auto out = arguments.text("--out");
    if (!out) throw UsageError("--out DIR is needed: the folder for the decks");
    options.outDir = *out;
    const auto totf = arguments.number("--totf", 1.0, 1e6);
    if (!totf) throw UsageError("--totf is needed: the field intensity in nT");
    options.totf = *totf;
    const auto inc = arguments.number("--inc", -90.0, 90.0);
    if (!inc) throw UsageError("--inc is needed: the field inclination in degrees");
    options.inc = *inc;
    options.dec = arguments.number("--dec", -180.0, 360.0);
    const auto windows = arguments.numbers("--windows", 0.0, 1e9);
    if (!windows) throw UsageError("--windows is needed: window lengths in metres, such as 200,400,800");
    options.windows = *windows;
    options.tol = arguments.number("--tol", 0.0, 1e9);
    if (const auto format = arguments.text("--data-format")) {
        if (*format == "csv") options.format = DataFormat::csv;
        else if (*format == "xyz") options.format = DataFormat::xyz;
        else throw UsageError("--data-format is csv or xyz, not \"" + *format + "\"");
    }
    if (const auto delimiter = arguments.text("--delimiter")) {
        if (*delimiter == "tab" || *delimiter == "\\t") options.reader.delimiter = '\t';
        else if (delimiter->size() == 1 && *delimiter != "\"") options.reader.delimiter = (*delimiter)[0];
        else throw UsageError("--delimiter is one character or \"tab\", not \"" + *delimiter + "\"");
    }
    ColumnChoice& columns = options.reader.columns;
    columns.line = arguments.text("--line-column").value_or("");
    columns.x = arguments.text("--x-column").value_or("");
    columns.y = arguments.text("--y-column").value_or("");
    columns.field = arguments.text("--field-column").value_or("");
    columns.clearance = arguments.text("--height-column").value_or("");
    columns.elevation = arguments.text("--elevation-column").value_or("");
    columns.declination = arguments.text("--declination-column").value_or("");
    columns.geographic = arguments.has("--lonlat");
    options.reader.dummyValue = arguments.number("--dummy", -1e300, 1e300);
    options.crs = arguments.text("--crs");
    options.strike = arguments.number("--strike", -360.0, 360.0);
    options.gapFactor = arguments.number("--gap", 1.0, 1e6).value_or(options.gapFactor);
    options.bendTolerance = arguments.number("--bend", 0.0, 90.0).value_or(options.bendTolerance);
    if (arguments.has("--resample")) {
        options.resample = true;
        const auto spacing = arguments.text("--resample");
        if (spacing && !spacing->empty()) {
            options.resampleSpacing = parseNumber(*spacing, "--resample");
            if (!(*options.resampleSpacing > 0.0)) throw UsageError("--resample needs a positive spacing");
        }
    }
    if (const auto input = arguments.text("--input")) {
        options.inputs.clear();
        for (std::size_t start = 0; start <= input->size();) {
            const std::size_t comma = std::min(input->find(',', start), input->size());
            const std::string name = input->substr(start, comma - start);
            start = comma + 1;
            solutions::InputKind kind = solutions::InputKind::field;
            if (name == "field") kind = solutions::InputKind::field;
            else if (name == "dx") kind = solutions::InputKind::dx;
            else if (name == "dz") kind = solutions::InputKind::dz;
            else throw UsageError("--input is field, dx or dz, or a comma list of them, not \"" + name + "\"");
            if (std::find(options.inputs.begin(), options.inputs.end(), kind) != options.inputs.end()) {
                throw UsageError("--input names " + name + " twice");
            }
            options.inputs.push_back(kind);
        }
    }
    if (const auto upward = arguments.number("--upward", 0.0, 1e6)) options.upward = *upward;
    options.quiet = arguments.has("--quiet");
    return options;
}

} // namespace survey
