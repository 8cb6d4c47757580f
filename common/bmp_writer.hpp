#pragma once
// A 24-bit BMP file, uncompressed: the 54-byte header field by field,
// little-endian, then the image's pixels unchanged as the pixel array (bottom
// row first; the width is a multiple of 4, so rows need no padding).

#include <string>

#include "common/byte_sink.hpp"
#include "common/image.hpp"

namespace dnaspec {

// The 54 header bytes of a width x height image.
std::string bmp_header(int width, int height);

// Writes image (width a multiple of 4, sizes within the 32-bit fields: see
// plot_geometry) as a BMP file into sink.
void write_bmp(ByteSink& sink, const Image& image);

}  // namespace dnaspec
