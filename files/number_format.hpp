#pragma once

#include <cstdint>
#include <string>

namespace files {

// Report number fields, each exactly `width` characters (asterisks when the value does not fit).
// Fw.d: fixed notation with `decimals` digits after the point.
std::string fixedField(double x, int width, int decimals);
// Gw.d: general notation with `digits` significant digits.
std::string generalField(double x, int width, int digits);
// Iw: an integer.
std::string integerField(std::int32_t n, int width);

// The same fields appended to `out`, for building report lines without temporaries.
void appendFixedField(std::string& out, double x, int width, int decimals);
void appendGeneralField(std::string& out, double x, int width, int digits);
void appendIntegerField(std::string& out, std::int32_t n, int width);

// The 16 leading significant digits of a finite nonzero |x|, correctly rounded (to nearest, ties
// to even, on the exact binary value), and the exponent k with |x| = 0.d1 d2 ... d16 x 10^k.
struct SignificantDigits {
    char digits[16];
    int exponent;
};
// Exact integer arithmetic for the magnitudes a report holds; the standard library otherwise.
SignificantDigits significantDigits(double x);
// The standard library's scientific rendering alone: the reference the fast path must equal.
SignificantDigits significantDigitsByLibrary(double x);

} // namespace files
