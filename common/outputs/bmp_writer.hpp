#pragma once
// An Image as an uncompressed 24-bit BMP file: the 54-byte header field by
// field, little-endian, then the pixels unchanged as the pixel array (bottom
// row first, blue-green-red, as the Image keeps them).

#include "outputs/byte_sink.hpp"
#include "picture/image.hpp"

namespace dnaspec {

// The image's width must be a multiple of 4, so its rows need no padding to
// 4 bytes, and its size must fit the 32-bit size fields (plot_geometry
// guarantees both). Throws what the sink throws.
void write_bmp(ByteSink& sink, const Image& image);

// The 54 bytes before the pixel array of a width x height picture, for a
// caller that writes the rows itself, bottom row first.
void write_bmp_header(ByteSink& sink, int width, int height);

}  // namespace dnaspec
