#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A command line that cannot be run, with what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The numbers an option takes: from `low` to `high`; an infinite end is no limit, an open end
// is left out of the range.
struct Range {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowOpen = false;
    bool highOpen = false;
    std::string_view unit = {}; // said after the limits in a message: "degrees"

    bool contains(double value) const;
};

Range positive();             // above 0
Range atLeast(double low);    // low or more
Range between(double low, double high, std::string_view unit = {});

// What the value of an option may be.
struct Values {
    enum Type { text, number, integer, numbers, integers, choice, numberOrPercent } type = text;
    Range range = {};                          // of a number, and of each number of a list
    std::size_t fewest = 1;                    // numbers in a list
    std::size_t most = std::numeric_limits<std::size_t>::max();
    bool increasing = false;                   // each number of a list above the one before
    std::vector<std::string_view> choices = {};
    bool emptyAllowed = false;
    // Says what the value is in a message, where the type and range alone do not say it well.
    std::string_view description = {};
};

Values text();
Values textOrEmpty();
Values number(Range range = {});
Values integer(Range range = {});
// A comma-separated list of `fewest` to `most` numbers, each in `range`.
Values numbers(Range range = {}, std::size_t fewest = 1, std::size_t most = std::numeric_limits<std::size_t>::max());
Values integers(Range range = {});
Values choice(std::vector<std::string_view> choices);
// A number in `range`, or a percentage such as 10%.
Values numberOrPercent(Range range, std::string_view description = {});

// One option a command takes.
struct OptionDefinition {
    std::string name;            // "--out"
    std::string shortName = {};  // "-q", or empty
    enum Kind { flag, value, optionalValue } kind = value; // optionalValue only as --name=VALUE
    std::string alias = {};      // an older spelling taken for `name` ("--format"), or empty
    std::string valueName = {};  // "DIR", as the manual page calls the value
    Values values = {};
    bool repeatable = false;     // may be given more than once; each value is kept
};

// A number with a percent sign or without.
struct Quantity {
    double value = 0.0;
    bool percent = false;
};

// The arguments of a command, split into options and operands by the definitions of its options:
// GNU long options, as `--name=VALUE` or `--name VALUE`, short aliases as `-q` or `-j VALUE`,
// operands anywhere, and `--` ending the options. An option is named in full; every value is
// checked as it is read.
class Arguments {
public:
    // Raises UsageError for an unknown option, a flag given a value, a missing or empty value, an
    // option given twice, or a value that the option does not take.
    Arguments(const std::vector<std::string>& arguments, std::vector<OptionDefinition> definitions);

    const std::vector<std::string>& operands() const { return operands_; }
    bool has(std::string_view name) const;
    // The value as given; nothing for an option not given, or given as optionalValue without one.
    std::optional<std::string> text(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> texts(std::string_view name) const;
    std::optional<double> number(std::string_view name) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::optional<std::vector<double>> numbers(std::string_view name) const;
    std::optional<std::vector<std::int64_t>> integers(std::string_view name) const;
    // The lists of numbers of a repeatable option, in the order given.
    std::vector<std::vector<double>> numberLists(std::string_view name) const;
    std::optional<Quantity> numberOrPercent(std::string_view name) const;

    // Raises UsageError saying that the option does not take `value`, in the words of its
    // definition: for a value refused by a rule that the definition cannot state.
    [[noreturn]] void refuse(std::string_view name, std::string_view value) const;

private:
    const OptionDefinition& definition(std::string_view name) const;

    std::vector<OptionDefinition> definitions_;
    std::vector<std::string> operands_;
    std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> given_;
};

// The value of `text` as a finite number, with or without a leading +.
std::optional<double> readNumber(std::string_view text);
// The value of `text` as a whole number, with or without a leading +.
std::optional<std::int64_t> readInteger(std::string_view text);

} // namespace cli
