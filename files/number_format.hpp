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

} // namespace files
