#include "outputs/png_writer.hpp"

#include <csetjmp>
#include <cstdint>
#include <exception>
#include <png.h>
#include <zlib.h>
#include <vector>

namespace dnaspec {
namespace {

// What the libpng callbacks reach: the sink, and an exception the sink threw,
// kept while libpng unwinds by longjmp (an exception must not cross its C
// frames) and thrown again once libpng has let go.
struct PngTarget {
    ByteSink* sink;
    std::exception_ptr thrown;
};

void write_to_sink(png_structp png, png_bytep data, png_size_t size) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    try {
        target->sink->write(std::span<const std::uint8_t>(data, size));
        return;
    } catch (...) {
        target->thrown = std::current_exception();
    }
    png_error(png, "the sink refused the bytes");
}

void flush_nothing(png_structp) {}

// libpng's warnings concern nothing we can act on; its errors end in longjmp.
void ignore_warning(png_structp, png_const_charp) {}

// One image row as PNG wants it: red, green, blue.
void rgb_row(const Image& image, int row, std::vector<png_byte>& out) {
    const std::span<const std::uint8_t> bgr = image.row(row);
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        out[i] = bgr[i + 2];
        out[i + 1] = bgr[i + 1];
        out[i + 2] = bgr[i];
    }
}

// Everything that may live across setjmp is here, outside the function that
// calls it, so longjmp clobbers no local of interest.
bool encode(png_structp png, png_infop info, const Image& image, std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Neighbouring columns of a picture are alike, so the Sub filter leaves
    // small residues, and run-length matching finds their repeats far faster
    // than a full match search. A full-resolution 100 kbp picture (100,076 x
    // 311) took 0.5 s and 26 % of its raw size this way, libpng's default
    // (level 6, adaptive filters) 4.8 s and 23 %; an AR picture 0.3 s and 9 %
    // against 1.8 s and 5 %.
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int r = image.height - 1; r >= 0; --r) {
        rgb_row(image, r, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

void write_png(ByteSink& sink, const Image& image) {
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    PngTarget target{&sink, nullptr};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info) {
        png_set_write_fn(png, &target, write_to_sink, flush_nothing);
        written = encode(png, info, image, row);
    }
    png_destroy_write_struct(&png, &info);
    if (target.thrown) std::rethrow_exception(target.thrown);
    if (!written) sink.fail();
}

std::string encode_png(const Image& image) {
    StringSink sink;
    write_png(sink, image);
    return sink.take();
}

}  // namespace dnaspec
