/*
 * Declares the command-line options of the decks command and turns the parsed arguments into one
 * DecksOptions value. The two functions are tied together by the option names: the table gives
 * each name its kind and value limits, and the reader then looks values up by the same strings, so
 * a rename has to be made in both. Needed options that are missing end in a UsageError, while
 * absent optional ones keep the defaults of DecksOptions or stay empty for later code to settle.
 * No file or folder is touched here.
 */
#include "survey/decks_options.hpp"

#include <algorithm>

namespace survey {

std::vector<OptionDefinition> decksOptionDefinitions() {
    using cli::between;
    // The numeric limits stand only in this table; readDecksOptions copies the numbers without
    // testing them again. The declination range takes both ways of writing a westerly value: -10
    // and 350 each fit.
    return {
        {"--out", "", OptionDefinition::value, "", "DIR"},
        {"--totf", "", OptionDefinition::value, "", "NT", cli::number(between(1.0, 1e6))},
        {"--inc", "", OptionDefinition::value, "", "DEGREES", cli::number(between(-90.0, 90.0))},
        {"--dec", "", OptionDefinition::value, "", "DEGREES", cli::number(between(-180.0, 360.0))},
        {"--windows", "", OptionDefinition::value, "", "METRES[,METRES...]", cli::numbers({0.0, 1e9, true})},
        {"--tol", "", OptionDefinition::value, "", "METRES", cli::number(between(0.0, 1e9))},
        {"--data-format", "", OptionDefinition::value, "--format", "csv|xyz", cli::choice({"csv", "xyz"})},
        {"--delimiter", "", OptionDefinition::value, "", "C", {.description = "one character or \"tab\""}},
        {"--line-column", "", OptionDefinition::value, "", "NAME"},
        {"--x-column", "", OptionDefinition::value, "", "NAME"},
        {"--y-column", "", OptionDefinition::value, "", "NAME"},
        {"--field-column", "", OptionDefinition::value, "", "NAME"},
        {"--height-column", "", OptionDefinition::value, "", "NAME"},
        {"--elevation-column", "", OptionDefinition::value, "", "NAME"},
        {"--declination-column", "", OptionDefinition::value, "", "NAME"},
        {"--lonlat", "", OptionDefinition::flag},
        {"--dummy", "", OptionDefinition::value, "", "VALUE", cli::number(between(-1e300, 1e300))},
        {"--crs", "", OptionDefinition::value, "", "CRS"},
        {"--strike", "", OptionDefinition::value, "", "DEGREES", cli::number(between(-360.0, 360.0))},
        {"--gap", "", OptionDefinition::value, "", "FACTOR", cli::number(between(1.0, 1e6))},
        {"--bend", "", OptionDefinition::value, "", "DEGREES", cli::number(between(0.0, 90.0))},
        {"--resample", "", OptionDefinition::optionalValue, "", "METRES", cli::number(cli::positive())},
        {"--input", "", OptionDefinition::value, "", "field|dx|dz[,...]", {.description = "field, dx or dz, or a comma list of them"}},
        {"--quiet", "-q", OptionDefinition::flag},
        {"--upward", "", OptionDefinition::value, "", "METRES", cli::number(between(0.0, 1e6))},
    };
}

// Needed options are tested in the order --out, --totf, --inc, --windows, so when several are
// missing the message names the first of these.
DecksOptions readDecksOptions(const Arguments& arguments, const std::string& data) {
    DecksOptions options;
    options.data = data;
    const auto out = arguments.text("--out");
    if (!out) throw UsageError("--out DIR is needed: the folder for the decks");
    options.outDir = *out;
    const auto totf = arguments.number("--totf");
    if (!totf) throw UsageError("--totf is needed: the field intensity in nT");
    options.totf = *totf;
    const auto inc = arguments.number("--inc");
    if (!inc) throw UsageError("--inc is needed: the field inclination in degrees");
    options.inc = *inc;
    // Stays empty when not given, which differs from a declination of 0: empty means that it comes
    // from a column.
    options.dec = arguments.number("--dec");
    const auto windows = arguments.numbers("--windows");
    if (!windows) throw UsageError("--windows is needed: window lengths in metres, such as 200,400,800");
    options.windows = *windows;
    options.tol = arguments.number("--tol");
    if (const auto format = arguments.text("--data-format")) {
        // Whatever is not "csv" becomes xyz, so a third format added to the choice in the table
        // needs a case here too.
        options.format = *format == "csv" ? DataFormat::csv : DataFormat::xyz;
    }
    if (const auto delimiter = arguments.text("--delimiter")) {
        // A tab can be given as the word or as the two characters backslash and t, which spares
        // the user from quoting a real tab in a shell.
        if (*delimiter == "tab" || *delimiter == "\\t") options.reader.delimiter = '\t';
        else if (delimiter->size() == 1 && *delimiter != "\"") options.reader.delimiter = (*delimiter)[0];
        else arguments.refuse("--delimiter", *delimiter);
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
    options.reader.dummyValue = arguments.number("--dummy");
    options.crs = arguments.text("--crs");
    options.strike = arguments.number("--strike");
    // Falling back on the field's own value keeps the default in DecksOptions alone.
    options.gapFactor = arguments.number("--gap").value_or(options.gapFactor);
    options.bendTolerance = arguments.number("--bend").value_or(options.bendTolerance);
    // The flag and the spacing are kept apart because --resample may come without a value:
    // resampling is then on and the spacing stays empty, which stands for the median spacing.
    if (arguments.has("--resample")) {
        options.resample = true;
        options.resampleSpacing = arguments.number("--resample");
    }
    if (const auto input = arguments.text("--input")) {
        // The default field input has to go first; otherwise "--input dz" would give field and dz,
        // and "--input field" would be refused as a duplicate.
        options.inputs.clear();
        // The bound is <= so that an empty last name is still seen: "dx," has size 3, the second
        // pass starts at 3, reads an empty name and throws.
        for (std::size_t start = 0; start <= input->size();) {
            // Without a further comma find gives npos, and npos + 1 would wrap start to 0 and read
            // the list again. Capped at the size, "dx,dz" gives commas at 2 and 5, then start
            // becomes 6 and the loop ends.
            const std::size_t comma = std::min(input->find(',', start), input->size());
            const std::string name = input->substr(start, comma - start);
            start = comma + 1;
            solutions::InputKind kind = solutions::InputKind::field;
            if (name == "field") kind = solutions::InputKind::field;
            else if (name == "dx") kind = solutions::InputKind::dx;
            else if (name == "dz") kind = solutions::InputKind::dz;
            else throw UsageError("--input needs field, dx or dz, or a comma list of them, not \"" + name + "\"");
            // Each kind may appear once, as every input gets decks of its own; the order typed is
            // kept.
            if (std::find(options.inputs.begin(), options.inputs.end(), kind) != options.inputs.end()) {
                throw UsageError("--input names " + name + " twice");
            }
            options.inputs.push_back(kind);
        }
    }
    if (const auto upward = arguments.number("--upward")) options.upward = *upward;
    options.quiet = arguments.has("--quiet");
    return options;
}

} // namespace survey
