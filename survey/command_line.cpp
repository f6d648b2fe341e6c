/*
 * Splits a command's arguments into operands and options, then hands out option values as text,
 * numbers or lists. The constructor stores each value as text under its definition's main name,
 * and the getters look it up by that name and convert it on request, so a malformed number is
 * reported only when asked for. An option not given yields an empty optional, while bad input
 * raises UsageError.
 */
#include "survey/command_line.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace survey {

double parseNumber(std::string_view text, std::string_view what) {
    std::string_view digits = text;
    // std::from_chars accepts a minus sign but no plus, so "+5" is passed on as "5".
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "12abc", and isfinite refuses "inf" and "nan",
    // which from_chars would accept.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
        throw UsageError(std::string(what) + " needs a number, not \"" + std::string(text) + "\"");
    }
    return value;
}

Arguments::Arguments(const std::vector<std::string>& arguments, const std::vector<OptionDefinition>& definitions) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is an operand, but "-5" is looked up as an option unless "--" came before it.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only arguments starting with "--" are split, at the first equals sign: "--a=b=c" gives
        // "--a" and "b=c". Otherwise npos makes substr take the whole argument as the name.
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const OptionDefinition* definition = nullptr;
        for (const OptionDefinition& candidate : definitions) {
            if (candidate.name == name || (!candidate.shortName.empty() && candidate.shortName == name) ||
                (!candidate.alias.empty() && candidate.alias == name)) {
                definition = &candidate;
            }
        }
        if (!definition) throw UsageError("unknown option \"" + name + "\"");
        // Stays empty for a flag, and for an option that is neither flag nor value kind when it
        // has no "=". Empty values written out are refused, so empty text means none was given.
        std::string value;
        if (definition->kind == OptionDefinition::flag) {
            if (equals != std::string::npos) throw UsageError(definition->name + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
            if (value.empty()) throw UsageError(definition->name + " needs a non-empty value");
        } else if (definition->kind == OptionDefinition::value) {
            if (i + 1 >= arguments.size()) throw UsageError(definition->name + " needs a value");
            // The next argument is consumed whatever it looks like, so a value may start with a
            // dash.
            value = arguments[++i];
            if (value.empty()) throw UsageError(definition->name + " needs a non-empty value");
        }
        // Keyed by the main name, so an option given once by its short name and once by its alias
        // counts as given twice.
        if (!values_.emplace(definition->name, value).second) throw UsageError(definition->name + " given twice");
    }
}

std::optional<std::string> Arguments::text(std::string_view name) const {
    const auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::optional<double> Arguments::number(std::string_view name, double low, double high) const {
    const auto value = text(name);
    if (!value) return std::nullopt;
    const double number = parseNumber(*value, name);
    if (!(number >= low && number <= high)) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        throw UsageError(std::string(name) + " must be from " + range + ", not " + *value);
    }
    return number;
}

std::optional<long> Arguments::integer(std::string_view name, long low, long high) const {
    const auto value = text(name);
    if (!value) return std::nullopt;
    long number = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    // Text left over refuses "1e3" and "2.5", and a value too large for long sets the error.
    if (error != std::errc{} || end != value->data() + value->size() || number < low || number > high) {
        throw UsageError(std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + *value + "\"");
    }
    return number;
}

std::optional<std::vector<double>> Arguments::numbers(std::string_view name, double low, double high) const {
    const auto value = text(name);
    if (!value) return std::nullopt;
    std::vector<double> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value->find(',', start);
        const std::string item = value->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const double number = parseNumber(item, name);
        // Here the low bound itself is refused, unlike in number(): with low 0, "0" fails.
        if (!(number > low && number <= high)) {
            throw UsageError(std::string(name) + ": " + item + " is out of range");
        }
        out.push_back(number);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

} // namespace survey
