#pragma once
// An Image, or a rectangle of one, as a PNG file: 8-bit RGB, not interlaced,
// exactly the pixels (the top row first, as PNG stores it), compressed by
// libpng, with text chunks that say how it was made.

#include <string>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "picture/image.hpp"

namespace dnaspec {

// The widest and tallest image libpng writes by default, and so the largest this program writes.
inline constexpr int png_side_limit = 1000000;
// A text chunk: its keyword ("Software", "Description") and its text. Text
// that is Latin-1 (ASCII, or UTF-8 of code points up to U+00FF) goes in a
// tEXt chunk as Latin-1, any other in an iTXt chunk as UTF-8, bytes that are
// not UTF-8 there becoming U+FFFD.
struct PngText {
    std::string keyword;
    std::string text;
};

// The rectangle of an image a PNG shows: rows first_row .. first_row +
// height - 1 (row 0 the bottom), columns likewise; within the image.
struct ImageArea {
    int first_row = 0;
    int first_column = 0;
    int width = 0;
    int height = 0;
};

ImageArea whole_image(const Image& image);

// Any width and height of at least 1. Throws what the sink throws; when
// libpng itself fails, the sink's own failure (ByteSink::fail); std::bad_alloc
// when a row's buffer cannot be had.
void write_png(ByteSink& sink, const Image& image, const std::vector<PngText>& texts = {});
void write_png(ByteSink& sink, const Image& image, const ImageArea& area, const std::vector<PngText>& texts = {});

// The same PNG as base64 text (padded), encoded as libpng hands its bytes
// over, so that neither the PNG nor its text is ever held whole: the data
// URI of a figure.
void write_png_base64(ByteSink& sink, const Image& image, const ImageArea& area);

// The PNG file's bytes, for embedding in another file. Throws the memory
// failure or std::bad_alloc when they cannot be had.
std::string encode_png(const Image& image);

}  // namespace dnaspec
