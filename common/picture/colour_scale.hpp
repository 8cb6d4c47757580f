#pragma once
// The colours of the picture. A combined value becomes a level on the colour
// scale (the value itself on the linear scale, decibels on the log scale),
// the level a place t between the scale's two ends (0 at the lower, 1 at the
// upper), and t a colour of the map. The hue map keeps the arithmetic the
// pictures have always had: hue 240 (blue, the lower end) down to 0 (red,
// the upper end), through cyan, green and yellow.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/combined_matrix.hpp"
#include "picture/colour_map.hpp"

namespace dnaspec {

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

// The colour of hue (degrees): clipped to 0 .. 240, a hue beyond every range
// (NaN) painted as the highest.
Colour hue_colour(double hue);

// The hue degrees a unit of value spans on the linear scale from low (hue
// 240) to high (hue 0): 240 / (high - low), or 0 where the ends meet.
inline double hue_step(double low, double high) { return high > low ? 240.0 / (high - low) : 0.0; }

// The colour of a combined value v on the linear scale: hue 240 at
// min_value; colour_scale is hue_step(min, max).
Colour value_colour(float v, float min_value, double colour_scale);

// The colour of t under map: hue 240 - 240 t for the hue map, the table's
// entry (table_entry) for the others.
Colour map_colour(ColourMap map, double t);

enum class ScaleKind { linear, log };

// The two ends of a colour scale, in its unit: the combined value on the
// linear scale, 10 log10(value) in dB on the log scale. low is below high
// wherever a user gives them.
struct ColourLimits {
    double low = 0;
    double high = 0;
};

// How values become colours. Without limits the linear scale spans the
// matrix's extremes and the log scale paints 10 log10(v / largest) from
// -range_db (the lower end; lower values too) to 0 (the upper end); fixed
// limits paint everything between them, values outside at the ends.
struct ColourScale {
    ScaleKind kind = ScaleKind::linear;
    double range_db = 40.0;
    bool auto_range = false;  // range_db is taken from the values (auto_range_db)
    ColourMap colours = ColourMap::hue;
    std::optional<ColourLimits> limits;
};

// The smallest range auto_range_db gives, in dB.
inline constexpr double least_auto_range_db = 10.0;

// The p-th percentile (0 .. 100) of values, ranked in increasing order, by
// linear interpolation between the two nearest ranks as NumPy computes it by
// default. NaN values are left out; no values at all give NaN.
double percentile(std::span<const float> values, double p);

// The log scale's range for values whose largest is largest: from largest
// down to the 1st percentile of the positive values (a value at 0 or below
// has no level in dB; no data is left out too), in dB, rounded up to a
// whole dB and at least least_auto_range_db.
double auto_range_db(std::span<const float> values, float largest);

// The scale as a matrix is painted with: an automatic range settled from the
// matrix's values, everything else as given.
ColourScale settled_scale(const CombinedMatrix& matrix, const ColourScale& scale);

// The ends matrix is painted between under a settled scale: its limits where
// fixed, else the matrix's extremes (linear) or 10 log10 of the largest value
// and range_db below it (log; -inf for a matrix with nothing above 0).
ColourLimits painted_limits(const CombinedMatrix& matrix, const ColourScale& scale);

// The limits that paint several matrices on one scale: those of all their
// values together, as painted_limits gives them for one matrix holding them
// all (a log scale with nothing above 0 tops at 0 dB).
ColourLimits shared_limits(const std::vector<const CombinedMatrix*>& matrices, const ColourScale& scale);

// The colour of every value of one matrix.
class ValueColours {
public:
    ValueColours(const CombinedMatrix& matrix, const ColourScale& scale);
    Colour operator()(float v) const;

private:
    ColourScale scale_;
    float min_value_;
    float max_value_;
    ColourLimits ends_;
    double hue_step_;   // 240 / (high - low), or 0
    double per_level_;  // 1 / (high - low), or 0
};

}  // namespace dnaspec
