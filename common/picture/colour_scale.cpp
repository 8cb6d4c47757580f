#include "picture/colour_scale.hpp"

#include <cmath>

namespace dnaspec {

Colour hue_colour(double hue) {
    // Written so that a value beyond every range (NaN) is painted as the highest.
    if (!(hue >= 0.0)) hue = 0.0;
    if (hue > 240.0) hue = 240.0;
    const double h = hue * 0.016666666666666666;
    const int sector = static_cast<int>(h);
    const double fraction = h - sector;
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

ValueColours::ValueColours(const CombinedMatrix& matrix, const ColourScale& scale)
    : scale_(scale),
      min_value_(matrix.min_value),
      max_value_(matrix.max_value),
      colour_scale_(matrix.max_value == matrix.min_value
                        ? 0.0
                        : 240.0 / (static_cast<double>(matrix.max_value) - static_cast<double>(matrix.min_value))) {}

Colour ValueColours::operator()(float v) const {
    if (scale_.kind == ScaleKind::linear) return value_colour(v, min_value_, colour_scale_);
    // A picture with nothing above 0 has no level to measure against: all blue.
    if (!(max_value_ > 0.0f)) return hue_colour(240.0);
    const double db = 10.0 * std::log10(static_cast<double>(v) / static_cast<double>(max_value_));
    // 0 dB is hue 0, -range_db and below hue 240; log10(0) is -inf, clipped to blue.
    return hue_colour(-db / scale_.range_db * 240.0);
}

}  // namespace dnaspec
