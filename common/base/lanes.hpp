#pragma once
// The vector-lane code (files named *_lanes*.cpp) is x86-64 code for AVX2 or
// AVX-512: only the functions marked SPECTROGRAM_LANES_TARGET (AVX2) or
// SPECTROGRAM_AVX512_TARGET are compiled for those instructions, so no shared
// inline function can come out of those files with them in it, and they run
// only where widest_lanes() says the processor has them. Elsewhere their
// callers take a narrower path or the one-at-a-time one, which give the same bits.

#if defined(__x86_64__) && defined(__GNUC__)
#define SPECTROGRAM_AVX2_LANES 1
#define SPECTROGRAM_LANES_TARGET [[gnu::target("avx2")]]
#define SPECTROGRAM_AVX512_LANES 1
#define SPECTROGRAM_AVX512_TARGET [[gnu::target("avx2,avx512f,avx512dq,avx512vl")]]
#endif

namespace dnaspec {

enum class LaneWidth {
    none,    // the one-at-a-time path only
    avx2,    // 256-bit lanes
    avx512,  // 512-bit lanes (AVX-512 F, DQ and VL) beside the 256-bit ones
};

// The widest lane code that is built and that this processor can run.
LaneWidth widest_lanes();

// Whether the 256-bit lane code is built and this processor can run it.
bool lanes_supported();

}  // namespace dnaspec
