/*
 * Feeds value_colour a value, the minimum and a scale, and compares the bytes it returns with the
 * blue, green, red triple of the case. The colour walks the hue circle from blue at the minimum to
 * red, and the scale is the degrees walked per unit of value, so 240 divided by the value range
 * ends on red at the maximum. One test body serves all the listed cases, and PrintTo describes a
 * case when it fails.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "picture/colour_scale.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct ColourCase {
    float v, min_value;
    double colour_scale;
    std::array<std::uint8_t, 3> expected;  // blue, green, red
};

// The bytes are turned into int because a std::uint8_t would be streamed as a character.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "value " << c.v << ", minimum " << c.min_value << ", scale " << c.colour_scale << "; blue "
        << int{c.expected[0]} << ", green " << int{c.expected[1]} << ", red " << int{c.expected[2]};
}

class ValueColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ValueColour, FollowsTheHueScale) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(value_colour(c.v, c.min_value, c.colour_scale), c.expected);
}

// A value of 0.1 walks 24 of the 60 degrees from blue to cyan, so green is 0.4 x 255 = 102.
INSTANTIATE_TEST_SUITE_P(Cases, ValueColour,
                         ::testing::Values(ColourCase{0.0f, 0.0f, 240.0, {255, 0, 0}},     // lowest: blue
                                           ColourCase{1.0f, 0.0f, 240.0, {0, 0, 255}},     // highest: red
                                           ColourCase{0.25f, 0.0f, 240.0, {255, 255, 0}},  // cyan
                                           ColourCase{0.5f, 0.0f, 240.0, {0, 255, 0}},     // green
                                           ColourCase{0.75f, 0.0f, 240.0, {0, 255, 255}},  // yellow
                                           ColourCase{0.1f, 0.0f, 240.0, {255, 102, 0}},
                                           ColourCase{0.9f, 0.0f, 240.0, {0, 102, 255}},
                                           ColourCase{5.0f, 5.0f, 0.0, {255, 0, 0}},  // all values equal: blue
                                           // Values above the starting minimum of 1e8 keep it: the smallest is green.
                                           ColourCase{2e8f, 1e8f, 240.0 / (3e8 - 1e8), {0, 255, 0}}),
                         [](const ::testing::TestParamInfo<ColourCase>& test_info) {
                             // The scale is left out of the name, so two cases must not share both
                             // value and minimum: GoogleTest requires unique names.
                             const ColourCase& c = test_info.param;
                             return "value" + testing::value_name(c.v) + "_min" + testing::value_name(c.min_value);
                         });

}  // namespace
}  // namespace dnaspec
