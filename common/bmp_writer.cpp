#include "common/bmp_writer.hpp"

#include <cstdint>


namespace dnaspec {
namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::string bmp_header(int width, int height) {
    const std::uint32_t pixel_bytes =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3U;
    std::string header;
    header += 'B';
    header += 'M';
    put32(header, 54 + pixel_bytes);  // file size
    put16(header, 0);                 // reserved
    put16(header, 0);
    put32(header, 54);                // offset of the pixel data
    put32(header, 40);                // size of the information header
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));  // positive: bottom row first
    put16(header, 1);                 // colour planes
    put16(header, 24);                // bits per pixel
    put32(header, 0);                 // no compression
    put32(header, pixel_bytes);
    put32(header, 11811);             // 300 pixels per inch, both ways
    put32(header, 11811);
    put32(header, 0);                 // no palette
    put32(header, 0);
    return header;
}

void write_bmp(ByteSink& sink, const Image& image) {
    sink.write(bmp_header(image.width, image.height));
    sink.write(image.pixels);
}

}  // namespace dnaspec
