#pragma once
// The colours of the picture: a hue scale from 240 (blue, the lowest value)
// down to 0 (red, the highest), through cyan, green and yellow.

#include <array>
#include <cstdint>

#include "analysis/combined_matrix.hpp"

namespace dnaspec {

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

// The colour of hue (degrees): clipped to 0 .. 240, a hue beyond every range
// (NaN) painted as the highest.
Colour hue_colour(double hue);

// The colour of a combined value v on the linear scale: hue 240 at
// min_value; colour_scale is 240 / (max - min), or 0.
Colour value_colour(float v, float min_value, double colour_scale);

enum class ScaleKind { linear, log };

// How values become hues. The linear scale spans the matrix's extremes; the
// log scale paints 10 log10(v / largest) from -range_db (blue; lower values
// too) to 0 (red).
struct ColourScale {
    ScaleKind kind = ScaleKind::linear;
    double range_db = 40.0;
};

// The colour of every value of one matrix.
class ValueColours {
public:
    ValueColours(const CombinedMatrix& matrix, const ColourScale& scale);
    Colour operator()(float v) const;

private:
    ColourScale scale_;
    float min_value_;
    float max_value_;
    double colour_scale_;
};

}  // namespace dnaspec
