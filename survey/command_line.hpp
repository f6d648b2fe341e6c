#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

// A command line that cannot be run, with what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option a subcommand takes.
struct OptionDefinition {
    std::string name;            // "--out"
    std::string shortName;       // "-q", or empty
    enum Kind { flag, value, optionalValue } kind = value; // optionalValue only as --name=VALUE
    std::string alias = {};      // an older spelling taken for `name` ("--format"), or empty
};

// The arguments of a subcommand, split into options and operands.
class Arguments {
public:
    // Raises UsageError for an unknown option, a missing value, or an option given twice.
    Arguments(const std::vector<std::string>& arguments, const std::vector<OptionDefinition>& definitions);

    const std::vector<std::string>& operands() const { return operands_; }
    bool has(std::string_view name) const { return values_.count(std::string(name)) > 0; }
    std::optional<std::string> text(std::string_view name) const;
    // The option's value as a finite number in [low, high]. Raises UsageError.
    std::optional<double> number(std::string_view name, double low, double high) const;
    std::optional<long> integer(std::string_view name, long low, long high) const;
    // A comma-separated list of numbers, each in (low, high]. Raises UsageError.
    std::optional<std::vector<double>> numbers(std::string_view name, double low, double high) const;

private:
    std::vector<std::string> operands_;
    std::map<std::string, std::string> values_;
};

// The value of `text` as a finite number; raises UsageError naming `what`.
double parseNumber(std::string_view text, std::string_view what);

} // namespace survey
