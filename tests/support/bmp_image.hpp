#pragma once
// Reads back a 24-bit BMP image the programs wrote, checking its header.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace dnaspec::testing {

using Pixel = std::array<std::uint8_t, 3>;  // blue, green, red

struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // bottom row first
    Pixel pixel(int row, int column) const {
        const std::size_t at = (static_cast<std::size_t>(row) * width + column) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
};

// Loads path, failing the current test (and returning an empty image) when
// any header field differs from what a 24-bit uncompressed image must hold.
BmpImage load_bmp(const std::filesystem::path& path);

}  // namespace dnaspec::testing
