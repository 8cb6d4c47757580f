#pragma once
// The picture being drawn: bytes [image row][image column][channel], channels
// blue, green, red; row 0 is the bottom row. The column count is a multiple
// of 4, so the block is exactly the pixel array of a 24-bit BMP file.

#include <cstdint>

#include "common/dense_array.hpp"

namespace dnaspec {

using Canvas = Cube<std::uint8_t>;

// Paints (row, column) black; the caller guarantees the pixel is on the canvas.
inline void set_pixel(const Canvas& canvas, int row, int column) {
    std::uint8_t* pixel = canvas[row][column];
    pixel[0] = pixel[1] = pixel[2] = 0;
}

// Paints (row, column) black only when it lies on the canvas.
inline void set_pixel_clipped(const Canvas& canvas, long long row, long long column) {
    if (row < 0 || row >= canvas.planes || column < 0 || column >= canvas.rows) return;
    set_pixel(canvas, static_cast<int>(row), static_cast<int>(column));
}

}  // namespace dnaspec
