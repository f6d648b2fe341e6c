#pragma once

#include <cstdint>
#include <string_view>

#include "files/run_error.hpp"

namespace files {

// Reads an integer value one character at a time, so that a value of any length (leading zeros)
// needs no storage. Faults in the characters are kept in reading order; the magnitude is judged
// at the end, so "99999999999x" is an invalid integer rather than an overflow.
class IntegerScan {
public:
    enum class Outcome { value, noDigits, fault };

    void reset() { *this = IntegerScan(); }
    void feed(char c);
    // `value` is set for Outcome::value, `fault` for Outcome::fault.
    Outcome finish(std::int32_t& value, ErrorCode& fault) const;

private:
    void fail(ErrorCode code) {
        faulted_ = true;
        fault_ = code;
    }

    std::uint32_t magnitude_ = 0; // stops growing once above the limit
    std::uint32_t radix_ = 10;
    bool negative_ = false;
    bool signAllowed_ = true;
    bool sawDigit_ = false;
    bool sawRadix_ = false;
    bool overflow_ = false;
    bool faulted_ = false;
    ErrorCode fault_ = ErrorCode::F6101;
};

// The longest real value accepted, in characters.
inline constexpr std::size_t maxRealLength = 100;

// Converts the text of a real value (without separators) to the nearest double. Returns false
// and sets `fault` when the text is refused.
bool convertReal(std::string_view text, double& value, ErrorCode& fault);

} // namespace files
