#pragma once
// Canvases for the drawing tests: white ones to draw on, and ways of reading
// back what was drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "picture/paint.hpp"
#include "picture/geometry.hpp"

namespace dnaspec::testing {

using Pixel = std::pair<int, int>;  // (row, column)

inline Image white_canvas(int image_rows, int image_columns) { return make_image(image_columns, image_rows, 255); }

inline Image white_canvas(const PlotGeometry& geometry) {
    return white_canvas(geometry.image_rows, geometry.image_columns);
}

inline bool is_black(const Image& canvas, int row, int column) {
    const std::uint8_t* pixel = canvas.pixel(row, column);
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

// Drawing paints black on white, so every pixel must be one or the other.
inline ::testing::AssertionResult only_black_and_white(const Image& canvas) {
    for (int row = 0; row < canvas.height; ++row)
        for (int column = 0; column < canvas.width; ++column) {
            const std::uint8_t* p = canvas.pixel(row, column);
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (!white && !is_black(canvas, row, column))
                return ::testing::AssertionFailure() << "pixel (" << row << ", " << column << ") is " << int(p[0])
                                                     << "," << int(p[1]) << "," << int(p[2]);
        }
    return ::testing::AssertionSuccess();
}

inline std::set<Pixel> black_pixels(const Image& canvas) {
    std::set<Pixel> pixels;
    for (int row = 0; row < canvas.height; ++row)
        for (int column = 0; column < canvas.width; ++column)
            if (is_black(canvas, row, column)) pixels.insert({row, column});
    return pixels;
}

// Columns holding at least one black pixel in rows first_row to last_row.
inline std::set<int> black_columns(const Image& canvas, int first_row, int last_row) {
    std::set<int> columns;
    for (int row = first_row; row <= last_row; ++row)
        for (int column = 0; column < canvas.width; ++column)
            if (is_black(canvas, row, column)) columns.insert(column);
    return columns;
}

inline std::set<int> black_rows_in_column(const Image& canvas, int column) {
    std::set<int> rows;
    for (int row = 0; row < canvas.height; ++row)
        if (is_black(canvas, row, column)) rows.insert(row);
    return rows;
}

// The block as text, top row first, '#' for black and '.' for white, so a
// drawn glyph can be compared with a picture of it.
inline std::string picture(const Image& canvas, int top_row, int bottom_row, int first_column, int last_column) {
    std::string text;
    for (int row = top_row; row >= bottom_row; --row) {
        for (int column = first_column; column <= last_column; ++column)
            text += is_black(canvas, row, column) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// The first pixel at which two canvases of the same size differ.
inline ::testing::AssertionResult same_pixels(const Image& actual, const Image& expected) {
    if (actual.height != expected.height || actual.width != expected.width)
        return ::testing::AssertionFailure() << "canvas sizes differ";
    for (int row = 0; row < actual.height; ++row)
        for (int column = 0; column < actual.width; ++column)
            if (std::memcmp(actual.pixel(row, column), expected.pixel(row, column), 3) != 0)
                return ::testing::AssertionFailure()
                       << "first difference at (" << row << ", " << column << "): drawn "
                       << (is_black(actual, row, column) ? "black" : "white") << ", expected "
                       << (is_black(expected, row, column) ? "black" : "white");
    return ::testing::AssertionSuccess();
}

}  // namespace dnaspec::testing
