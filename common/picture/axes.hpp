#pragma once
// Tick marks on both axes of the plot, with their labels. The frequency axis
// has six major ticks at the fifths of the plot height and minor ticks at the
// fiftieths, left and right of the plot; the position axis has major ticks at
// multiples of a step of whole hundreds and minor ticks at the step's tenths,
// below and above the plot.

#include "picture/paint.hpp"
#include "picture/geometry.hpp"
#include "picture/glyphs.hpp"

namespace dnaspec {

// Image row of major frequency tick i (0 to 5): 38 for the bottom of the
// plot, R + 37 for its top (for every R below 2^24).
int frequency_major_row(int i, int frequency_points);

// Image row of minor frequency tick m (1 to 49, not a multiple of 10).
int frequency_minor_row(int m, int frequency_points);

struct PositionTicks {
    int label_slot_width;   // columns one label is given: 24, or 16 for one-digit labels
    int label_slots;        // labels that fit across the plot
    int position_step;      // bases between major ticks: whole hundreds, at least 100
    long long major_count;  // major ticks, which may run past the end of the sequence
    long long first_label;  // smallest multiple of the step not below seq_offset
};

// The position-axis spacing of a run; a plot narrower than one label slot
// is given one.
PositionTicks position_ticks(const PlotGeometry& geometry);

// Image column of the position tick at offset bases from the sequence start.
// Every column is 43 when the sequence is empty; a column too large for long
// long saturates, which lies off the canvas either way.
long long position_tick_column(long long offset, int display_columns, int sequence_length);

// Draws every frequency tick (minor ones first), each major tick followed by
// its label "0.0" to "0.5".
void draw_frequency_axis(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits);

// Draws every position tick and label, clipped to the canvas: each major tick,
// then its label, then the minor ticks after it (and, for the first, before it).
void draw_position_axis(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits);

}  // namespace dnaspec
