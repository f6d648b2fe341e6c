/*
 * Turns the text of numbers into 32-bit integers and doubles, reporting refusals as error codes
 * rather than exceptions. An integer is fed character by character into a small state machine and
 * judged by finish(); reset() must come before the next value. A real is converted in one call,
 * which reduces the text to at most 18 digits and a power of ten and leaves the rounding to the
 * standard library.
 */
#include "files/value_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace files {

namespace {
constexpr std::uint32_t integerLimit = 2147483647;
// Digits of a real value beyond these only move the decimal point.
constexpr int significantDigits = 18;
// Far beyond any double's range, and small enough that no sum below can overflow.
constexpr std::int64_t exponentClamp = 1000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

void IntegerScan::feed(char c) {
    if (faulted_) return;
    if ((c == '+' || c == '-') && signAllowed_) {
        negative_ = c == '-';
        signAllowed_ = false;
        return;
    }
    signAllowed_ = false;
    // The digits so far become the radix, 16 if there are none: "#1F" gives 1 * 16 + 15 = 31, and
    // "-2#101" gives -5 because the sign is kept.
    if (c == '#') {
        if (sawRadix_) return fail(ErrorCode::F6302);
        const std::uint32_t radix = sawDigit_ ? magnitude_ : 16;
        if ((sawDigit_ && overflow_) || radix < 2 || radix > 36) return fail(ErrorCode::F6303);
        radix_ = radix;
        magnitude_ = 0;
        sawDigit_ = false;
        sawRadix_ = true;
        return;
    }
    std::uint32_t digit = 0;
    if (isDigit(c)) {
        digit = static_cast<std::uint32_t>(c - '0');
    } else if (sawRadix_ && c >= 'A' && c <= 'Z') {
        digit = static_cast<std::uint32_t>(c - 'A') + 10;
    } else if (sawRadix_ && c >= 'a' && c <= 'z') {
        digit = static_cast<std::uint32_t>(c - 'a') + 10;
    } else {
        return fail(ErrorCode::F6101);
    }
    if (digit >= radix_) return fail(ErrorCode::F6101);
    sawDigit_ = true;
    if (overflow_) return;
    // Widened to 64 bits, since the limit times radix 36 does not fit in 32.
    const std::uint64_t next = std::uint64_t{magnitude_} * radix_ + digit;
    if (next > integerLimit) {
        overflow_ = true;
        return;
    }
    magnitude_ = static_cast<std::uint32_t>(next);
}

IntegerScan::Outcome IntegerScan::finish(std::int32_t& value, ErrorCode& fault) const {
    if (faulted_) {
        fault = fault_;
        return Outcome::fault;
    }
    // Reached by empty input, a lone sign, and "16#", where the radix cleared the digit flag.
    if (!sawDigit_) return Outcome::noDigits;
    if (overflow_) {
        fault = ErrorCode::F6100;
        return Outcome::fault;
    }
    const auto magnitude = static_cast<std::int32_t>(magnitude_);
    // The limit applies before the sign, so negation cannot overflow and -2147483648 is refused.
    value = negative_ ? -magnitude : magnitude;
    return Outcome::value;
}

bool convertReal(std::string_view text, double& value, ErrorCode& fault) {
    const auto refuse = [&fault](ErrorCode code) {
        fault = code;
        return false;
    };
    if (text.size() > maxRealLength) return refuse(ErrorCode::F6103);

    std::size_t at = 0;
    const std::size_t size = text.size();
    bool negative = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

    // Mantissa: the significant digits kept, and the power of ten that places them.
    char digits[significantDigits + 24];
    int kept = 0;
    std::int64_t scale = 0;
    bool point = false;
    bool anyDigit = false;
    for (; at < size; ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            anyDigit = true;
            // Leading zeros take no room in the buffer but still count after the point: "0.0012"
            // keeps "12" with scale -4.
            if (kept == 0 && c == '0') {
                if (point) --scale;
            } else if (kept < significantDigits) {
                digits[kept++] = c;
                if (point) --scale;
            } else if (!point) {
                // A dropped digit before the point still multiplies by ten: a 20-digit integer
                // keeps 18 digits and gets scale 2. Dropped digits after the point change nothing.
                ++scale;
            }
        } else if (c == '.') {
            if (point) return refuse(anyDigit ? ErrorCode::F6103 : ErrorCode::F6102);
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return refuse(ErrorCode::F6103);

    if (at < size) {
        const char c = text[at];
        // The exponent letter may be missing if a sign follows: "1.5+3" is 1500.
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++at;
        else if (c != '+' && c != '-') return refuse(ErrorCode::F6103);
        bool negativeExponent = false;
        if (at < size && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
        if (at == size) return refuse(ErrorCode::F6103);
        std::int64_t exponent = 0;
        for (; at < size; ++at) {
            if (!isDigit(text[at])) return refuse(ErrorCode::F6103);
            // Clamping at each digit keeps a long exponent from overflowing while its remaining
            // characters are still checked.
            exponent = std::min(exponent * 10 + (text[at] - '0'), exponentClamp);
        }
        scale += negativeExponent ? -exponent : exponent;
    }

    // Zero has no kept digits to parse, whatever its exponent; its sign survives.
    if (kept == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // digits "e" scale: the standard library rounds that decimal correctly to the nearest double.
    char* end = digits + kept;
    *end++ = 'e';
    end = std::to_chars(end, digits + sizeof digits, scale).ptr;
    double magnitude = 0.0;
    const auto [ptr, ec] = std::from_chars(digits, end, magnitude);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // The first digit stands for 10^(scale + kept - 1): beyond the range upwards, or below it.
        if (scale + kept > 0) return refuse(ErrorCode::F6104);
        magnitude = 0.0;
    } else if (ec != std::errc()) {
        return refuse(ErrorCode::F6103);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace files
