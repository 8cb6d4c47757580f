#include "base/lanes.hpp"

namespace dnaspec {

bool lanes_supported() {
#if defined(SPECTROGRAM_AVX2_LANES)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace dnaspec
