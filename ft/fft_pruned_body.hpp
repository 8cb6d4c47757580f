// The forward transform of a real window padded with zeros, written once for
// one transform at a time (fft.cpp) and four side by side (fft_lanes.cpp):
// fft_radix2's butterflies less those whose operands are exact zeros.
//
// Included inside namespace dnaspec by each source, after it has defined in
// its unnamed namespace:
//   SPECTROGRAM_PRUNED_INLINE  its target, always inlined;
//   Lanes                      a lane layer: Doubles, the double values of
//                              element t of each transform; load(data, t)
//                              (widened), store(data, t, v) (rounded to
//                              float), rounded(v) (to float and back), splat(d).
//
// Why each skipped operation leaves the kept values as they were. With
// window samples at t < window and zeros after them, and im all zero, the
// block of 2^L elements that stage L combines holds the transform of the
// samples t = r, r + M, r + 2M, ... (M = size / 2^L blocks, r the block's
// index bit-reversed in log2(M) bits), and its upper half comes from the
// samples r + M, r + 3M, ... A block whose upper half has no sample (r + M
// >= window) adds a zero to each element below and takes a zero from it for
// each element above, so it holds its lower half twice; while M is at least
// the window every block is such a copy, so by the first stage where M falls
// below the window, each half-block holds one sample (or zero) repeated, and
// all imaginary parts are zero. That stage is therefore formed straight from
// the samples: tr = float(o wr), ti = o wi from the upper sample o, the
// imaginary part's terms in zero dropped. A product with an exact zero is a
// zero and adding or taking one away leaves a value as it is; only the sign
// of a zero can differ (-0 + +0 is +0), and no value the transform keeps
// depends on it: products and sums of a zero with a non-zero value do not
// carry it, and a magnitude squares it away. Every later stage is
// fft_radix2's in full, except that the last one computes only the lower
// half, the part the spectrum reads.

namespace {

// Transforms window (window samples of each transform) into re and im, every
// element of which it writes; afterwards elements 0 .. size/2 - 1 hold
// fft_radix2's values (a zero's sign aside) and the rest is work space.
template <class Lanes>
SPECTROGRAM_PRUNED_INLINE void pruned_forward(const FftTable& table, std::size_t window, const float* samples,
                                              float* re, float* im) {
    using Values = typename Lanes::Doubles;
    const std::size_t size = table.reversed.size();
    int stages = 0;
    for (std::size_t n = size; n >= 2; n /= 2) ++stages;
    const Values zero = Lanes::splat(0.0);

    // The first stage whose blocks are more than copies, or the last.
    int first = 1;
    while (first < stages && (size >> first) >= window) ++first;
    const std::size_t blocks = size >> first;
    const std::size_t first_half = std::size_t{1} << (first - 1);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t r = table.reversed[b] >> first;
        const std::size_t p0 = b << first;
        const std::size_t q0 = p0 + first_half;
        const Values even = r < window ? Lanes::load(samples, r) : zero;
        if (r + blocks >= window) {
            for (std::size_t k = 0; k < first_half; ++k) {
                Lanes::store(re, p0 + k, even);
                Lanes::store(re, q0 + k, even);
                Lanes::store(im, p0 + k, zero);
                Lanes::store(im, q0 + k, zero);
            }
            continue;
        }
        const Values odd = Lanes::load(samples, r + blocks);
        for (std::size_t k = 0; k < first_half; ++k) {
            const Values tr = Lanes::rounded(odd * Lanes::splat(table.cosines[first_half + k]));
            const Values ti = odd * Lanes::splat(table.sines[first_half + k]);
            Lanes::store(re, q0 + k, even - tr);
            Lanes::store(im, q0 + k, zero - ti);
            Lanes::store(re, p0 + k, even + tr);
            Lanes::store(im, p0 + k, zero + ti);
        }
    }

    for (int stage = first + 1; stage <= stages; ++stage) {
        const std::size_t half = std::size_t{1} << (stage - 1);
        const bool last = stage == stages;
        for (std::size_t p0 = 0; p0 < size; p0 += 2 * half)
            for (std::size_t k = 0; k < half; ++k) {
                const std::size_t p = p0 + k;
                const std::size_t q = p + half;
                const Values wr = Lanes::splat(table.cosines[half + k]);
                const Values wi = Lanes::splat(table.sines[half + k]);
                const Values rq = Lanes::load(re, q);
                const Values iq = Lanes::load(im, q);
                // tr is rounded to float before it is used and ti is not, as in fft_radix2.
                const Values tr = Lanes::rounded(rq * wr - iq * wi);
                const Values ti = rq * wi + iq * wr;
                const Values rp = Lanes::load(re, p);
                const Values ip = Lanes::load(im, p);
                if (!last) {
                    Lanes::store(re, q, rp - tr);
                    Lanes::store(im, q, ip - ti);
                }
                Lanes::store(re, p, rp + tr);
                Lanes::store(im, p, ip + ti);
            }
    }
}

}  // namespace
