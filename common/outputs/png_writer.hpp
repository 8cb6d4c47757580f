#pragma once
// An Image as a PNG file: 8-bit RGB, not interlaced, exactly the image's
// pixels (the top row first, as PNG stores it), compressed by libpng.

#include <string>

#include "outputs/byte_sink.hpp"
#include "picture/image.hpp"

namespace dnaspec {

// The widest and tallest image libpng writes by default, and so the largest this program writes.
inline constexpr int png_side_limit = 1000000;

// Any width and height of at least 1. Throws what the sink throws; when
// libpng itself fails, the sink's own failure (ByteSink::fail); std::bad_alloc
// when a row's buffer cannot be had.
void write_png(ByteSink& sink, const Image& image);

// The PNG file's bytes, for embedding in another file. Throws the memory
// failure or std::bad_alloc when they cannot be had.
std::string encode_png(const Image& image);

}  // namespace dnaspec
