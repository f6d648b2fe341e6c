#include "survey/derivatives.hpp"

#include <cmath>
#include <complex>
#include <cstddef>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <numeric>

namespace survey {

namespace {

constexpr double pi = 3.14159265358979323846;

// FFTW's planner is not thread-safe; plans are made under one lock.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};

} // namespace

std::vector<double> horizontalDerivative(const std::vector<double>& x, const std::vector<double>& t) {
    const std::size_t n = x.size();
    std::vector<double> out(n, 0.0);
    if (n < 2) return out;
    out[0] = (t[1] - t[0]) / (x[1] - x[0]);
    out[n - 1] = (t[n - 1] - t[n - 2]) / (x[n - 1] - x[n - 2]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Second-order difference on uneven steps h1 (behind) and h2 (ahead):
        // f' = (h1^2 f+ - h2^2 f- + (h2^2 - h1^2) f) / (h1 h2 (h1 + h2))
        const double h1 = x[i] - x[i - 1];
        const double h2 = x[i + 1] - x[i];
        out[i] = (h1 * h1 * t[i + 1] - h2 * h2 * t[i - 1] + (h2 * h2 - h1 * h1) * t[i]) / (h1 * h2 * (h1 + h2));
    }
    return out;
}

namespace {

// Multiplies the spectrum of `values` (evenly spaced) by `multiplier`(wavenumber in radians per
// sample, whether the bin is the Nyquist one) and transforms back. The mean is taken out first
// and put back times the multiplier at wavenumber 0; the series is padded to a power of two of
// at least twice its length, the padding filled by cosine tapers from both ends to zero, so
// that the periodic series has no jump.
template <class Multiplier>
std::vector<double> filterEvenSeries(const std::vector<double>& values, Multiplier multiplier) {
    const std::size_t n = values.size();
    std::size_t size = 1;
    while (size < 2 * n) size *= 2;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);

    std::unique_ptr<double, FftwFree> series(static_cast<double*>(fftw_malloc(sizeof(double) * size)));
    const std::size_t bins = size / 2 + 1;
    std::unique_ptr<fftw_complex, FftwFree> spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    {
        const std::lock_guard<std::mutex> lock(plannerLock());
        forward = fftw_plan_dft_r2c_1d(static_cast<int>(size), series.get(), spectrum.get(), FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_1d(static_cast<int>(size), spectrum.get(), series.get(), FFTW_ESTIMATE);
    }

    double* s = series.get();
    for (std::size_t i = 0; i < n; ++i) s[i] = values[i] - mean;
    // The padding: the last value tapers down over the first half, the first value comes up
    // over the second half.
    const std::size_t pad = size - n;
    const double lastValue = s[n - 1];
    const double firstValue = s[0];
    const std::size_t half = pad / 2;
    for (std::size_t k = 0; k < pad; ++k) {
        if (k < half) {
            const double w = 0.5 * (1.0 + std::cos(pi * static_cast<double>(k + 1) / static_cast<double>(half + 1)));
            s[n + k] = lastValue * w;
        } else {
            const std::size_t rest = pad - half;
            const double w = 0.5 * (1.0 + std::cos(pi * static_cast<double>(pad - k) / static_cast<double>(rest + 1)));
            s[n + k] = firstValue * w;
        }
    }

    fftw_execute(forward);
    fftw_complex* c = spectrum.get();
    for (std::size_t k = 0; k < bins; ++k) {
        const double wavenumber = 2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
        const std::complex<double> product =
            std::complex<double>(c[k][0], c[k][1]) * multiplier(wavenumber, size % 2 == 0 && k == bins - 1);
        c[k][0] = product.real();
        c[k][1] = product.imag();
    }
    fftw_execute(backward);
    {
        const std::lock_guard<std::mutex> lock(plannerLock());
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
    }
    const double meanAfter = mean * multiplier(0.0, false).real();
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = s[i] / static_cast<double>(size) + meanAfter;
    return out;
}

} // namespace

std::vector<double> verticalDerivativeFromDx(const std::vector<double>& dx) {
    if (dx.size() < 2) return std::vector<double>(dx.size(), 0.0);
    // -i sgn(k); DC and Nyquist carry no phase and are dropped.
    return filterEvenSeries(dx, [](double wavenumber, bool nyquist) {
        return wavenumber == 0.0 || nyquist ? std::complex<double>(0.0, 0.0) : std::complex<double>(0.0, -1.0);
    });
}

std::vector<double> upwardContinuation(const std::vector<double>& values, double spacing, double height) {
    if (values.size() < 2 || !(height > 0.0)) return values;
    const double heightInSamples = height / spacing;
    return filterEvenSeries(values, [heightInSamples](double wavenumber, bool) {
        return std::complex<double>(std::exp(-wavenumber * heightInSamples), 0.0);
    });
}

} // namespace survey
