#pragma once
// The renderer: paints a combined matrix on a white canvas with tick marks,
// numeric labels and captions, giving the raster picture.

#include <functional>

#include "base/thread_pool.hpp"
#include "picture/colour_scale.hpp"
#include "analysis/combined_matrix.hpp"
#include "picture/geometry.hpp"
#include "picture/image.hpp"

namespace dnaspec {

// A cell of no data (NaN: a column without a window holding a base) is light
// grey, a colour the hue scale never paints.
inline constexpr Colour no_data_colour = {211, 211, 211};

// The picture of matrix (geometry.frequency_points x geometry.display_columns
// values) in geometry's canvas; cells of no data (NaN) are light grey.
// Throws the memory-allocation failure when the canvas cannot be had. The
// canvas is painted over pool's threads.
Image render_picture(const CombinedMatrix& matrix, const PlotGeometry& geometry, const ColourScale& scale,
                     ThreadPool& pool);

// The same picture painted into canvas, an image of geometry's size whose
// pixels may hold anything: every one is written. With rows_final, the
// canvas is handed to it as its rows become final, in bands from the bottom
// row up, rows_final(canvas, first, end) for rows first .. end - 1, so that
// a caller can write them out while the rows above are painted: the calls
// come one at a time, in order, each from whichever of pool's threads found
// the rows painted (the calling thread among them), and the rows handed
// over are not touched again. What rows_final throws ends the painting and
// is rethrown.
using FinalRows = std::function<void(const Image&, int, int)>;
void paint_picture(Image& canvas, const CombinedMatrix& matrix, const PlotGeometry& geometry,
                   const ColourScale& scale, ThreadPool& pool, const FinalRows& rows_final = {});

// The plot area of a picture alone: one pixel per plot point, row 0 the lowest frequency.
Image plot_area(const Image& picture, const PlotGeometry& geometry);

}  // namespace dnaspec
