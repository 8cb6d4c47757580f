#pragma once
// Painting the ticks, lines and glyphs of a picture into its Image
// (image.hpp): pixel (row, column) with row 0 the bottom row, painted black.

#include <cstdint>

#include "picture/image.hpp"

namespace dnaspec {

// Paints (row, column) black; the caller guarantees the pixel is on the canvas.
inline void set_pixel(Image& canvas, int row, int column) {
    std::uint8_t* pixel = canvas.pixel(row, column);
    pixel[0] = pixel[1] = pixel[2] = 0;
}

// Paints (row, column) black only when it lies on the canvas.
inline void set_pixel_clipped(Image& canvas, long long row, long long column) {
    if (row < 0 || row >= canvas.height || column < 0 || column >= canvas.width) return;
    set_pixel(canvas, static_cast<int>(row), static_cast<int>(column));
}

}  // namespace dnaspec
