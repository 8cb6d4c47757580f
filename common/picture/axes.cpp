#include "picture/axes.hpp"

#include <algorithm>
#include <limits>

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

}  // namespace dnaspec
