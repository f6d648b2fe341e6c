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

} // namespace survey
