#pragma once
// Writes a Canvas as an uncompressed 24-bit BMP file: the 54-byte header
// field by field, little-endian, then the canvas block unchanged as the pixel
// array (bottom row first; the width is a multiple of 4, so no row padding).

#include <string>

#include "common/canvas.hpp"

namespace dnaspec {

// The 54 header bytes of a width x height image.
std::string bmp_header(int width, int height);

// The canvas must fit the 32-bit size fields (see plot_geometry).
// Writes the whole file or nothing: the image goes to a temporary file beside
// file_name that is renamed into place, so an existing file of that name is
// only ever replaced by a complete image. Throws RunFailure with
// "<file_name> open error.\n" when the file cannot be created and
// "<file_name> write error.\n" when writing or closing it fails.
void write_bmp(const std::string& file_name, const Canvas& canvas, int width, int height);

}  // namespace dnaspec
