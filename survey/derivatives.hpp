#pragma once

#include <vector>

namespace survey {

// Derivative of `values` along ascending `positions` (metres; spacing need not be even): the
// three-point formula for uneven steps inside, one-sided differences at the two ends.
// Positions must be distinct. At least two points.
std::vector<double> horizontalDerivative(const std::vector<double>& positions, const std::vector<double>& values);

// Vertical derivative (z positive downward) of a field sampled evenly, from its horizontal
// derivative: dT/dz = H[dT/dx], the Hilbert transform with the multiplier -i sgn(k), which
// takes i k T(k) to |k| T(k). The mean is removed, the series is padded to a power of two of at
// least twice its length, the padding filled by cosine tapers from both ends to zero, and the
// transform done with FFTW.
std::vector<double> verticalDerivativeFromDx(const std::vector<double>& dx);

// The field sampled evenly every `spacing` metres, continued upward by `height` metres: the
// multiplier exp(-|k| height) on the same padded, tapered series as the vertical derivative
// (the mean, which the multiplier keeps, is put back). Height 0 returns the values unchanged.
std::vector<double> upwardContinuation(const std::vector<double>& values, double spacing, double height);

} // namespace survey
