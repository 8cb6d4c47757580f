#pragma once
// Four combined values side by side, one plot point in each lane of a 256-bit
// vector. Each lane runs the operations of combined_spectrum_value in their
// order; where the points would branch apart, every lane computes and keeps
// only what its own point's branch gives, so each value is bit-for-bit the
// single point's. AVX2 code: call it only where lanes_supported().

#include <array>

#include "base/lanes.hpp"
#include "analysis/svd.hpp"

#if defined(SPECTROGRAM_AVX2_LANES)
namespace dnaspec {

// The combined values of the four points. Throws RunFailure, as the single
// point does, when a point's decomposition does not converge.
SPECTROGRAM_LANES_TARGET std::array<double, 4> combined_values_in_lanes(const std::array<FourSpectra, 4>& points);

}  // namespace dnaspec
#endif
