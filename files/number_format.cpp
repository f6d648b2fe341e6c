#include "files/number_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace files {

namespace {

// Every report number starts from this many correctly rounded significant digits.
constexpr int kSignificantDigits = 16;

// A finite value as |x| = 0.d1 d2 ... d(count) x 10^exponent; digits past `count` are zeros.
// Zero (negative zero too) has no digits, exponent 0 and no sign.
struct DecimalDigits {
    char digits[kSignificantDigits];
    int count = 0;
    int exponent = 0;
    bool negative = false;

    // The digit at place p, counted from 1 at the first significant digit.
    char at(long long place) const { return place >= 1 && place <= count ? digits[place - 1] : '0'; }

    // Keeps n significant digits, half away from zero on the digit string; a carry out of
    // the first digit leaves "1" one place higher. n may be 0: the value then rounds to
    // nothing or to 1 at the next higher place.
    void roundTo(long long n) {
        if (n >= count) return;
        const bool up = digits[n] >= '5';
        count = static_cast<int>(n);
        if (!up) return;
        int place = count - 1;
        while (place >= 0 && digits[place] == '9') --place;
        if (place < 0) {
            digits[0] = '1';
            count = 1;
            ++exponent;
            return;
        }
        ++digits[place];
        count = place + 1;
    }
};

DecimalDigits decompose(double x) {
    DecimalDigits value;
    if (x == 0.0) return value;
    value.negative = std::signbit(x);
    const SignificantDigits digits = significantDigits(x);
    std::copy(digits.digits, digits.digits + kSignificantDigits, value.digits);
    value.exponent = digits.exponent;
    value.count = kSignificantDigits;
    while (value.count > 0 && value.digits[value.count - 1] == '0') --value.count;
    return value;
}

__extension__ typedef unsigned __int128 Wide;

// 10^16: one more than the largest 16-digit integer.
constexpr std::uint64_t kDigitLimit = 10'000'000'000'000'000ULL;

// |x| * 10^p rounded to an integer, ties to even, when that can be formed exactly in 128 bits.
bool scaledAndRounded(std::uint64_t mantissa, int binaryExponent, int p, std::uint64_t& rounded) {
    // |x| = mantissa * 2^binaryExponent; |x| * 10^p = mantissa * 5^p * 2^(p + binaryExponent).
    if (p < 0 || p > 27) return false;
    static constexpr auto powersOfFive = [] {
        std::array<std::uint64_t, 28> powers{};
        std::uint64_t power = 1;
        for (std::uint64_t& entry : powers) {
            entry = power;
            power *= 5;
        }
        return powers;
    }();
    Wide n = Wide{mantissa} * powersOfFive[static_cast<std::size_t>(p)];
    const int shift = p + binaryExponent;
    if (shift >= 0) {
        if (shift > 10) return false; // beyond 10^16 anyway for the magnitudes taken here
        n <<= shift;
        if (n >= Wide{kDigitLimit} * 10) return false;
        rounded = static_cast<std::uint64_t>(n);
        return true;
    }
    if (shift < -120) return false;
    const int down = -shift;
    Wide quotient = n >> down;
    const Wide remainder = n - (quotient << down);
    const Wide half = Wide{1} << (down - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    if (quotient >= Wide{kDigitLimit} * 10) return false;
    rounded = static_cast<std::uint64_t>(quotient);
    return true;
}

} // namespace

SignificantDigits significantDigitsByLibrary(double x) {
    // Scientific with 15 decimals: "[-]d.ddddddddddddddde[+-]dd[d]", correctly rounded.
    SignificantDigits out{};
    char text[32];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = text;
    out.digits[0] = *p;
    std::copy(p + 2, p + 1 + kSignificantDigits, out.digits + 1);
    p += 1 + kSignificantDigits; // the 'e'
    const bool negativeExponent = p[1] == '-';
    int exponent = 0;
    for (const char* q = p + 2; q < result.ptr; ++q) exponent = exponent * 10 + (*q - '0');
    out.exponent = (negativeExponent ? -exponent : exponent) + 1;
    return out;
}

SignificantDigits significantDigits(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Normal numbers from about 1e-11 to 1e15; zero, subnormals and the rest go to the library.
    if (biased < 1023 - 36 || biased > 1023 + 49) return significantDigitsByLibrary(x);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binaryExponent = biased - 1023 - 52;
    // k, the count of integer digits, from the binary exponent; off by at most one, which the
    // check on the size of the rounded digits mends.
    int k = static_cast<int>(std::floor((biased - 1023) * 0.30102999566398120)) + 1;
    std::uint64_t rounded = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!scaledAndRounded(mantissa, binaryExponent, kSignificantDigits - k, rounded)) {
            return significantDigitsByLibrary(x);
        }
        if (rounded >= kDigitLimit) {
            ++k; // a digit too many: one place fewer after the point
        } else if (rounded < kDigitLimit / 10) {
            --k;
        } else {
            // Two halves of 8 digits, each taken apart in 32-bit arithmetic.
            SignificantDigits out;
            auto low = static_cast<std::uint32_t>(rounded % 100000000);
            auto high = static_cast<std::uint32_t>(rounded / 100000000);
            for (int i = 7; i >= 0; --i) {
                out.digits[8 + i] = static_cast<char>('0' + low % 10);
                low /= 10;
                out.digits[i] = static_cast<char>('0' + high % 10);
                high /= 10;
            }
            out.exponent = k;
            return out;
        }
    }
    return significantDigitsByLibrary(x);
}

namespace {

// Opens a field of `width` characters at the end of `out` and returns where its text starts
// once right-justified to `length`, or nullptr after filling the field with asterisks.
char* openField(std::string& out, int width, long long length) {
    const std::size_t start = out.size();
    if (length > width) {
        out.append(static_cast<std::size_t>(width), '*');
        return nullptr;
    }
    out.append(static_cast<std::size_t>(width), ' ');
    return out.data() + start + (width - length);
}

} // namespace

// Non-finite values never reach a report (the solutions are screened before); should one
// arrive, it is shown as a field of asterisks, like any other value that does not fit.
void appendFixedField(std::string& out, double x, int width, int decimals) {
    if (width <= 0) return;
    if (!std::isfinite(x)) {
        out.append(static_cast<std::size_t>(width), '*');
        return;
    }
    const long long fraction = std::max(decimals, 0);
    DecimalDigits value = decompose(x);
    if (value.exponent < -fraction) {
        value = DecimalDigits{}; // below half of the last place: all zeros, no sign
    } else {
        value.roundTo(value.exponent + fraction);
    }
    const long long integerDigits = std::max(value.exponent, 0);
    const long long length = (value.negative ? 1 : 0) + integerDigits + 1 + fraction;
    char* p = openField(out, width, length);
    if (p == nullptr) return;
    if (value.negative) *p++ = '-';
    for (long long place = 1; place <= integerDigits; ++place) *p++ = value.at(place);
    *p++ = '.';
    for (long long place = 1; place <= fraction; ++place) *p++ = value.at(value.exponent + place);
}

void appendGeneralField(std::string& out, double x, int width, int digits) {
    if (width <= 0) return;
    if (!std::isfinite(x)) {
        out.append(static_cast<std::size_t>(width), '*');
        return;
    }
    const long long shown = std::max(digits, 1);
    DecimalDigits value = decompose(x);
    const int exponentBefore = value.exponent; // chooses the form, whatever the rounding does
    value.roundTo(shown);
    const int sign = value.negative ? 1 : 0;

    if (exponentBefore >= 0 && exponentBefore <= shown) {
        // Fixed form; a carry into a new leading digit costs the fraction one digit.
        const long long integerDigits = value.exponent;
        const long long fraction = std::max(shown - integerDigits, 0LL);
        char* p = openField(out, width, sign + integerDigits + 1 + fraction + 4);
        if (p == nullptr) return;
        if (value.negative) *p++ = '-';
        for (long long place = 1; place <= integerDigits; ++place) *p++ = value.at(place);
        *p++ = '.';
        for (long long place = 1; place <= fraction; ++place) *p++ = value.at(integerDigits + place);
        return; // the 4 trailing blanks are already there
    }

    // Exponent form: ".ddd" then "E+dd", or "+ddd" without the letter once the exponent
    // needs three digits (a double's decimal exponent never needs four).
    const int magnitude = std::abs(value.exponent);
    const bool wide = magnitude > 99;
    char* p = openField(out, width, sign + 1 + shown + 4);
    if (p == nullptr) return;
    if (value.negative) *p++ = '-';
    *p++ = '.';
    for (long long place = 1; place <= shown; ++place) *p++ = value.at(place);
    if (!wide) *p++ = 'E';
    *p++ = value.exponent < 0 ? '-' : '+';
    if (wide) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p = static_cast<char>('0' + magnitude % 10);
}

void appendIntegerField(std::string& out, std::int32_t n, int width) {
    if (width <= 0) return;
    char text[12];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, n);
    const long long length = result.ptr - text;
    char* p = openField(out, width, length);
    if (p != nullptr) std::copy(text, result.ptr, p);
}

std::string fixedField(double x, int width, int decimals) {
    std::string field;
    field.reserve(static_cast<std::size_t>(std::max(width, 0)));
    appendFixedField(field, x, width, decimals);
    return field;
}

std::string generalField(double x, int width, int digits) {
    std::string field;
    field.reserve(static_cast<std::size_t>(std::max(width, 0)));
    appendGeneralField(field, x, width, digits);
    return field;
}

std::string integerField(std::int32_t n, int width) {
    std::string field;
    field.reserve(static_cast<std::size_t>(std::max(width, 0)));
    appendIntegerField(field, n, width);
    return field;
}

} // namespace files
