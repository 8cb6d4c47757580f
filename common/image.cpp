/*
 * Allocates pixel storage of three bytes per pixel, reporting negative sizes and failed
 * allocations alike through fail_memory.
 */
#include "common/image.hpp"

#include <new>

#include "common/run_failure.hpp"

namespace dnaspec {

Image make_image(int width, int height, std::uint8_t fill) {
    if (width < 0 || height < 0) fail_memory();
    Image image;
    image.width = width;
    image.height = height;
    try {
        // Widening first avoids int overflow: 40000 by 20000 needs 2,400,000,000 bytes.
        image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, fill);
    } catch (const std::bad_alloc&) {
        fail_memory();
    } catch (const std::length_error&) {
        fail_memory();
    }
    return image;
}

}  // namespace dnaspec
