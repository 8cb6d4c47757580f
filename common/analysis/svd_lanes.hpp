#pragma once
// Combined values side by side, one plot point in each lane of four 256-bit
// vectors. Each lane runs the operations of combined_spectrum_value in their
// order; where the points would branch apart, every lane computes and keeps
// only what its own point's branch gives, so each value is bit-for-bit the
// single point's. AVX2 code: call it only where lanes_supported().

#include <cstddef>
#include <span>

#include "base/lanes.hpp"
#include "analysis/svd.hpp"

#if defined(SPECTROGRAM_AVX2_LANES)
namespace dnaspec {

// Points a group sweeps together: four vectors of four, whose instructions are
// issued side by side so that one vector's square roots and divisions run
// while the others wait for theirs.
inline constexpr std::size_t lane_points = 16;

// The combined values of the points, any number of them. The points still
// sweeping are packed into whole groups after every pass, so a point takes
// only its own passes and no group waits for its slowest point. Throws
// RunFailure, as the single point does, when a point's decomposition does not
// converge.
SPECTROGRAM_LANES_TARGET void combined_values_in_lanes(std::span<const FourSpectra> points,
                                                   std::span<double> values);

}  // namespace dnaspec
#endif
