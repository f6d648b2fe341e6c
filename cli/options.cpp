/*
 * Parses a command line against a list of option definitions and hands out the values by option
 * name. The constructor splits the arguments into operands and options, checks each value on the
 * spot and stores it as text; the accessors convert that text again when asked. Both sides use the
 * same readers, readNumber and readInteger, so a value that passed its check converts later
 * without a second test. Mistakes on the command line end in UsageError, while asking for an
 * option that was never defined is a logic_error.
 */
#include "cli/options.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

namespace cli {

// An open end leaves out the limit itself: positive() refuses 0 but takes 0.001. A NaN fails both
// comparisons and is outside every range.
bool Range::contains(double value) const {
    const bool aboveLow = lowOpen ? value > low : value >= low;
    const bool belowHigh = highOpen ? value < high : value <= high;
    return aboveLow && belowHigh;
}

// An infinite limit stands for no limit; describeRange relies on that to leave it out of the
// wording.
Range positive() { return {0.0, std::numeric_limits<double>::infinity(), true}; }
Range atLeast(double low) { return {low}; }
Range between(double low, double high, std::string_view unit) { return {low, high, false, false, unit}; }

Values text() { return {}; }

Values textOrEmpty() {
    Values values;
    values.emptyAllowed = true;
    return values;
}

Values number(Range range) { return {Values::number, range}; }
Values integer(Range range) { return {Values::integer, range}; }
Values numbers(Range range, std::size_t fewest, std::size_t most) { return {Values::numbers, range, fewest, most}; }
Values integers(Range range) { return {Values::integers, range}; }

Values choice(std::vector<std::string_view> choices) {
    Values values;
    values.type = Values::choice;
    values.choices = std::move(choices);
    return values;
}

// The description replaces the wording made from the range in error messages; the range is still
// what the value is tested against.
Values numberOrPercent(Range range, std::string_view description) {
    Values values{Values::numberOrPercent, range};
    values.description = description;
    return values;
}

namespace {

// `text` without one leading +; nothing for a sign after it.
std::optional<std::string_view> withoutPlus(std::string_view text) {
    // std::from_chars takes a minus but no plus, so one plus is removed first. Without the test
    // below, "+-5" would then be read as -5; "++5" keeps its second plus and is refused by
    // from_chars.
    if (text.empty() || text.front() != '+') return text;
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
    return text;
}

} // namespace

std::optional<double> readNumber(std::string_view given) {
    const std::optional<std::string_view> digits = withoutPlus(given);
    if (!digits) return std::nullopt;
    const std::string_view text = *digits;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "12x" and an empty text give nothing. from_chars also
    // reads "inf" and "nan", which the last test turns away.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> readInteger(std::string_view given) {
    const std::optional<std::string_view> digits = withoutPlus(given);
    if (!digits) return std::nullopt;
    const std::string_view text = *digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A fraction or exponent is left unread and so refused, even in "2.0" or "1e3"; a number
    // beyond 64 bits comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

std::string limitText(double limit) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 90.0 becomes "90", 0.25 stays
    // "0.25".
    std::snprintf(text, sizeof text, "%g", limit);
    return text;
}

// "a positive number", "a whole number from 1 to 4096", "a number from -90 to 90 degrees".
std::string describeRange(const Range& range, bool whole) {
    const std::string noun = whole ? "whole number" : "number";
    const bool low = std::isfinite(range.low);
    const bool high = std::isfinite(range.high);
    std::string text;
    // One branch for each combination of present limits. With a low limit of 0, an open end reads
    // "a positive number" and a closed one "a number of 0 or more".
    if (!low && !high) {
        text = "a " + noun;
    } else if (!high) {
        if (range.lowOpen && range.low == 0.0) text = "a positive " + noun;
        else if (range.lowOpen) text = "a " + noun + " above " + limitText(range.low);
        else text = "a " + noun + " of " + limitText(range.low) + " or more";
    } else if (!low) {
        text = "a " + noun + (range.highOpen ? " below " : " of ") + limitText(range.high) + (range.highOpen ? "" : " or less");
    } else {
        if (range.lowOpen && range.low == 0.0) text = "a positive " + noun + " up to";
        else if (range.lowOpen) text = "a " + noun + " above " + limitText(range.low) + " up to";
        else text = "a " + noun + " from " + limitText(range.low) + " to";
        // Completes the "up to" or "to" of the three lines above: an open high end of 10 gives
        // "from 0 to below 10", a closed one "from 0 to 10".
        text += (range.highOpen ? " below " : " ") + limitText(range.high);
    }
    if (!range.unit.empty()) text.append(" ").append(range.unit);
    return text;
}

// "field, dx or dz".
std::string describeChoices(const std::vector<std::string_view>& choices) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
        text += choices[i];
    }
    return text;
}

[[noreturn]] void refuseValue(const OptionDefinition& definition, std::string_view what, std::string_view value) {
    // An option's own description takes precedence over the wording the caller worked out.
    const std::string_view said = definition.values.description.empty() ? what : definition.values.description;
    throw UsageError(definition.name + " needs " + std::string(said) + ", not \"" + std::string(value) + "\"");
}

std::vector<std::string_view> listItems(std::string_view text) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        // A text with n commas gives n + 1 items, empty ones included: "1,,3" gives three, and the
        // number readers then refuse the middle one. The items are views into text, which must
        // outlive them.
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// Refuses a value that `definition` does not take.
void check(const OptionDefinition& definition, std::string_view value) {
    // Returning means the value is accepted; each refusal leaves through refuseValue, which
    // throws.
    const Values& values = definition.values;
    switch (values.type) {
    case Values::text: return;
    case Values::choice:
        for (const std::string_view choice : values.choices) {
            if (value == choice) return;
        }
        // No break is needed: refuseValue does not return, so control cannot run on into the next
        // case.
        refuseValue(definition, describeChoices(values.choices), value);
    case Values::number: {
        const std::optional<double> number = readNumber(value);
        if (!number || !values.range.contains(*number)) refuseValue(definition, describeRange(values.range, false), value);
        return;
    }
    case Values::integer: {
        const std::optional<std::int64_t> number = readInteger(value);
        if (!number || !values.range.contains(static_cast<double>(*number))) {
            refuseValue(definition, describeRange(values.range, true), value);
        }
        return;
    }
    case Values::numberOrPercent: {
        // The range applies to the number as written, with or without the sign: "10%" is tested as
        // 10, not as 0.1.
        const bool percent = !value.empty() && value.back() == '%';
        const std::optional<double> number = readNumber(percent ? value.substr(0, value.size() - 1) : value);
        if (!number || !values.range.contains(*number)) {
            refuseValue(definition, describeRange(values.range, false) + " or a percentage such as 10%", value);
        }
        return;
    }
    case Values::numbers:
    case Values::integers: {
        const bool whole = values.type == Values::integers;
        const std::vector<std::string_view> items = listItems(value);
        std::optional<double> previous;
        for (const std::string_view item : items) {
            std::optional<double> number = readNumber(item);
            if (whole) {
                const std::optional<std::int64_t> integer = readInteger(item);
                // Replaces the reading as a number, which would let "2.0" or "1e3" into a list of
                // whole numbers.
                number = integer ? std::optional<double>(static_cast<double>(*integer)) : std::nullopt;
            }
            if (!number || !values.range.contains(*number)) {
                // A description speaks of the whole list; the range of each number.
                if (!values.description.empty()) refuseValue(definition, {}, value);
                refuseValue(definition, describeRange(values.range, whole), item);
            }
            // Strictly increasing: "1,2,2" is refused at its third item, as 2 is not above 2.
            if (values.increasing && previous && !(*number > *previous)) refuseValue(definition, "increasing numbers", value);
            previous = number;
        }
        // The count is tested after the items, so a malformed number is reported ahead of a wrong
        // count. Limits of 2 and 4 read "2 to 4 comma-separated numbers", equal limits give the
        // single count.
        if (items.size() < values.fewest || items.size() > values.most) {
            const std::string count = values.fewest == values.most
                                          ? std::to_string(values.fewest)
                                          : std::to_string(values.fewest) + " to " + std::to_string(values.most);
            refuseValue(definition, count + " comma-separated " + (whole ? "whole numbers" : "numbers"), value);
        }
        return;
    }
    }
}

} // namespace

Arguments::Arguments(const std::vector<std::string>& arguments, std::vector<OptionDefinition> definitions)
    : definitions_(std::move(definitions)) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and counts as an operand. A negative number such
        // as "-5" does look like an option, so as an operand it has to follow "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only a long option carries its value after '='; a short one is the whole argument.
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        // Without an equals sign the position is npos and the name is the whole argument. Only the
        // first one splits, so "--name=a=b" has the value "a=b".
        const std::string name = argument.substr(0, equals);
        const OptionDefinition* found = nullptr;
        for (const OptionDefinition& candidate : definitions_) {
            if (candidate.name == name || (!candidate.shortName.empty() && candidate.shortName == name) ||
                (!candidate.alias.empty() && candidate.alias == name)) {
                found = &candidate;
            }
        }
        if (!found) throw UsageError("unknown option \"" + name + "\"");
        const OptionDefinition& option = *found;
        // Stays unset for a flag, and for an option that is neither of kind flag nor of kind value
        // when it comes without '='. Such an option does not take the next argument as its value.
        std::optional<std::string> value;
        if (option.kind == OptionDefinition::flag) {
            if (equals != std::string::npos) throw UsageError(option.name + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (option.kind == OptionDefinition::value) {
            if (i + 1 >= arguments.size()) throw UsageError(option.name + " needs a value");
            // The next argument is taken whatever it looks like, so a negative number can follow
            // its option directly. Advancing i keeps the loop from reading it again as an option
            // or operand.
            value = arguments[++i];
        }
        // Stored under the full name whichever spelling was used, so a short name followed by the
        // long one counts as given twice. This also creates the entry that has() looks for, even
        // when no value comes with it.
        std::vector<std::optional<std::string>>& given = given_[option.name];
        if (!given.empty() && !option.repeatable) throw UsageError(option.name + " given twice");
        // Tested ahead of check, so that an empty value gets this message rather than the one
        // about the range or the choices.
        if (value && value->empty() && !option.values.emptyAllowed) throw UsageError(option.name + " needs a non-empty value");
        if (value) check(option, *value);
        given.push_back(std::move(value));
    }
}

// Accessors must ask by the full name; short names and aliases are not compared here. A misspelt
// name thus throws instead of passing for an option the user left out.
const OptionDefinition& Arguments::definition(std::string_view name) const {
    for (const OptionDefinition& candidate : definitions_) {
        if (candidate.name == name) return candidate;
    }
    throw std::logic_error("no option " + std::string(name) + " is defined");
}

bool Arguments::has(std::string_view name) const {
    // Called only for its exception on an undefined name.
    definition(name);
    return given_.find(name) != given_.end();
}

std::optional<std::string> Arguments::text(std::string_view name) const {
    definition(name);
    const auto found = given_.find(name);
    if (found == given_.end()) return std::nullopt;
    // The last occurrence of a repeatable option wins. The result is also empty when that
    // occurrence had no value, so has() is what tells such an option from an absent one.
    return found->second.back();
}

std::vector<std::string> Arguments::texts(std::string_view name) const {
    definition(name);
    std::vector<std::string> texts;
    const auto found = given_.find(name);
    if (found == given_.end()) return texts;
    for (const std::optional<std::string>& value : found->second) {
        // Occurrences without a value are passed over, so the result can be shorter than the
        // number of times the option was given.
        if (value) texts.push_back(*value);
    }
    return texts;
}

std::optional<double> Arguments::number(std::string_view name) const {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    // The text passed check if the option is defined as a number, so here nothing means the option
    // had no value. For an option defined as text, it can also mean that the text is not a number.
    return readNumber(*value);
}

std::optional<std::int64_t> Arguments::integer(std::string_view name) const {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    return readInteger(*value);
}

namespace {

std::vector<double> listNumbers(std::string_view text) {
    std::vector<double> numbers;
    // Dereferenced without a test, so the option must be defined with numbers or integers, whose
    // check has already read each item this way.
    for (const std::string_view item : listItems(text)) numbers.push_back(*readNumber(item));
    return numbers;
}

} // namespace

std::optional<std::vector<double>> Arguments::numbers(std::string_view name) const {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    return listNumbers(*value);
}

std::vector<std::vector<double>> Arguments::numberLists(std::string_view name) const {
    std::vector<std::vector<double>> lists;
    // One inner list for each occurrence with a value, in command line order, so that repeated
    // options are not run together.
    for (const std::string& value : texts(name)) lists.push_back(listNumbers(value));
    return lists;
}

std::optional<std::vector<std::int64_t>> Arguments::integers(std::string_view name) const {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    std::vector<std::int64_t> numbers;
    // Relies on the check for integers; a list defined with numbers may hold "1.5", for which
    // readInteger returns nothing to dereference.
    for (const std::string_view item : listItems(*value)) numbers.push_back(*readInteger(item));
    return numbers;
}

std::optional<Quantity> Arguments::numberOrPercent(std::string_view name) const {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    // back() needs a non-empty text, which the check for numberOrPercent ensures, as an empty one
    // does not read as a number.
    const bool percent = value->back() == '%';
    // The number is kept as typed and the sign apart: "10%" gives 10 and true, and the caller does
    // the scaling.
    return Quantity{*readNumber(std::string_view(*value).substr(0, value->size() - (percent ? 1 : 0))), percent};
}

void Arguments::refuse(std::string_view name, std::string_view value) const {
    const OptionDefinition& option = definition(name);
    // Lets a caller reject a value after parsing, in the same form as the built-in checks. It ends
    // in a UsageError and so does not return.
    refuseValue(option, option.values.description.empty() ? std::string_view("another value") : option.values.description,
                value);
}

} // namespace cli
