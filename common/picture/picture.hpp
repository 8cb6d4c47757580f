#pragma once
// The renderer: paints a combined matrix on a white canvas with tick marks,
// numeric labels and captions, giving the raster picture.

#include "base/thread_pool.hpp"
#include "picture/colour_scale.hpp"
#include "analysis/combined_matrix.hpp"
#include "picture/geometry.hpp"
#include "picture/image.hpp"

namespace dnaspec {

// The picture of matrix (geometry.frequency_points x geometry.display_columns
// values) in geometry's canvas; cells of no data (NaN) are light grey.
// Throws the memory-allocation failure when the canvas cannot be had. The
// plot area is painted over pool's threads.
Image render_picture(const CombinedMatrix& matrix, const PlotGeometry& geometry, const ColourScale& scale,
                     ThreadPool& pool);

// The plot area of a picture alone: one pixel per plot point, row 0 the lowest frequency.
Image plot_area(const Image& picture, const PlotGeometry& geometry);

}  // namespace dnaspec
