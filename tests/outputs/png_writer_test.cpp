/*
 * Checks the PNG encoder by reading its files back through libpng and comparing them with pixels
 * reordered by hand. Scrambled images go through write_png into an in-memory sink, whose bytes are
 * then decoded, searched for text chunks or set against those of encode_png. A second sink with
 * limited room plays the failing disk and shows which error reaches the caller. Area and Base64
 * output are compared with files built the plain way, so those tests lean on the round trip being
 * right.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <png.h>
#include <string>
#include <vector>

#include "figure/base64.hpp"
#include "outputs/png_writer.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Every byte different from its neighbours, so a swapped channel, a row out
// of order or a shifted column shows.
Image scrambled_image(int width, int height) {
    Image image = make_image(width, height, 0);
    // The size goes into the seed, so images of different sizes start differently: 1 x 1 starts
    // from 12345 + 32 = 12377. The arithmetic is unsigned because it is meant to wrap at 32 bits.
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 31 + height);
    for (std::uint8_t& byte : image.pixels) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly:
        // multiplier and increment are both odd, so the lowest bit merely alternates.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// Stays at zero size with no pixels when libpng cannot start reading, so the caller's comparisons
// fail as well.
struct Decoded {
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// Decodes with libpng's reader into 8-bit RGB.
Decoded decode(const std::string& file) {
    png_image reader{};
    // libpng checks this field before it reads and refuses a structure that does not carry it.
    reader.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (!png_image_begin_read_from_memory(&reader, file.data(), file.size())) {
        ADD_FAILURE() << "libpng cannot read the file: " << reader.message;
        return decoded;
    }
    // The begin call fills in the file's own format, so the wanted one is set after it and before
    // PNG_IMAGE_SIZE, which derives the buffer size from it: 3 x 2 pixels need 18 bytes.
    reader.format = PNG_FORMAT_RGB;
    decoded.rgb.resize(PNG_IMAGE_SIZE(reader));
    // A row stride of 0 means rows packed without gaps, the layout expected_rgb builds. This call
    // also releases what the begin call allocated, on failure too.
    if (!png_image_finish_read(&reader, nullptr, decoded.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng cannot decode the file: " << reader.message;
        return decoded;
    }
    decoded.width = reader.width;
    decoded.height = reader.height;
    return decoded;
}

// The image's pixels as PNG orders them: top row first, red-green-blue.
std::vector<std::uint8_t> expected_rgb(const Image& image) {
    std::vector<std::uint8_t> rgb;
    // An Image keeps its bottom row as row 0, so counting down gives the top row first.
    for (int r = image.height - 1; r >= 0; --r)
        for (int c = 0; c < image.width; ++c) {
            const std::uint8_t* bgr = image.pixel(r, c);
            rgb.insert(rgb.end(), {bgr[2], bgr[1], bgr[0]});
        }
    return rgb;
}

// Needs four bytes from at onwards. The cast to unsigned char matters where char is signed: a byte
// such as 0x89 would otherwise extend into the higher bits. The bytes 00 00 01 4C give 256 + 76 =
// 332.
std::uint32_t big_endian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Size {
    int width, height;
};

class PngRoundTrip : public ::testing::TestWithParam<Size> {};

TEST_P(PngRoundTrip, DecodesToExactlyTheImagesPixels) {
    const Image image = scrambled_image(GetParam().width, GetParam().height);
    StringSink sink;
    write_png(sink, image);
    const Decoded decoded = decode(sink.bytes());
    EXPECT_EQ(decoded.width, static_cast<png_uint_32>(image.width));
    EXPECT_EQ(decoded.height, static_cast<png_uint_32>(image.height));
    EXPECT_TRUE(decoded.rgb == expected_rgb(image));
}

TEST_P(PngRoundTrip, HeaderSays8BitRgbNotInterlaced) {
    const std::string file = encode_png(scrambled_image(GetParam().width, GetParam().height));
    // 33 bytes are the signature (8) and the IHDR chunk: length (4), type (4), data (13) and
    // checksum (4). It is an ASSERT because the reads below index up to byte 28.
    ASSERT_GE(file.size(), 33u);
    EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The chunk's length field counts its data alone, not its type or checksum. The data then
    // starts at byte 16 with the width, followed by the height at 20.
    EXPECT_EQ(big_endian32(file, 8), 13u);
    EXPECT_EQ(file.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian32(file, 16), static_cast<std::uint32_t>(GetParam().width));
    EXPECT_EQ(big_endian32(file, 20), static_cast<std::uint32_t>(GetParam().height));
    EXPECT_EQ(file[24], 8);  // bits per channel
    EXPECT_EQ(file[25], 2);  // colour type: RGB
    EXPECT_EQ(file[28], 0);  // not interlaced
}

// Besides ordinary sizes these cover a single pixel, a single column (1 x 300) and a single row
// (301 x 1), where an error in the row length or row order shows differently.
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{7, 5}, Size{1, 300}, Size{301, 1},
                                           Size{332, 311}),
                         [](const ::testing::TestParamInfo<Size>& test_info) {
                             return std::to_string(test_info.param.width) + "x" +
                                    std::to_string(test_info.param.height);
                         });

TEST(EncodePng, IsWhatWritePngWrites) {
    const Image image = scrambled_image(40, 9);
    StringSink sink;
    write_png(sink, image);
    EXPECT_EQ(encode_png(image), sink.bytes());
}

// Keeps the first bytes, then refuses the way a full disk does; its own
// failure names another path, so the test sees which one write_png threw.
class RefusingSink final : public ByteSink {
public:
    explicit RefusingSink(std::size_t room) : room_(room) {}
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        // A write that does not fit is refused whole. The check must come before the subtraction,
        // since room_ is unsigned and would wrap round to a huge room.
        if (bytes.size() > room_) dnaspec::fail(failure::OutputWrite{"refused.png"});
        room_ -= bytes.size();
    }
    // Inside the class this member hides the free function of the same name, hence the dnaspec::
    // in both calls.
    [[noreturn]] void fail() const override { dnaspec::fail(failure::OutputWrite{"encoder.png"}); }

private:
    std::size_t room_;
};

class PngSinkRefuses : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PngSinkRefuses, TheSinksFailureComesThrough) {
    RefusingSink sink(GetParam());
    try {
        // 64 x 64 pixels are 12288 bytes of noise that hardly compresses, so the file outgrows
        // even the largest room, 5000 bytes.
        write_png(sink, scrambled_image(64, 64));
        FAIL() << "the PNG was written";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "refused.png write error.\n");
    }
}

// At the signature, inside the header chunk, and in the image data.
INSTANTIATE_TEST_SUITE_P(Room, PngSinkRefuses, ::testing::Values(0, 20, 5000),
                         [](const ::testing::TestParamInfo<std::size_t>& test_info) {
                             return "After" + std::to_string(test_info.param) + "Bytes";
                         });

// The sink has a mebibyte of room and so never refuses by itself. The path encoder.png can then
// come only from its fail(), which write_png has to call when libpng gives up.
TEST(WritePng, LibpngsOwnErrorIsTheSinksFailure) {
    // libpng refuses an image without pixels.
    RefusingSink sink(1 << 20);
    try {
        write_png(sink, make_image(0, 0, 255));
        FAIL() << "the PNG was written";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "encoder.png write error.\n");
    }
}

// However libpng fails, the sink's failure is the one line the user sees:
// libpng prints nothing of its own beside it.
TEST(WritePng, LibpngPrintsNothingOfItsOwn) {
    struct Case {
        const char* name;
        std::size_t room;
        int width;
        int height;
    };
    // With 40 bytes of room the 33 bytes of signature and header fit and 7 are left, so the
    // refusal comes in a later chunk. The last two cases have ample room, so there the size makes
    // libpng fail.
    const std::vector<Case> cases = {
        {"the sink refusing the signature", 0, 64, 64},
        {"the sink refusing after the header", 40, 64, 64},
        {"an image without pixels", 1 << 20, 0, 0},
        {"an image wider than libpng writes", std::size_t{1} << 30, png_side_limit + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingSink sink(c.room);
        ::testing::internal::CaptureStderr();
        // The outcome is kept in a flag and checked after the capture has ended. Leaving the loop
        // body early would leave stderr captured, and googletest allows one capture at a time.
        bool thrown = false;
        try {
            write_png(sink, make_image(c.width, c.height, 255));
        } catch (const RunFailure&) {
            thrown = true;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(thrown);
    }
}

struct ReadText {
    std::string keyword;
    std::string text;
    int compression = 0;
};

// The text chunks libpng reads from a PNG.
std::vector<ReadText> text_chunks(const std::string& file) {
    std::vector<ReadText> found;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The read position libpng hands back to the callback. The callback is a plain function
    // pointer and cannot capture, so it reaches this state through png_get_io_ptr.
    struct Reader {
        const std::string* file;
        std::size_t at;
    } reader{&file, 0};
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        std::copy_n(r->file->data() + r->at, n, reinterpret_cast<char*>(out));
        r->at += n;
    });
    // setjmp returns 0 on the direct call. A libpng error jumps back here with another value and
    // lands in the else branch, after which the structures are still destroyed below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        // Reads up to the first image data chunk, so a text chunk placed after the pixels would
        // not be found.
        png_read_info(png, info);
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        // libpng keeps an international text's length in itxt_length and leaves text_length at 0,
        // so the compression value decides which of the two to use.
        for (int i = 0; i < count; ++i)
            found.push_back({texts[i].key,
                             std::string(texts[i].text, texts[i].compression == PNG_TEXT_COMPRESSION_NONE
                                                            ? texts[i].text_length
                                                            : texts[i].itxt_length),
                             texts[i].compression});
    } else {
        ADD_FAILURE() << "libpng cannot read the file";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return found;
}

TEST(PngText, LatinOneInTextChunksAndAnythingElseInInternationalOnes) {
    const Image image = scrambled_image(5, 4);
    StringSink sink;
    // The texts go in as UTF-8: C3 A9 is e acute, CE BB is lambda, and FF can never occur in valid
    // UTF-8, so it must come out as the replacement character, EF BF BD.
    write_png(sink, image,
              {{"Software", "ft_spectrogram 1.0.0"},
               {"Description", "ft_spectrogram -o 'caf\xC3\xA9.png' a.fa 128"},
               {"Title", "\xCE\xBB phage \xFF"}});
    const std::vector<ReadText> texts = text_chunks(sink.bytes());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].keyword, "Software");
    EXPECT_EQ(texts[0].text, "ft_spectrogram 1.0.0");
    EXPECT_EQ(texts[0].compression, PNG_TEXT_COMPRESSION_NONE);
    // e acute is Latin-1: one byte, 0xE9, in a tEXt chunk.
    EXPECT_EQ(texts[1].text, "ft_spectrogram -o 'caf\xE9.png' a.fa 128");
    EXPECT_EQ(texts[1].compression, PNG_TEXT_COMPRESSION_NONE);
    // Lambda is not: UTF-8 in an iTXt chunk, the stray byte replaced.
    EXPECT_EQ(texts[2].text, "\xCE\xBB phage \xEF\xBF\xBD");
    EXPECT_EQ(texts[2].compression, PNG_ITXT_COMPRESSION_NONE);
    // The texts come before the image data, and the pixels are unchanged.
    EXPECT_LT(sink.bytes().find("tEXt"), sink.bytes().find("IDAT"));
    EXPECT_TRUE(decode(sink.bytes()).rgb == expected_rgb(image));
}

TEST(PngArea, ShowsOnlyTheRectangle) {
    const Image image = scrambled_image(23, 17);
    // The two starting offsets differ, and so do width and height, so mixing up either pair
    // changes the bytes.
    const ImageArea area{3, 5, 11, 9};
    Image part = make_image(area.width, area.height, 0);
    for (int r = 0; r < area.height; ++r)
        for (int c = 0; c < area.width; ++c)
            std::copy_n(image.pixel(area.first_row + r, area.first_column + c), 3, part.pixel(r, c));
    StringSink sink;
    write_png(sink, image, area);
    EXPECT_EQ(sink.bytes(), encode_png(part));
}

TEST(PngBase64, IsTheBase64OfThePngWhateverItsLength) {
    // From a few bytes to several blocks of the encoder.
    for (const Size size : {Size{1, 1}, Size{7, 3}, Size{301, 200}}) {
        // The margins of 4 columns and 2 rows leave space for the area's offsets of 1 and 2.
        const Image image = scrambled_image(size.width + 4, size.height + 2);
        const ImageArea area{1, 2, size.width, size.height};
        StringSink png;
        write_png(png, image, area);
        StringSink text;
        write_png_base64(text, image, area);
        EXPECT_EQ(text.bytes(), base64_encode(png.bytes())) << size.width << "x" << size.height;
    }
}

}  // namespace
}  // namespace dnaspec
