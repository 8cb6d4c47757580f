#pragma once
// The picture being drawn is an Image (image.hpp): pixel (row, column) with
// row 0 the bottom row. Drawing paints pixels black.

#include <cstdint>

#include "picture/image.hpp"

namespace dnaspec {

using Canvas = Image;

// Paints (row, column) black; the caller guarantees the pixel is on the canvas.
inline void set_pixel(Canvas& canvas, int row, int column) {
    std::uint8_t* pixel = canvas.pixel(row, column);
    pixel[0] = pixel[1] = pixel[2] = 0;
}

// Paints (row, column) black only when it lies on the canvas.
inline void set_pixel_clipped(Canvas& canvas, long long row, long long column) {
    if (row < 0 || row >= canvas.height || column < 0 || column >= canvas.width) return;
    set_pixel(canvas, static_cast<int>(row), static_cast<int>(column));
}

}  // namespace dnaspec
