#pragma once
// Tick marks on both axes of the plot, with their labels. The frequency axis
// has six major ticks at the fifths of the plot height and minor ticks at the
// fiftieths, left and right of the plot; the position axis has major ticks at
// multiples of a step of whole hundreds and minor ticks at the step's tenths,
// below and above the plot.

#include <string>
#include <string_view>
#include <vector>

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

// Positions as figures label them: in bp, kb or Mb as the axis's last
// position needs (exponent 0, 3 or 6), each label the position over
// 10^exponent with the decimals a step of round positions needs.
int position_unit_exponent(long long last);
std::string_view position_unit(long long last);  // "bp", "kb" or "Mb"
int position_label_decimals(int exponent, long long step);
// position / 10^exponent with decimals digits, in integers so that no
// rounding shows; the digits dropped are zeros for a multiple of the step.
std::string scaled_position_label(long long position, int exponent, int decimals);

// The labels of option runs' pictures, the positional layout kept: the
// positions counted from 1 as the figure counts them (seq_offset + 1 at
// the first column, seq_offset + L at the last, each column at its place
// in the column partition), labelled at the smallest round step (1, 2 or 5
// x 10^k) whose labels stand apart, in the unit of position_unit, under the
// caption "Position (unit)"; the frequency axis as the positional form's,
// captioned "Frequency (cycles/base)".
struct FigureTick {
    long long value;   // the position, 1-based
    long long column;  // its canvas column
};
long long figure_position_step(const PlotGeometry& geometry);
std::vector<FigureTick> figure_position_ticks(const PlotGeometry& geometry, long long step);
void draw_figure_labels(Image& canvas, const PlotGeometry& geometry, GlyphRowBits& bits);

}  // namespace dnaspec
