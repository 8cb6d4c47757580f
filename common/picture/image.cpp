#include "picture/image.hpp"

#include "base/run_failure.hpp"

namespace dnaspec {

Image make_image(int width, int height, std::uint8_t fill) {
    if (width < 0 || height < 0) fail_memory();
    // Below 2^64 for any two ints, so the product itself cannot wrap.
    const unsigned long long bytes =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 3ULL;
    Image image;
    if (bytes > image.pixels.max_size()) fail_memory();
    image.pixels.assign(static_cast<std::size_t>(bytes), fill);
    image.width = width;
    image.height = height;
    return image;
}

}  // namespace dnaspec
