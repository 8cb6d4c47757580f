/*
 * Decodes a PNG file through libpng's simplified API into rows of blue, green, red bytes, bottom
 * row first, and turns a file that cannot be read or decoded into a failure of the running test.
 */
#include "png_image.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>

namespace dnaspec::testing {

PngImage load_png(const std::filesystem::path& path) {
    PngImage image;
    png_image decoder{};
    decoder.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&decoder, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << decoder.message;
        return image;
    }
    const bool rgb = decoder.format == PNG_FORMAT_RGB;
    EXPECT_TRUE(rgb) << "format " << decoder.format;
    // The file's own format is judged above, before this line replaces it with the wanted one; the
    // buffer size and stride below follow from the new format.
    decoder.format = PNG_FORMAT_BGR;
    std::vector<std::uint8_t> top_first(PNG_IMAGE_SIZE(decoder));
    // A negative row stride stores the top row last: bottom row first, as a BMP.
    const auto stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(decoder));
    if (!png_image_finish_read(&decoder, nullptr, top_first.data(), -stride, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << decoder.message;
        return image;
    }
    image.width = static_cast<int>(decoder.width);
    image.height = static_cast<int>(decoder.height);
    image.pixels = std::move(top_first);
    return image;
}

}  // namespace dnaspec::testing
