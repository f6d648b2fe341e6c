/*
 * Checks fixed, general and integer number fields first against texts written out by hand, then
 * against a second computation done here in decimal. In that second path a double becomes a sign,
 * a 16-digit integer and a power of ten; these are rounded as integers, laid out as text and
 * right-justified, and the result must equal the field under test character for character. A last
 * test compares two ways of getting the 16 digits themselves. The random tests use fixed seeds and
 * share no state, so a failure comes back on the next run.
 */
#include "files/number_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using files::fixedField;
using files::generalField;
using files::integerField;

struct FixedCase {
    double x;
    int width;
    int decimals;
    const char* text;
};

// These rows pin the layout: no zero before the point, a point even with no decimals, asterisks
// across the whole width when the text is too long, and nothing at width 0. Ties round away from
// zero on the 16-digit decimal value, so 1.0005 counts as an exact tie whatever the stored
// double's further digits are.
TEST(FixedField, RendersTheReportExamples) {
    const FixedCase cases[] = {
        {0.5, 10, 3, "      .500"},
        {-0.5, 10, 3, "     -.500"},
        {0.0, 10, 3, "      .000"},
        {-0.0, 10, 3, "      .000"},
        {-0.0004, 10, 3, "     -.000"},  // rounds to zero digits, keeps its sign
        {-0.00004, 10, 3, "      .000"}, // below the last place: no sign
        {0.0005, 10, 3, "      .001"},   // k + d = 0 with a carry
        {0.0625, 10, 3, "      .063"},
        {1.0005, 10, 3, "     1.001"},
        {9.9996, 10, 3, "    10.000"},
        {1234567, 10, 3, "**********"},
        {123456.789, 10, 3, "123456.789"},
        {-23456.789, 10, 3, "-23456.789"},
        {-123456.789, 10, 3, "**********"},
        {56000, 10, 3, " 56000.000"},
        {1234.5678, 12, 3, "    1234.568"},
        {-12.25, 12, 3, "     -12.250"},
        {20.125, 12, 3, "      20.125"},
        {0.3, 5, 0, "    ."},
        {0.7, 5, 0, "   1."},
        {-2.5, 5, 0, "  -3."},
        {1e22, 30, 2, "    10000000000000000000000.00"},
        {0.1, 21, 20, ".10000000000000000000"},
        {1.5, 0, 1, ""},
    };
    for (const FixedCase& c : cases) {
        EXPECT_EQ(fixedField(c.x, c.width, c.decimals), c.text) << c.x << " F" << c.width << "." << c.decimals;
    }
}

struct GeneralCase {
    double x;
    int width;
    int digits;
    const char* text;
};

// The digits are significant digits here, not decimals. From 0.1 up to 10^digits the value is
// shown without an exponent and followed by four blanks; outside that range it takes the exponent
// form. The rows close to a limit show that the form is chosen before rounding: 999.7 stays plain
// as 1000. while 0.09996 becomes .100E+00.
TEST(GeneralField, RendersTheReportExamples) {
    const GeneralCase cases[] = {
        {0.0, 12, 3, "    .000    "},
        {-0.0, 12, 3, "    .000    "},
        {0.25, 12, 3, "    .250    "},
        {4.5, 12, 3, "    4.50    "},
        {-4.5, 12, 3, "   -4.50    "},
        {123.456, 12, 3, "    123.    "},
        {99.97, 12, 3, "    100.    "},
        {999.7, 12, 3, "   1000.    "},
        {0.9996, 12, 3, "    1.00    "},
        {1234.5, 12, 3, "    .123E+04"},
        {0.09996, 12, 3, "    .100E+00"},
        {-0.05, 12, 3, "   -.500E-01"},
        {0.0034567, 12, 3, "    .346E-02"},
        {0.25, 12, 3, "    .250    "},
        {1.2e-120, 12, 3, "    .120-119"},
        {-9.996e99, 12, 3, "   -.100+101"},
        {9.994e98, 12, 3, "    .999E+99"},
        {9.994e99, 12, 3, "    .999+100"},
        {1e-320, 12, 3, "    .100-319"}, // a subnormal just below 1e-320
        {1234.5, 7, 3, "*******"},
    };
    for (const GeneralCase& c : cases) {
        EXPECT_EQ(generalField(c.x, c.width, c.digits), c.text) << c.x << " G" << c.width << "." << c.digits;
    }
}

TEST(NumberFields, ShowNonFiniteValuesAsAsterisks) {
    const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double x : values) {
        EXPECT_EQ(fixedField(x, 10, 3), "**********");
        EXPECT_EQ(generalField(x, 12, 3), "************");
    }
}

TEST(IntegerField, RendersCountsAndSpans) {
    // The sign takes up a column, so -9999 fills a width of 5 and -10000 overflows it. INT32_MIN
    // is included because its magnitude does not fit in an int32_t.
    const struct {
        std::int32_t n;
        int width;
        const char* text;
    } cases[] = {
        {2, 5, "    2"},         {0, 5, "    0"},     {-17, 5, "  -17"},  {99999, 5, "99999"},
        {100000, 5, "*****"},    {-9999, 5, "-9999"}, {-10000, 5, "*****"}, {1, 3, "  1"},
        {1000, 3, "***"},        {-99, 3, "-99"},     {INT32_MIN, 11, "-2147483648"},
        {INT32_MAX, 12, "  2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(integerField(c.n, c.width), c.text) << c.n;
}

TEST(NumberFields, AppendAfterExistingText) {
    std::string line = " # of solutions ";
    files::appendIntegerField(line, 2, 5);
    line += " for span";
    files::appendIntegerField(line, 1, 3);
    EXPECT_EQ(line, " # of solutions     2 for span  1");

    // Two neighbouring fields get no separator: each brings its own padding, and the four blanks
    // at the end of the general field must be kept.
    line.clear();
    files::appendFixedField(line, 850, 12, 3);
    files::appendGeneralField(line, 0.25, 12, 3);
    EXPECT_EQ(line, "     850.000    .250    ");
}

// ---- Cross-check against an independent decimal computation -----------------------------
//
// The reference takes the 16 significant digits from printf's exact conversion, holds them as
// an integer mantissa M with |x| = M x 10^(k - 16), and rounds with integer division.

struct Reference16 {
    bool negative = false;
    std::uint64_t mantissa = 0; // 16 digits, or 0 for zero
    // Places the decimal point relative to the first significant digit: 3 for 123.456, 0 for 0.5,
    // -1 for 0.05.
    int k = 0;
};

// Needs a finite x: the text for an infinity or a NaN holds no 'e', and the digit loop would run
// past its end. Both callers test for this first.
Reference16 referenceDigits(double x) {
    Reference16 r;
    // Negative zero compares equal to 0 as well, so it leaves here without its sign and prints
    // like plain zero.
    if (x == 0) return r;
    char text[64];
    // One digit before the point and 15 after it make the 16 digits.
    std::snprintf(text, sizeof text, "%.15e", x);
    const char* p = text;
    if (*p == '-') {
        r.negative = true;
        ++p;
    }
    for (; *p != 'e'; ++p) {
        if (*p != '.') r.mantissa = r.mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    // The printed exponent belongs to a point after the first digit, while k puts the point before
    // it, hence the 1. For 123.456 the text 1.234560000000000e+02 gives k = 3.
    r.k = std::atoi(p + 1) + 1;
    return r;
}

std::uint64_t power10(int n) {
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// M x 10^-shift rounded half away from zero, as a decimal string (shift may be negative).
std::string scaledRounded(std::uint64_t mantissa, int shift) {
    // The zeros are added as text because the product may not fit in 64 bits: 1e22 with 2 decimals
    // has k = 23 and shift -9, which makes a 25-digit number.
    if (shift <= 0) return std::to_string(mantissa) + std::string(static_cast<std::size_t>(-shift), '0');
    if (shift > 16) return "0"; // mantissa < 10^16: less than half a unit
    const std::uint64_t unit = power10(shift);
    std::uint64_t q = mantissa / unit;
    // Comparing twice the remainder keeps the tie test in integers. For 0.0005 with 3 decimals the
    // unit is 10^16 and twice the mantissa is exactly 10^16, so 0 becomes 1.
    if (2 * (mantissa % unit) >= unit) ++q;
    return std::to_string(q);
}

std::string justify(const std::string& text, int width) {
    if (width <= 0) return "";
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Fixed text (unjustified) and whether the rounded integer part has more than k digits.
std::string referenceFixedText(const Reference16& r, int decimals, bool* carried = nullptr) {
    if (carried) *carried = false;
    // The value is below a tenth of the last place, and the text is returned before any sign is
    // added. At k = -decimals the normal path runs instead, which is why -0.0004 gives -.000 but
    // -0.00004 gives .000.
    if (r.k < -decimals) return std::string(".").append(static_cast<std::size_t>(decimals), '0');
    std::string n = scaledRounded(r.mantissa, 16 - r.k - decimals);
    // Padding guarantees at least one digit to the left of the split: 0.0625 with 3 decimals
    // rounds to 63 and becomes 0063.
    if (static_cast<int>(n.size()) < decimals + 1) n.insert(0, static_cast<std::size_t>(decimals + 1) - n.size(), '0');
    std::string integer = n.substr(0, n.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = n.substr(integer.size());
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    // A zero integer part is removed entirely, so 0.5 prints as .500.
    integer.erase(0, firstNonZero == std::string::npos ? integer.size() : firstNonZero);
    // With 2 decimals, 9.996 has k = 1 but rounds to 10.00, whose two integer digits signal the
    // carry. The max stops an empty integer part from counting as a carry when k is negative.
    if (carried) *carried = static_cast<int>(integer.size()) > std::max(r.k, 0);
    std::string text = r.negative ? "-" : "";
    text.append(integer).append(".").append(fraction);
    return text;
}

std::string referenceFixed(double x, int width, int decimals) {
    if (!std::isfinite(x)) return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
    return justify(referenceFixedText(referenceDigits(x), decimals), width);
}

std::string referenceGeneral(double x, int width, int digits) {
    if (!std::isfinite(x)) return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
    const Reference16 r = referenceDigits(x);
    // The unrounded k decides the form, so a value that rounds up to 10^digits still stays here.
    // Zero has k = 0 and takes this branch too.
    if (r.k >= 0 && r.k <= digits) {
        // d significant digits are d - k decimals; a carry costs the last (zero) decimal.
        bool carried = false;
        std::string text = referenceFixedText(r, digits - r.k, &carried);
        // With 3 digits, 0.9996 first gives 1.000 and is cut to 1.00. With no decimals, as for
        // 999.7, the last character is the point and must stay.
        if (carried && digits - r.k > 0) text.pop_back();
        // The blanks stand where the other form has its four exponent characters, so the digits
        // line up in a column.
        return justify(text + "    ", width);
    }
    std::string shown = scaledRounded(r.mantissa, 16 - digits);
    int k = r.k;
    // With 3 digits, 0.09996 rounds to 1000; dropping the last zero leaves 100, and k goes from -1
    // to 0.
    if (static_cast<int>(shown.size()) > digits) { // 10^d: the carry left the first digit
        shown.pop_back();
        ++k;
    }
    char exponent[16];
    // Uses k after the carry, so 9.996e98 moves from 99 to 100 and prints .100+100. Giving up the
    // E for a third digit keeps the exponent at four characters.
    if (std::abs(k) > 99) {
        std::snprintf(exponent, sizeof exponent, "%+04d", k);
    } else {
        std::snprintf(exponent, sizeof exponent, "E%+03d", k);
    }
    std::string text = r.negative ? "-." : ".";
    text.append(shown).append(exponent);
    return justify(text, width);
}

// A decimal text ending in 5 (or 4/6, or a run of nines ending so), parsed: the values where a
// one-off rounding shows. Also gives the decimals and the significant digits that cut just
// before its last digit.
struct BoundaryValue {
    double x;
    int decimals;
    int digits;
};

BoundaryValue nearBoundary(std::mt19937_64& random) {
    std::uniform_int_distribution<int> length(1, 17);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> point(-6, 12);
    std::uniform_int_distribution<int> kind(0, 3);
    const int n = length(random);
    const int style = kind(random);
    std::string digits;
    for (int i = 0; i < n - 1; ++i) {
        // The first digit is never zero, so n really is the count of significant digits. Style 3
        // uses only nines, which makes a round-up carry through the whole number.
        digits += static_cast<char>('0' + (style == 3 ? 9 : i == 0 ? 1 + digit(random) % 9 : digit(random)));
    }
    digits += style == 1 ? '4' : style == 2 ? '6' : '5';
    const int exponent = point(random);
    const std::string text = (random() & 1 ? "-0." : "0.") + digits + "e" + std::to_string(exponent);
    // The text has n - exponent decimals, and one fewer cuts just before the last digit. Digits
    // 1235 with exponent 1 mean 1.235, tested at 2 decimals and at 3 significant digits, both
    // ties.
    return {std::strtod(text.c_str(), nullptr), std::clamp(n - exponent - 1, 0, 20), std::max(n - 1, 1)};
}

// Random bit patterns reach subnormals, infinities and NaNs as well as ordinary values.
double anyFiniteOrNot(std::mt19937_64& random) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Drawing the exponent evenly gives each power of ten the same share; drawing the value evenly
// would leave hardly any small numbers.
double moderate(std::mt19937_64& random) {
    std::uniform_real_distribution<double> exponent(-14, 14);
    const double x = std::pow(10.0, exponent(random));
    return random() & 1 ? -x : x;
}

TEST(NumberFields, AgreeWithExactDecimalRoundingOnRandomValues) {
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> width(1, 40);
    std::uniform_int_distribution<int> places(0, 20);
    const double chosenValues[] = {0.0, -0.0, DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, 5e-324 * 3,
                               0.5, 9.9995, 99.995, 999.95, 0.00049999999999999999, 1e16, 123456789012345678.0};
    int mismatches = 0;
    // Stops early after enough mismatches, so that one broken rule does not flood the log.
    for (int i = 0; i < 100000 && mismatches < 20; ++i) {
        double x;
        int w = width(random);
        int d = places(random);
        int g = 1 + places(random) % 17;
        if (i < static_cast<int>(std::size(chosenValues))) {
            x = chosenValues[i];
        } else {
            switch (i % 4) {
            case 0: x = anyFiniteOrNot(random); break;
            case 1: x = moderate(random); break;
            case 2: {
                const BoundaryValue boundary = nearBoundary(random);
                x = boundary.x;
                d = boundary.decimals;
                g = boundary.digits;
                // Wide enough for every boundary value, so that asterisks cannot hide a wrong last
                // digit.
                w = 40;
                break;
            }
            // Values below 0.001 are cut to a zero that keeps its sign, so signed zeros come up
            // here as well.
            default: x = std::trunc(moderate(random) * 1e3) / 1e3; break; // few decimals, as surveys are
            }
        }
        const struct {
            std::string actual, expected;
            const char* form;
            int width, places;
        } checks[] = {
            {fixedField(x, 10, 3), referenceFixed(x, 10, 3), "F", 10, 3},
            {fixedField(x, 12, 3), referenceFixed(x, 12, 3), "F", 12, 3},
            {generalField(x, 12, 3), referenceGeneral(x, 12, 3), "G", 12, 3},
            {fixedField(x, w, d), referenceFixed(x, w, d), "F", w, d},
            {generalField(x, w, g), referenceGeneral(x, w, g), "G", w, g},
        };
        for (const auto& c : checks) {
            if (c.actual != c.expected) {
                ++mismatches;
                char shown[40];
                // Seventeen significant digits identify the double exactly, so a reported value
                // can be fed back in.
                std::snprintf(shown, sizeof shown, "%.17g", x);
                ADD_FAILURE() << shown << " " << c.form << c.width << "." << c.places << ": \"" << c.actual
                              << "\" expected \"" << c.expected << "\"";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

namespace {

// The integer path for the 16 digits against the standard library's rendering, on values of
// every kind the fast path takes or hands on: random bits over its range and beyond, report-like
// magnitudes, short dyadic values (exact in few digits), and the neighbours of powers of ten,
// where the digit count changes.
TEST(SignificantDigits, IntegerPathMatchesTheLibraryDigitForDigit) {
    std::mt19937_64 random(1618);
    std::uniform_real_distribution<double> decade(-13.0, 17.0);
    // A failed ASSERT leaves only this lambda, so the loops below carry on with further values.
    const auto check = [](double x) {
        const files::SignificantDigits fast = files::significantDigits(x);
        const files::SignificantDigits library = files::significantDigitsByLibrary(x);
        // The explicit length compares 16 characters without relying on a terminator.
        ASSERT_EQ(std::string(fast.digits, 16), std::string(library.digits, 16)) << std::hexfloat << x;
        ASSERT_EQ(fast.exponent, library.exponent) << std::hexfloat << x;
    };
    for (int i = 0; i < 400000; ++i) {
        // Gives powers of two from -40 to 54. The sign bit stays clear; negative values come from
        // the next check.
        const std::uint64_t exponentBits = 1023 - 40 + random() % 95;
        check(std::bit_cast<double>((exponentBits << 52) | (random() & ((std::uint64_t{1} << 52) - 1))));
        check(-std::pow(10.0, decade(random)));
        check(std::ldexp(static_cast<double>(random() % 100000 + 1), static_cast<int>(random() % 60) - 40));
        check(static_cast<double>(random() % 2000000) / 1000.0);
    }
    for (int j = -12; j <= 16; ++j) {
        const double power = std::pow(10.0, j);
        double below = power, above = power;
        for (int step = 0; step < 50; ++step) {
            check(power);
            // Each pass moves one representable double further from the power, 50 on either side;
            // the second argument only sets the direction.
            check(below = std::nextafter(below, 0.0));
            check(above = std::nextafter(above, 1e300));
        }
    }
}

} // namespace
