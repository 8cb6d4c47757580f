#pragma once
// The size of a figure as the user gives it for --width and --height: a
// positive number of millimetres ("85mm") or CSS pixels ("1200px", or a bare
// "1200"), 96 pixels to the inch. The unit is kept so that the document can
// state the size in the user's own terms.

#include <string>
#include <string_view>

namespace dnaspec {

enum class LengthUnit { px, mm };

struct FigureLength {
    double value = 0;  // in unit, positive and finite
    LengthUnit unit = LengthUnit::px;
};

inline constexpr double px_per_mm = 96.0 / 25.4;

// The largest length accepted: beyond it a figure is no longer a page's.
inline constexpr double largest_figure_mm = 10000.0;

// The length text gives for option (its name with dashes, for the message).
// Throws an option failure naming the value when text is not a positive
// number followed by nothing, "px" or "mm", or exceeds largest_figure_mm.
FigureLength parse_figure_length(std::string_view option, std::string_view text);

// The smallest figure whose text fits: narrower, the labels and captions
// beside the plot need more room than the figure has; the default height of
// the narrowest width is the lowest.
inline constexpr double smallest_figure_width_mm = 40.0;
inline constexpr double smallest_figure_height_mm = 28.0;

// Throws the option failure naming option's value text where length, as
// parse_figure_length gave it, is below smallest_mm.
void refuse_figure_below(std::string_view option, std::string_view text, const FigureLength& length,
                         double smallest_mm);

double length_px(const FigureLength& length);

// The length as an SVG length attribute: "85mm", or a bare number for pixels.
std::string length_attribute(const FigureLength& length);

// One journal column wide; the height keeps the default width's proportion
// in the width's unit, so that a wider figure keeps its shape.
FigureLength default_figure_width();
FigureLength default_figure_height(const FigureLength& width);

}  // namespace dnaspec
