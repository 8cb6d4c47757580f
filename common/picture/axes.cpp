#include "picture/axes.hpp"

#include <algorithm>
#include <limits>

#include "analysis/sampling.hpp"

namespace dnaspec {

namespace {

// The fifth and the fiftieth of the plot height are scaled by 0.2 and 0.02 as
// single-precision constants widened to double: the first lies just above 0.2,
// the second just below 0.02, and which side of a whole row a product falls on
// decides the tick rows (minor tick 1 of a 251-row plot stands in row 42).
constexpr double major_fraction = 0.2f;
constexpr double minor_fraction = 0.02f;

constexpr int major_tick_length = 5;
constexpr int minor_tick_length = 2;
constexpr int minor_ticks_per_step = 10;

int frequency_tick_row(int k, int frequency_points, double fraction) {
    const double height = static_cast<float>(frequency_points - 1);
    return plot_first_row + static_cast<int>(k * height * fraction);
}

// A position tick runs down from the row below the plot and up from the row
// above it; either part may lie partly or wholly off the canvas.
void draw_position_tick(Image& canvas, const PlotGeometry& geometry, long long column, int length) {
    const int above_plot = plot_first_row + geometry.frequency_points;
    for (int k = 1; k <= length; ++k) set_pixel_clipped(canvas, plot_first_row - k, column);
    for (int k = 0; k < length; ++k) set_pixel_clipped(canvas, above_plot + k, column);
}

long long tick_column(const PlotGeometry& geometry, long long offset) {
    return position_tick_column(offset, geometry.display_columns, geometry.sequence_length);
}

}  // namespace

int frequency_major_row(int i, int frequency_points) { return frequency_tick_row(i, frequency_points, major_fraction); }

int frequency_minor_row(int m, int frequency_points) { return frequency_tick_row(m, frequency_points, minor_fraction); }

PositionTicks position_ticks(const PlotGeometry& geometry) {
    PositionTicks ticks{};
    ticks.label_slot_width = 8 * geometry.label_digits + 8;
    ticks.label_slots = std::max(1, geometry.display_columns / ticks.label_slot_width);
    // The sequence shared out over the slots, rounded to whole hundreds.
    ticks.position_step = (geometry.sequence_length / ticks.label_slots + 50) / 100 * 100;
    if (ticks.position_step == 0) ticks.position_step = 100;
    ticks.major_count = geometry.sequence_length / ticks.position_step + 1;
    // In 64 bits: rounding an offset near the 32-bit limit up to the next
    // multiple of the step can leave the 32-bit range.
    const long long offset = geometry.seq_offset;
    ticks.first_label = offset / ticks.position_step * ticks.position_step;
    if (ticks.first_label < offset) ticks.first_label += ticks.position_step;
    return ticks;
}

long long position_tick_column(long long offset, int display_columns, int sequence_length) {
    if (sequence_length == 0) return plot_first_column;
    // Both sizes pass through single precision; the product, then the quotient, in double.
    const double scaled =
        static_cast<double>(offset) * static_cast<float>(display_columns) / static_cast<float>(sequence_length);
    // A column long long cannot hold is far off any canvas: saturate rather
    // than convert out of range.
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    if (!(scaled < 0x1p63)) return most;
    if (scaled < -0x1p63) return least;
    const long long columns = static_cast<long long>(scaled);
    return columns > most - plot_first_column ? most : plot_first_column + columns;
}

void draw_frequency_axis(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits) {
    const int right_of_plot = plot_first_column + geometry.display_columns;
    for (int m = 1; m < 5 * minor_ticks_per_step; ++m) {
        if (m % minor_ticks_per_step == 0) continue;  // a major tick stands there
        const int row = frequency_minor_row(m, geometry.frequency_points);
        for (int c = plot_first_column - minor_tick_length; c < plot_first_column; ++c) set_pixel(canvas, row, c);
        for (int c = right_of_plot; c < right_of_plot + minor_tick_length; ++c) set_pixel(canvas, row, c);
    }
    for (int i = 0; i <= 5; ++i) {
        const int row = frequency_major_row(i, geometry.frequency_points);
        for (int c = plot_first_column - major_tick_length; c < plot_first_column; ++c) set_pixel(canvas, row, c);
        for (int c = right_of_plot; c < right_of_plot + major_tick_length; ++c) set_pixel(canvas, row, c);
        draw_frequency_label(canvas, bits, i, row);
    }
}

void draw_position_axis(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits) {
    const PositionTicks ticks = position_ticks(geometry);
    const long long minor_step = ticks.position_step / minor_ticks_per_step;
    for (long long j = 0; j < ticks.major_count; ++j) {
        // 64-bit throughout: label values and offsets can pass the 32-bit limits.
        const long long value = ticks.first_label + j * ticks.position_step;
        const long long offset = value - geometry.seq_offset;
        const long long column = tick_column(geometry, offset);
        draw_position_tick(canvas, geometry, column, major_tick_length);
        draw_position_label(canvas, bits, value, column);
        if (j == 0) {
            // The stretch between the sequence start and the first major tick.
            for (int m = 1; m < minor_ticks_per_step; ++m) {
                const long long e = offset - ticks.position_step + m * minor_step;
                if (e >= 0) draw_position_tick(canvas, geometry, tick_column(geometry, e), minor_tick_length);
            }
        }
        // Offsets after a major tick are never negative; only the sequence end limits them.
        for (int m = 1; m < minor_ticks_per_step; ++m) {
            const long long e = offset + m * minor_step;
            if (e < geometry.sequence_length)
                draw_position_tick(canvas, geometry, tick_column(geometry, e), minor_tick_length);
        }
    }
}

int position_unit_exponent(long long last) { return last >= 1000000 ? 6 : last >= 1000 ? 3 : 0; }

std::string_view position_unit(long long last) {
    switch (position_unit_exponent(last)) {
        case 6: return "Mb";
        case 3: return "kb";
        default: return "bp";
    }
}

int position_label_decimals(int exponent, long long step) {
    int zeros = 0;
    for (long long n = step; n != 0 && n % 10 == 0; n /= 10) ++zeros;
    return std::max(0, exponent - zeros);
}

std::string scaled_position_label(long long position, int exponent, int decimals) {
    long long power = 1;
    for (int i = 0; i < exponent; ++i) power *= 10;
    const unsigned long long magnitude =
        position < 0 ? 0ULL - static_cast<unsigned long long>(position) : static_cast<unsigned long long>(position);
    std::string label = position < 0 ? "-" : "";
    label += std::to_string(magnitude / static_cast<unsigned long long>(power));
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % static_cast<unsigned long long>(power));
        fraction.insert(0, static_cast<std::size_t>(exponent) - fraction.size(), '0');
        label += '.' + fraction.substr(0, static_cast<std::size_t>(decimals));
    }
    return label;
}

namespace {

// Neighbouring labels leave at least two digits' width between them.
constexpr long long figure_label_gap = 12;
constexpr long long largest_figure_step = 1000000000000000000LL;
// Minor ticks stand at least this many columns apart.
constexpr long long least_minor_spacing = 3;
constexpr int caption_top_row = 14;

long long first_labelled(const PlotGeometry& g) { return static_cast<long long>(g.seq_offset) + 1; }
long long last_labelled(const PlotGeometry& g) { return static_cast<long long>(g.seq_offset) + g.sequence_length; }

long long figure_column(const PlotGeometry& g, long long value) {
    return plot_first_column + column_nearest(value - first_labelled(g), g.sequence_length, g.display_columns);
}

long long next_figure_step(long long step) {
    long long power = 1;
    while (step / power >= 10) power *= 10;
    return step / power == 2 ? 5 * power : 2 * step;
}

// The largest multiple of step not above value.
long long floor_multiple(long long value, long long step) {
    const long long q = value / step;
    return (q * step > value ? q - 1 : q) * step;
}

std::string figure_label(const PlotGeometry& g, long long value, long long step) {
    const int exponent = position_unit_exponent(last_labelled(g));
    return scaled_position_label(value, exponent, position_label_decimals(exponent, step));
}

bool labels_apart(const PlotGeometry& g, const std::vector<FigureTick>& ticks, long long step) {
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const long long needed = (position_text_width(figure_label(g, ticks[i - 1].value, step)) +
                                  position_text_width(figure_label(g, ticks[i].value, step)) + 1) /
                                     2 +
                                 figure_label_gap;
        if (ticks[i].column - ticks[i - 1].column < needed) return false;
    }
    return true;
}

}  // namespace

std::vector<FigureTick> figure_position_ticks(const PlotGeometry& geometry, long long step) {
    std::vector<FigureTick> ticks;
    if (geometry.sequence_length < 1) return ticks;
    const long long last = last_labelled(geometry);
    // From the 0 a count starts from, one before the first position, to the last.
    long long value = floor_multiple(first_labelled(geometry) - 1, step);
    if (value < first_labelled(geometry) - 1) value += step;
    for (; value <= last; value += step) {
        ticks.push_back({value, figure_column(geometry, value)});
        if (value > last - step) break;
    }
    return ticks;
}

long long figure_position_step(const PlotGeometry& geometry) {
    const long long positions = std::max(1, geometry.sequence_length);
    const long long columns = std::max(1, geometry.display_columns);
    long long step = 1;
    // No label is narrower than a digit and the gap: closer steps need not be tried.
    while (step < largest_figure_step && step * columns < positions * figure_label_gap) step = next_figure_step(step);
    while (step < largest_figure_step && !labels_apart(geometry, figure_position_ticks(geometry, step), step))
        step = next_figure_step(step);
    return step;
}

void draw_figure_labels(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits) {
    const long long step = figure_position_step(geometry);
    const std::vector<FigureTick> ticks = figure_position_ticks(geometry, step);
    // Minor ticks at the fifths of a step of 1 or 5, the quarters of one of 2, where they stand apart.
    long long power = 1;
    while (step / power >= 10) power *= 10;
    const long long divisions = step / power == 2 ? 4 : 5;
    const long long minor = step % divisions == 0 ? step / divisions : 0;
    const long long first = first_labelled(geometry);
    const long long last = last_labelled(geometry);
    const bool minors = minor > 0 && ticks.size() >= 2 &&
                        (ticks[1].column - ticks[0].column) >= least_minor_spacing * divisions;
    for (const FigureTick& tick : ticks) {
        draw_position_tick(canvas, geometry, tick.column, major_tick_length);
        draw_position_text(canvas, bits, figure_label(geometry, tick.value, step), tick.column);
    }
    if (minors && !ticks.empty()) {
        for (long long value = ticks.front().value - step + minor; value <= last; value += minor)
            if (value >= first && (value - ticks.front().value) % step != 0)
                draw_position_tick(canvas, geometry, figure_column(geometry, value), minor_tick_length);
    }
    const std::string position_caption = "Position (" + std::string(position_unit(last)) + ")";
    const long long width = caption_width(position_caption);
    const long long centre = plot_first_column + geometry.display_columns / 2;
    const long long left = std::clamp<long long>(centre - width / 2, 1, std::max(1LL, canvas.width - 1 - width));
    draw_caption(canvas, position_caption, left, caption_top_row);
    const std::string frequency_caption = "Frequency (cycles/base)";
    const long long height = caption_width(frequency_caption);
    draw_upright_caption(canvas, frequency_caption, plot_first_row + (geometry.frequency_points - height) / 2, 1);
}

}  // namespace dnaspec
