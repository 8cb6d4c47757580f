/*
 * Turns a size option's text into a number with its unit, holds it to limits, and writes it back
 * as an SVG attribute. parse_figure_length refuses what is not a positive number up to the largest
 * size, and its result then goes to refuse_figure_below for the lower bound. Both compare in
 * pixels through length_px, so one limit in millimetres serves both units, while the stored value
 * stays in the unit given.
 */
#include "figure/figure_size.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/run_failure.hpp"

namespace dnaspec {

namespace {

constexpr double default_width_mm = 88.0;
constexpr double default_height_ratio = 0.7;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

FigureLength parse_figure_length(std::string_view option, std::string_view text) {
    const std::string named = std::string(option) + " '" + std::string(text) + "'";
    FigureLength length;
    std::string_view number = text;
    // The unit comes off before the number is read: "85mm" leaves "85". Without a unit the default
    // of FigureLength, px, stands.
    if (ends_with(text, "mm")) {
        length.unit = LengthUnit::mm;
        number.remove_suffix(2);
    } else if (ends_with(text, "px")) {
        number.remove_suffix(2);
    }
    // from_chars takes no sign but '-' and no leading space, so a number that
    // passes it here is the whole of what precedes the unit.
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, length.value);
    // A letter after the number passes here, so that "85cm" is reported as an unknown unit below;
    // "85 mm" stops at the space and fails as a number.
    if (number.empty() || error != std::errc() || (stop != end && !std::isalpha(static_cast<unsigned char>(*stop))))
        fail_option(named + ": not a positive number");
    if (stop != end)
        fail_option(named + ": unknown unit '" + std::string(stop, text.data() + text.size()) + "' (use mm or px)");
    // from_chars also reads "inf" and "nan", so finiteness needs its own test. Zero and negative
    // numbers end here too.
    if (!std::isfinite(length.value) || !(length.value > 0)) fail_option(named + ": not a positive number");
    if (length_px(length) > largest_figure_mm * px_per_mm)
        fail_option(named + ": larger than " + std::to_string(static_cast<int>(largest_figure_mm)) + " mm");
    return length;
}

void refuse_figure_below(std::string_view option, std::string_view text, const FigureLength& length,
                         double smallest_mm) {
    // A hundredth of a pixel below, as a length in px rounds, is still the smallest.
    if (length_px(length) >= smallest_mm * px_per_mm - 0.01) return;
    char smallest[32];
    std::snprintf(smallest, sizeof smallest, "%g", smallest_mm);
    fail_option(std::string(option) + " '" + std::string(text) + "': smaller than " + smallest +
                " mm, too small for the figure's text");
}

double length_px(const FigureLength& length) {
    return length.unit == LengthUnit::mm ? length.value * px_per_mm : length.value;
}

std::string length_attribute(const FigureLength& length) {
    char digits[32];
    // The shortest digits that read back as the same value, so 85 gives "85" and 61.6 gives
    // "61.6".
    const auto result = std::to_chars(digits, digits + sizeof digits, length.value);
    std::string text(digits, result.ptr);
    if (length.unit == LengthUnit::mm) text += "mm";
    return text;
}

FigureLength default_figure_width() { return {default_width_mm, LengthUnit::mm}; }

// A width of 88 mm gives 61.6 mm; one of 1000 px gives 700 px.
FigureLength default_figure_height(const FigureLength& width) {
    return {width.value * default_height_ratio, width.unit};
}

}  // namespace dnaspec
