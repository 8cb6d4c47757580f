/*
 * Turns combined values into pixel colours: a value gets a place on a linear or decibel scale, and
 * that place a hue or an entry of a 256-colour table. ValueColours does the matrix-wide work once,
 * settling an automatic range and fixing the scale's ends and steps, so colouring a value
 * afterwards needs no look at the matrix. For several matrices, shared_limits pools the values
 * first and returns ends that can serve as a scale's fixed limits. Both routes take their ends
 * from painted_limits, which expects a range already settled.
 */
#include "picture/colour_scale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dnaspec {

// Each 60 degrees form a sector in which one channel moves and the other two stand still. Hue 90
// gives h = 1.5, so sector 1 with falling = 127: green full, blue half.
Colour hue_colour(double hue) {
    // Written so that a value beyond every range (NaN) is painted as the highest.
    if (!(hue >= 0.0)) hue = 0.0;
    if (hue > 240.0) hue = 240.0;
    const double h = hue * 0.016666666666666666;
    const int sector = static_cast<int>(h);
    const double fraction = h - sector;
    // Rounding to single precision before truncating lifts a product a hair below a whole number,
    // such as 254.99999999, to that number.
    const auto falling = static_cast<std::uint8_t>(static_cast<float>(255.0 * (1.0 - fraction)));
    const auto rising = static_cast<std::uint8_t>(static_cast<float>(255.0 * (1.0 - (1.0 - fraction))));
    switch (sector) {
        case 0: return {0, rising, 255};
        case 1: return {0, 255, falling};
        case 2: return {rising, 255, 0};
        case 3: return {255, falling, 0};
        default: return {255, 0, 0};
    }
}

Colour value_colour(float v, float min_value, double colour_scale) {
    return hue_colour(240.0 - (static_cast<double>(v) - static_cast<double>(min_value)) * colour_scale);
}

// The table stores red first and Colour blue first, hence the swap. At t = 0.5 the hue map gives
// hue 120, green, and a tabled map entry 128.
Colour map_colour(ColourMap map, double t) {
    if (map == ColourMap::hue) return hue_colour(240.0 - 240.0 * t);
    const Rgb rgb = colour_table(map)[static_cast<std::size_t>(table_entry(t))];
    return {rgb.blue, rgb.green, rgb.red};
}

// NaN is dropped first because it has no place in the ordering nth_element relies on. For 1, 2, 3,
// 4 and p = 50 the rank is 1.5, a is 2, b is 3 and the result 2.5.
double percentile(std::span<const float> values, double p) {
    std::vector<double> ranked;
    ranked.reserve(values.size());
    for (const float v : values)
        if (!std::isnan(v)) ranked.push_back(v);
    if (ranked.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double rank = p / 100.0 * static_cast<double>(ranked.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const double fraction = rank - static_cast<double>(below);
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(below), ranked.end());
    const double a = ranked[below];
    if (below + 1 >= ranked.size()) return a;
    // nth_element leaves nothing smaller than a behind it, so the smallest of that tail is the
    // next rank and no full sort is needed.
    const double b = *std::min_element(ranked.begin() + static_cast<std::ptrdiff_t>(below) + 1, ranked.end());
    // NumPy's interpolation: from the nearer rank, so that the ends are exact.
    const double step = b - a;
    return fraction >= 0.5 ? b - step * (1.0 - fraction) : a + step * fraction;
}

double auto_range_db(std::span<const float> values, float largest) {
    std::vector<float> positive;
    positive.reserve(values.size());
    for (const float v : values)
        if (v > 0.0f) positive.push_back(v);
    if (positive.empty() || !(largest > 0.0f)) return least_auto_range_db;
    // With largest 1000 and a 1st percentile of 0.5 the ratio 2000 is 33.01 dB, rounded up to 34.
    const double first = percentile(positive, 1.0);
    const double span = std::ceil(10.0 * std::log10(static_cast<double>(largest) / first));
    return std::max(least_auto_range_db, span);
}

ColourScale settled_scale(const CombinedMatrix& matrix, const ColourScale& scale) {
    ColourScale settled = scale;
    if (scale.kind == ScaleKind::log && scale.auto_range && !scale.limits) {
        // Clearing auto_range below marks range_db as final. Fixed limits skip this, since they
        // leave the range unused.
        settled.range_db = auto_range_db(matrix.values, matrix.max_value);
        settled.auto_range = false;
    }
    return settled;
}

ColourLimits painted_limits(const CombinedMatrix& matrix, const ColourScale& scale) {
    if (scale.limits) return *scale.limits;
    if (scale.kind == ScaleKind::linear) return {matrix.min_value, matrix.max_value};
    // A largest value of 100 with a range of 40 dB gives the ends -20 and 20.
    const double top = matrix.max_value > 0.0f ? 10.0 * std::log10(static_cast<double>(matrix.max_value))
                                               : -std::numeric_limits<double>::infinity();
    return {top - scale.range_db, top};
}

ColourLimits shared_limits(const std::vector<const CombinedMatrix*>& matrices, const ColourScale& scale) {
    if (scale.limits) return *scale.limits;
    CombinedMatrix extremes;
    for (const CombinedMatrix* matrix : matrices) {
        extremes.min_value = std::min(extremes.min_value, matrix->min_value);
        extremes.max_value = std::max(extremes.max_value, matrix->max_value);
    }
    if (scale.kind == ScaleKind::linear) return painted_limits(extremes, scale);
    ColourScale settled = scale;
    // A percentile of all values cannot be derived from each matrix's own percentile, so the
    // values are gathered into one list.
    if (scale.auto_range) {
        std::vector<float> values;
        for (const CombinedMatrix* matrix : matrices) values.insert(values.end(), matrix->values.begin(), matrix->values.end());
        settled.range_db = auto_range_db(values, extremes.max_value);
    }
    const ColourLimits limits = painted_limits(extremes, settled);
    // An infinite top would give no usable ends; with a range of 40 dB the result is then -40 to
    // 0.
    return std::isfinite(limits.high) ? limits : ColourLimits{-settled.range_db, 0.0};
}

// Members initialise in declaration order, and this chain depends on it: ends_ reads scale_, and
// both steps read ends_. Where the ends meet, the steps are 0, which avoids a division by zero.
ValueColours::ValueColours(const CombinedMatrix& matrix, const ColourScale& scale)
    : scale_(settled_scale(matrix, scale)),
      min_value_(matrix.min_value),
      max_value_(matrix.max_value),
      ends_(painted_limits(matrix, scale_)),
      hue_step_(hue_step(ends_.low, ends_.high)),
      per_level_(ends_.high > ends_.low ? 1.0 / (ends_.high - ends_.low) : 0.0) {}

Colour ValueColours::operator()(float v) const {
    const ColourMap map = scale_.colours;
    if (scale_.limits) {
        // A value at 0 or below has no level in dB: the lower end.
        const double level = scale_.kind == ScaleKind::linear ? static_cast<double>(v)
                             : v > 0.0f ? 10.0 * std::log10(static_cast<double>(v))
                                        : -std::numeric_limits<double>::infinity();
        // The hue map's arithmetic as the picture of the extremes has it, so
        // that limits equal to the extremes paint that picture exactly.
        if (map == ColourMap::hue) return hue_colour(240.0 - (level - ends_.low) * hue_step_);
        return map_colour(map, (level - ends_.low) * per_level_);
    }
    if (scale_.kind == ScaleKind::linear) {
        if (map == ColourMap::hue) return value_colour(v, min_value_, hue_step_);
        return map_colour(map, (static_cast<double>(v) - static_cast<double>(min_value_)) * per_level_);
    }
    // A picture with nothing above 0 has no level to measure against: all the lower end.
    if (!(max_value_ > 0.0f)) return map_colour(map, 0.0);
    // A tenth of the largest value is -10 dB; with a range of 40 that is hue 60, yellow, or t =
    // 0.75 on a tabled map.
    const double db = 10.0 * std::log10(static_cast<double>(v) / static_cast<double>(max_value_));
    // 0 dB is the upper end, -range_db and below the lower; log10(0) is -inf, clipped to the lower.
    if (map == ColourMap::hue) return hue_colour(-db / scale_.range_db * 240.0);
    return map_colour(map, 1.0 + db / scale_.range_db);
}

}  // namespace dnaspec
