#pragma once
// Combined values side by side, one plot point in each lane of several
// vectors. Each lane runs the operations of combined_spectrum_value in their
// order; where the points would branch apart, every lane computes and keeps
// only what its own point's branch gives, so each value is bit-for-bit the
// single point's. One algorithm (svd_lanes_body.hpp) over two lane widths:
// call each only where widest_lanes() says the processor runs it.
//
// Both take any number of points. The points still sweeping are packed into
// whole groups after every pass, so a point takes only its own passes and no
// group waits for its slowest point. Both throw RunFailure, as the single
// point does, when a point's decomposition does not converge.

#include <span>

#include "base/lanes.hpp"
#include "analysis/svd.hpp"

namespace dnaspec {

#if defined(SPECTROGRAM_AVX2_LANES)
// Sixteen points a group, in four 256-bit vectors. Needs AVX2.
SPECTROGRAM_LANES_TARGET void combined_values_in_lanes(std::span<const FourSpectra> points,
                                                   std::span<double> values);
#endif

#if defined(SPECTROGRAM_AVX512_LANES)
// Sixteen points a group, in two 512-bit vectors. Needs LaneWidth::avx512.
SPECTROGRAM_AVX512_TARGET void combined_values_in_avx512_lanes(std::span<const FourSpectra> points,
                                                           std::span<double> values);
#endif

}  // namespace dnaspec
