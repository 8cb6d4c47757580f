#pragma once
// Where everything lies on the canvas. Plot row f is canvas row 38 + f and
// plot column p is canvas column 43 + p; the margins hold ticks and text.

#include <cstdint>
#include <functional>

namespace dnaspec {

struct PlotGeometry {
    int frequency_points = 0;  // plot rows, R (at least 256)
    int display_columns = 0;   // plot columns, D (at least 256 but for summarised columns)
    int sequence_length = 0;   // L, bases in the record
    int seq_offset = 0;        // added to positions in the position labels
    int label_digits = 1;      // 2 when seq_offset + L > 9, else 1
    int image_rows = 0;        // R + 55
    int image_columns = 0;     // D + 68 (+ 8 when label_digits is 2), at least 180, raised to a multiple of 4
    // Labelled as figures are (draw_figure_labels), as option runs' summarised
    // columns are; else as the positional form labels.
    bool figure_labels = false;
};

inline constexpr int plot_first_row = 38;
inline constexpr int plot_first_column = 43;

// The canvas's rows and columns, in 64 bits, however large.
struct CanvasSize {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};
CanvasSize canvas_size(int frequency_points, int display_columns, int sequence_length, int seq_offset);

// Whether the canvas fits the 32-bit size fields of a BMP file (at most
// 4 GiB): every picture is held in memory within that bound.
bool fits_bmp(const CanvasSize& size);

// The canvas geometry of a run. Throws the memory-allocation failure when the
// image does not fit in 32-bit sizes (a canvas that large cannot be allocated).
PlotGeometry plot_geometry(int frequency_points, int display_columns, int sequence_length, int seq_offset);

// The largest number of plot columns, from 256 up, for which fits holds
// (fits holding for every number below one it holds for); 0 where it holds
// for none.
int largest_fitting_columns(const std::function<bool(int)>& fits);

}  // namespace dnaspec
