/*
 * Picks the widest vector code that is both built and supported by the processor, trying AVX-512
 * first because its test also requires AVX2 and would otherwise never be reached.
 */
#include "base/lanes.hpp"

namespace dnaspec {

LaneWidth widest_lanes() {
#if defined(SPECTROGRAM_AVX512_LANES)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return LaneWidth::avx512;
#endif
#if defined(SPECTROGRAM_AVX2_LANES)
    if (__builtin_cpu_supports("avx2")) return LaneWidth::avx2;
#endif
    return LaneWidth::none;
}

bool lanes_supported() { return widest_lanes() != LaneWidth::none; }

}  // namespace dnaspec
