#include "outputs/bmp_writer.hpp"

#include <cstdint>

namespace dnaspec {

void write_bmp(ByteSink& sink, const Image& image) {
    write_bmp_header(sink, image.width, image.height);
    sink.write(image.pixels);
}

void write_bmp_header(ByteSink& sink, int image_width, int image_height) {
    const auto width = static_cast<std::uint32_t>(image_width);
    const auto height = static_cast<std::uint32_t>(image_height);
    const std::uint32_t pixel_bytes = width * height * 3U;
    sink.write("BM");
    put_u32le(sink, 54 + pixel_bytes);  // file size
    put_u16le(sink, 0);                 // reserved
    put_u16le(sink, 0);
    put_u32le(sink, 54);  // offset of the pixel data
    put_u32le(sink, 40);  // size of the information header
    put_u32le(sink, width);
    put_u32le(sink, height);  // positive: bottom row first
    put_u16le(sink, 1);       // colour planes
    put_u16le(sink, 24);      // bits per pixel
    put_u32le(sink, 0);       // no compression
    put_u32le(sink, pixel_bytes);
    put_u32le(sink, 11811);  // 300 pixels per inch, both ways
    put_u32le(sink, 11811);
    put_u32le(sink, 0);  // no palette
    put_u32le(sink, 0);
}

}  // namespace dnaspec
