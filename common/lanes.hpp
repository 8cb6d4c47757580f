#pragma once
// The vector-lane code (files named *_lanes.cpp) is compiled for AVX2 on
// x86-64 and must run only on a processor that has it; elsewhere its callers
// take the one-at-a-time path, which gives the same bits.

namespace dnaspec {

// Whether the lane code is built and this processor can run it.
bool lanes_supported();

}  // namespace dnaspec
