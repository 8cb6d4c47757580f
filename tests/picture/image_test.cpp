/*
 * Makes images filled with one byte value, checks their size and pixel layout, and checks that
 * impossible sizes end in the memory failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "picture/image.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

TEST(MakeImage, EveryByteHoldsTheFill) {
    const Image image = make_image(12, 5, 7);
    EXPECT_EQ(image.width, 12);
    EXPECT_EQ(image.height, 5);
    ASSERT_EQ(image.pixels.size(), 12u * 5u * 3u);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t b) { return b == 7; }));
    // Rows follow each other without padding, three bytes per pixel: the last pixel starts at (48
    // + 11) x 3 = 177 of 180 bytes.
    EXPECT_EQ(image.pixel(4, 11) - image.pixels.data(), (4 * 12 + 11) * 3);
}

// The name becomes part of the test name, so it may hold only letters, digits and underscores.
struct ImpossibleSize {
    const char* name;
    int width, height;
};

class MakeImageFailure : public ::testing::TestWithParam<ImpossibleSize> {};

TEST_P(MakeImageFailure, IsTheMemoryFailure) {
    try {
        make_image(GetParam().width, GetParam().height, 255);
        // Reached only if no exception was thrown; an exception of another type also fails the
        // test, since only RunFailure is caught.
        FAIL() << "an image was made";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "Memory allocation error.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeImageFailure,
                         ::testing::Values(ImpossibleSize{"NegativeWidth", -4, 10},
                                           ImpossibleSize{"NegativeHeight", 4, -1},
                                           ImpossibleSize{"BeyondTheAddressSpace", 2147483647, 2147483647}),
                         [](const ::testing::TestParamInfo<ImpossibleSize>& test_info) {
                             return std::string(test_info.param.name);
                         });

}  // namespace
}  // namespace dnaspec
