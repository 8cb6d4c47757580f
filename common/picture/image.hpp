#pragma once
// A 24-bit picture: width x height pixels of three bytes each, blue, green,
// red, stored row after row with row 0 the bottom row and no padding. With a
// width that is a multiple of 4 the pixels are exactly a BMP pixel array.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/unfilled_vector.hpp"

namespace dnaspec {

struct Image {
    int width = 0;
    int height = 0;
    UnfilledVector<std::uint8_t> pixels;  // height x width x 3 bytes

    std::uint8_t* pixel(int row, int column) { return pixels.data() + offset(row, column); }
    const std::uint8_t* pixel(int row, int column) const { return pixels.data() + offset(row, column); }
    std::span<const std::uint8_t> row(int r) const {
        return std::span<const std::uint8_t>(pixels).subspan(offset(r, 0), static_cast<std::size_t>(width) * 3);
    }

private:
    std::size_t offset(int row, int column) const {
        return (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)) * 3;
    }
};

// A width x height image filled with one byte value (255: white). Throws the
// memory-allocation failure when the pixels cannot be had.
Image make_image(int width, int height, std::uint8_t fill);

// A width x height image whose pixels are not set: the caller writes every
// one (so the threads that paint it are the first to touch its memory).
// Throws as make_image does.
Image unfilled_image(int width, int height);

}  // namespace dnaspec
