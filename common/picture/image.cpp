/*
 * Allocates pictures, reporting sizes that cannot be held through fail_memory.
 */
#include "picture/image.hpp"

#include <algorithm>

#include "base/run_failure.hpp"

namespace dnaspec {

Image unfilled_image(int width, int height) {
    // A negative size would turn into a huge unsigned number in the product below.
    if (width < 0 || height < 0) fail_memory();
    // Below 2^64 for any two ints, so the product itself cannot wrap.
    const unsigned long long bytes =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 3ULL;
    Image image;
    // Checked before resize so that an oversized request ends in the same failure as a negative
    // one.
    if (bytes > image.pixels.max_size()) fail_memory();
    image.pixels.resize(static_cast<std::size_t>(bytes));
    image.width = width;
    image.height = height;
    return image;
}

Image make_image(int width, int height, std::uint8_t fill) {
    Image image = unfilled_image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), fill);
    return image;
}

}  // namespace dnaspec
