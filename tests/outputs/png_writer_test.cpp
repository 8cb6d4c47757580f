#include <gtest/gtest.h>

#include <cstdint>
#include <png.h>
#include <string>
#include <vector>

#include "outputs/png_writer.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Every byte different from its neighbours, so a swapped channel, a row out
// of order or a shifted column shows.
Image scrambled_image(int width, int height) {
    Image image = make_image(width, height, 0);
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 31 + height);
    for (std::uint8_t& byte : image.pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

struct Decoded {
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// Decodes with libpng's reader into 8-bit RGB.
Decoded decode(const std::string& file) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (!png_image_begin_read_from_memory(&reader, file.data(), file.size())) {
        ADD_FAILURE() << "libpng cannot read the file: " << reader.message;
        return decoded;
    }
    reader.format = PNG_FORMAT_RGB;
    decoded.rgb.resize(PNG_IMAGE_SIZE(reader));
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
    for (int r = image.height - 1; r >= 0; --r)
        for (int c = 0; c < image.width; ++c) {
            const std::uint8_t* bgr = image.pixel(r, c);
            rgb.insert(rgb.end(), {bgr[2], bgr[1], bgr[0]});
        }
    return rgb;
}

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
    ASSERT_GE(file.size(), 33u);
    EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(big_endian32(file, 8), 13u);
    EXPECT_EQ(file.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian32(file, 16), static_cast<std::uint32_t>(GetParam().width));
    EXPECT_EQ(big_endian32(file, 20), static_cast<std::uint32_t>(GetParam().height));
    EXPECT_EQ(file[24], 8);  // bits per channel
    EXPECT_EQ(file[25], 2);  // colour type: RGB
    EXPECT_EQ(file[28], 0);  // not interlaced
}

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
        if (bytes.size() > room_) dnaspec::fail(failure::OutputWrite{"refused.png"});
        room_ -= bytes.size();
    }
    [[noreturn]] void fail() const override { dnaspec::fail(failure::OutputWrite{"encoder.png"}); }

private:
    std::size_t room_;
};

class PngSinkRefuses : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PngSinkRefuses, TheSinksFailureComesThrough) {
    RefusingSink sink(GetParam());
    try {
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

}  // namespace
}  // namespace dnaspec
