#pragma once
// Points that try the settled sum of squares against the decomposition, for
// the suite's differential test and for the long run beside it: spectra as
// the programs make them, awkward ones, and points whose sum of squares lies
// on purpose a few double units from a point where single-precision rounding
// turns, and the ways a batch of points is decomposed.

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/svd.hpp"
#include "analysis/svd_lanes.hpp"
#include "base/lanes.hpp"

namespace dnaspec::testing {

// The ways a batch of points is decomposed: one point at a time, the one the
// processor is given (combined_spectrum_values) and each lane width on its own.
struct CombinationPath {
    const char* name;
    LaneWidth needs;
    void (*combine)(std::span<const FourSpectra>, std::span<double>);
};

inline void PrintTo(const CombinationPath& path, std::ostream* os) { *os << path.name; }

inline void combine_one_at_a_time(std::span<const FourSpectra> points, std::span<double> values) {
    for (std::size_t i = 0; i < points.size(); ++i)
        values[i] = combined_spectrum_value(points[i][0], points[i][1], points[i][2], points[i][3]);
}

inline std::vector<CombinationPath> combination_paths(bool with_one_at_a_time) {
    std::vector<CombinationPath> paths;
    if (with_one_at_a_time) paths.push_back({"one_at_a_time", LaneWidth::none, combine_one_at_a_time});
    paths.push_back({"dispatched", LaneWidth::none, combined_spectrum_values});
#if defined(SPECTROGRAM_AVX2_LANES)
    paths.push_back({"avx2", LaneWidth::avx2, combined_values_in_lanes});
#endif
#if defined(SPECTROGRAM_AVX512_LANES)
    paths.push_back({"avx512", LaneWidth::avx512, combined_values_in_avx512_lanes});
#endif
    return paths;
}

inline bool runnable(const CombinationPath& path) {
    return static_cast<int>(widest_lanes()) >= static_cast<int>(path.needs);
}

// The kinds of point a batch mixes.
enum class PointKind {
    transform,      // the transform's magnitudes: zero to large, often zero
    model,          // the model's powers: positive, of one level
    wide,           // any float exponent, subnormal included, either sign
    subnormal,      // every letter subnormal or zero
    huge,           // near the largest float, sums near and past its rounding to infinity
    one_letter,     // one letter non-zero, its square often exactly halfway between two floats
    equal_letters,  // two to four letters of one value
    boundary,       // the sum built to lie within 64 double units of a float rounding boundary
};
inline constexpr int point_kinds = 8;

inline const char* kind_name(PointKind kind) {
    constexpr const char* names[point_kinds] = {"transform",  "model",         "wide",    "subnormal",
                                                "huge",       "one_letter",    "equal_letters", "boundary"};
    return names[static_cast<int>(kind)];
}

// The square root of v rounded to a float, less one float step where its
// square would pass v, so that v less the square stays at least 0.
inline float float_root_below(double v) {
    float r = static_cast<float>(std::sqrt(v));
    while (r > 0.0f && static_cast<double>(r) * r > v) r = std::nextafter(r, 0.0f);
    return r;
}

// Four floats whose sum of squares, as the combination adds them, lies about
// offset double units (of the target) from target: three letters take
// target's bulk in turn, the fourth carries the offset.
inline FourSpectra sum_near(double target, double offset) {
    const float a = float_root_below(target);
    const double r1 = target - static_cast<double>(a) * a;  // exact: the two are within a factor of two
    const float b = float_root_below(r1);
    const double r2 = r1 - static_cast<double>(b) * b;
    const float c = float_root_below(r2);
    const double r3 = r2 - static_cast<double>(c) * c;
    const double knob = r3 + offset * std::ldexp(target, -53);
    const float d = knob > 0.0 ? static_cast<float>(std::sqrt(knob)) : 0.0f;
    return {a, b, c, d};
}

// A value where rounding to single precision turns: halfway between two
// neighbouring floats (normal or subnormal), or the one past the largest
// float where rounding gives infinity.
inline double rounding_boundary(std::mt19937_64& rng) {
    const int which = std::uniform_int_distribution<int>(0, 15)(rng);
    if (which == 0) return std::ldexp(2.0 - std::ldexp(1.0, -24), 127);  // FLT_MAX + half its step
    float low;
    if (which == 1) {
        low = std::numeric_limits<float>::denorm_min() * static_cast<float>(std::uniform_int_distribution<int>(1, 1 << 23)(rng));
    } else {
        const int exponent = std::uniform_int_distribution<int>(-126, 127)(rng);
        low = std::ldexp(1.0f + static_cast<float>(std::uniform_int_distribution<int>(0, (1 << 23) - 1)(rng)) * 0x1p-23f,
                         exponent);
    }
    const float high = std::nextafter(low, std::numeric_limits<float>::infinity());
    if (std::isinf(high)) return std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    return (static_cast<double>(low) + static_cast<double>(high)) / 2.0;  // exact: 25 bits
}

inline FourSpectra point_of_kind(std::mt19937_64& rng, PointKind kind) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto any_float = [&] { return static_cast<float>(std::ldexp(0.5 + unit(rng), std::uniform_int_distribution<int>(-150, 127)(rng))); };
    FourSpectra x{};
    switch (kind) {
        case PointKind::transform:
            for (double& v : x) v = unit(rng) < 0.3 ? 0.0 : static_cast<float>(std::pow(10.0, 8.0 * unit(rng) - 2.0));
            break;
        case PointKind::model: {
            const double level = std::pow(10.0, 12.0 * unit(rng) - 6.0);
            for (double& v : x) v = static_cast<float>(level * (0.5 + unit(rng)));
            break;
        }
        case PointKind::wide:
            for (double& v : x) {
                v = unit(rng) < 0.15 ? 0.0 : any_float();
                if (unit(rng) < 0.5) v = -v;
            }
            break;
        case PointKind::subnormal:
            for (double& v : x)
                v = unit(rng) < 0.2 ? 0.0
                                    : std::numeric_limits<float>::denorm_min() *
                                          static_cast<float>(std::uniform_int_distribution<int>(1, (1 << 23) - 1)(rng));
            break;
        case PointKind::huge:
            for (double& v : x) v = unit(rng) < 0.2 ? 0.0 : static_cast<float>(FLT_MAX * (0.25 + 0.75 * unit(rng)));
            break;
        case PointKind::one_letter: {
            // 1 + k 2^-12 squared is 1 + k 2^-11 + k^2 2^-24: for odd k that is
            // exactly halfway between two floats near 1; other letters are any float.
            const double letter = unit(rng) < 0.5
                                      ? std::ldexp(1.0 + std::uniform_int_distribution<int>(0, 2047)(rng) * 0x1p-12,
                                                   std::uniform_int_distribution<int>(-70, 60)(rng))
                                      : static_cast<double>(any_float());
            x[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 3)(rng))] = letter;
            break;
        }
        case PointKind::equal_letters: {
            const double letter = unit(rng) < 0.5 ? static_cast<double>(any_float())
                                                  : static_cast<float>(std::pow(10.0, 8.0 * unit(rng) - 2.0));
            const int count = std::uniform_int_distribution<int>(2, 4)(rng);
            for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = letter;
            if (unit(rng) < 0.5) std::swap(x[0], x[3]);
            break;
        }
        case PointKind::boundary: {
            const double offset = 128.0 * unit(rng) - 64.0;
            x = sum_near(rounding_boundary(rng), offset);
            // The letters in any order: the sum is added in index order.
            std::shuffle(x.begin(), x.end(), rng);
            break;
        }
    }
    return x;
}

// The sum of squares's distance from the decomposition's value, in units of
// 2^-53 of the sum.
inline double units_apart(const FourSpectra& x, double decomposed) {
    const double sum = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    return sum == 0.0 ? 0.0 : std::fabs(decomposed - sum) / std::ldexp(sum, -53);
}

}  // namespace dnaspec::testing
