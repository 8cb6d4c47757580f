#pragma once
// Reads back a PNG image the programs wrote, in the layout of a BMP image's
// pixels (blue, green, red; bottom row first), so the two compare directly.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace dnaspec::testing {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // blue, green, red; bottom row first
};

// Loads path, failing the current test (and returning an empty image) unless
// it is an 8-bit RGB image without alpha.
PngImage load_png(const std::filesystem::path& path);

}  // namespace dnaspec::testing
