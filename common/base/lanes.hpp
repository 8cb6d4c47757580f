#pragma once
// The vector-lane code (files named *_lanes.cpp) is AVX2 code on x86-64: only
// the functions marked SPECTROGRAM_LANES_TARGET are compiled for AVX2, so no
// shared inline function can come out of those files with AVX2 instructions
// in it, and they run only where lanes_supported() holds. Elsewhere their
// callers take the one-at-a-time path, which gives the same bits.

#if defined(__x86_64__) && defined(__GNUC__)
#define SPECTROGRAM_AVX2_LANES 1
#define SPECTROGRAM_LANES_TARGET [[gnu::target("avx2")]]
#endif

namespace dnaspec {

// Whether the lane code is built and this processor can run it.
bool lanes_supported();

}  // namespace dnaspec
