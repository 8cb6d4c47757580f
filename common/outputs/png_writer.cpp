#include "outputs/png_writer.hpp"

#include <csetjmp>
#include <cstdint>
#include <exception>
#include <png.h>
#include <zlib.h>
#include <vector>

#include "base/utf8.hpp"
#include "figure/base64.hpp"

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

// libpng's warnings concern nothing we can act on. Its errors end in
// longjmp back to encode, unprinted: the sink's failure is the one line the
// user is shown.
void ignore_warning(png_structp, png_const_charp) {}
[[noreturn]] void unwind_silently(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// One image row of the area as PNG wants it: red, green, blue.
void rgb_row(const Image& image, const ImageArea& area, int row, std::vector<png_byte>& out) {
    const std::span<const std::uint8_t> bgr = image.row(row).subspan(3 * static_cast<std::size_t>(area.first_column),
                                                                      3 * static_cast<std::size_t>(area.width));
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        out[i] = bgr[i + 2];
        out[i + 1] = bgr[i + 1];
        out[i + 2] = bgr[i];
    }
}

// A text chunk as libpng takes it, its strings kept alive in the chunk.
struct TextChunk {
    std::string keyword;
    std::string text;
    bool international = false;
};

TextChunk text_chunk(const PngText& given) {
    TextChunk chunk{given.keyword, {}, false};
    std::string latin1;
    std::string utf8;
    std::string_view rest = given.text;
    while (!rest.empty()) {
        const std::size_t length = utf8_sequence(rest);
        if (length == 0) {
            utf8 += "\xEF\xBF\xBD";
            chunk.international = true;
        } else {
            const char32_t code = utf8_code_point(rest, length);
            if (code > 0xFF || code == 0) chunk.international = true;
            latin1 += static_cast<char>(code == 0 ? ' ' : static_cast<unsigned char>(code & 0xFF));
            utf8.append(rest.substr(0, length));
        }
        rest.remove_prefix(length == 0 ? 1 : length);
    }
    chunk.text = chunk.international ? utf8 : latin1;
    return chunk;
}

// Everything that may live across setjmp is here, outside the function that
// calls it, so longjmp clobbers no local of interest.
bool encode(png_structp png, png_infop info, const Image& image, const ImageArea& area,
            std::vector<TextChunk>& texts, std::vector<png_text>& text_entries, std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(area.width), static_cast<png_uint_32>(area.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        png_text& entry = text_entries[i];
        entry.compression = texts[i].international ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        entry.key = texts[i].keyword.data();
        entry.text = texts[i].text.data();
        if (texts[i].international)
            entry.itxt_length = texts[i].text.size();
        else
            entry.text_length = texts[i].text.size();
    }
    if (!texts.empty()) png_set_text(png, info, text_entries.data(), static_cast<int>(text_entries.size()));
    // Neighbouring columns of a picture are alike, so the Sub filter leaves
    // small residues, and run-length matching finds their repeats far faster
    // than a full match search. A full-resolution 100 kbp picture (100,076 x
    // 311) took 0.5 s and 26 % of its raw size this way, libpng's default
    // (level 6, adaptive filters) 4.8 s and 23 %; an AR picture 0.3 s and 9 %
    // against 1.8 s and 5 %.
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int r = area.first_row + area.height - 1; r >= area.first_row; --r) {
        rgb_row(image, area, r, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

// Passes bytes on as base64 text, a block at a time; the bytes of a group
// of three not yet complete wait for the next write or for finish.
class Base64Sink final : public ByteSink {
public:
    explicit Base64Sink(ByteSink& to) : to_(to) {}
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        constexpr std::size_t block = 3 * 16384;
        pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (pending_.size() < block) return;
        const std::size_t whole = pending_.size() / 3 * 3;
        to_.write(base64_encode(std::string_view(pending_).substr(0, whole)));
        pending_.erase(0, whole);
    }
    void fail() const override { to_.fail(); }
    void finish() {
        to_.write(base64_encode(pending_));
        pending_.clear();
    }

private:
    ByteSink& to_;
    std::string pending_;
};

}  // namespace

ImageArea whole_image(const Image& image) { return {0, 0, image.width, image.height}; }

void write_png(ByteSink& sink, const Image& image, const std::vector<PngText>& texts) {
    write_png(sink, image, whole_image(image), texts);
}

void write_png(ByteSink& sink, const Image& image, const ImageArea& area, const std::vector<PngText>& texts) {
    std::vector<png_byte> row(static_cast<std::size_t>(area.width) * 3);
    std::vector<TextChunk> chunks;
    for (const PngText& text : texts) chunks.push_back(text_chunk(text));
    std::vector<png_text> text_entries(chunks.size(), png_text{});
    PngTarget target{&sink, nullptr};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, unwind_silently, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info) {
        png_set_write_fn(png, &target, write_to_sink, flush_nothing);
        written = encode(png, info, image, area, chunks, text_entries, row);
    }
    png_destroy_write_struct(&png, &info);
    if (target.thrown) std::rethrow_exception(target.thrown);
    if (!written) sink.fail();
}

void write_png_base64(ByteSink& sink, const Image& image, const ImageArea& area) {
    Base64Sink text(sink);
    write_png(text, image, area);
    text.finish();
}

std::string encode_png(const Image& image) {
    StringSink sink;
    write_png(sink, image);
    return sink.take();
}

}  // namespace dnaspec
