#pragma once
// In-place radix-2 transform of a complex sequence held as two float arrays.

#include <span>

namespace dnaspec {

// Transforms re[t] + i·im[t] in place; element m of the result is frequency
// index m. re and im have the same size, a power of two (1, 2, 4, ...); other
// sizes are not checked and would address elements beyond the arrays.
// direction >= 0: forward, unscaled, X[m] = Σ x[t]·e^(−2πi·t·m/size).
// direction < 0: inverse, x[t] = (1/size)·Σ X[m]·e^(+2πi·t·m/size).
void fft_radix2(std::span<float> re, std::span<float> im, int direction);

}  // namespace dnaspec
