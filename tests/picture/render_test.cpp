/*
 * Checks the arithmetic behind a spectrogram picture with tables of cases: which source each plot
 * line reads, which colour a value gets and how large the canvas becomes. A case struct holds
 * inputs and expected results, its PrintTo spells out a failing case, and a generator names the
 * tests. No picture is drawn and no state passes between tests, so a case can be added on its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "picture/geometry.hpp"
#include "base/run_failure.hpp"
#include "analysis/sampling.hpp"
#include "picture/colour_scale.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct SourceCase {
    int source_count, plot_count;
    std::vector<std::pair<int, int>> expected;  // plot line, source
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// SourceCase; without it a failure would show raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.source_count << " sources on " << c.plot_count << " lines, (line, source) "
        << ::testing::PrintToString(c.expected);
}

class PlotSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PlotSources, TruncatesTheSinglePrecisionRatio) {
    const SourceCase& c = GetParam();
    const std::vector<int> sources = plot_sources(c.source_count, c.plot_count);
    ASSERT_EQ(sources.size(), static_cast<std::size_t>(c.plot_count));
    for (const auto& [line, source] : c.expected) EXPECT_EQ(sources[static_cast<std::size_t>(line)], source) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotSources,
    ::testing::Values(SourceCase{512, 300, {{0, 0}, {1, 1}, {2, 3}, {298, 509}, {299, 511}}},
                      SourceCase{1000, 256, {{0, 0}, {1, 3}, {2, 7}, {254, 995}, {255, 999}}},
                      SourceCase{100, 256, {{0, 0}, {1, 0}, {2, 0}, {255, 99}}},
                      SourceCase{1, 256, {{0, 0}, {128, 0}, {255, 0}}},
                      SourceCase{256, 256, {{0, 0}, {100, 100}, {255, 255}}},
                      // An empty record has no position to read: every column reads zeros.
                      SourceCase{0, 256, {{0, no_source}, {254, no_source}, {255, no_source}}},
                      // The single-precision ratio rounds up: the last column would read one past the end.
                      SourceCase{49997000, 2000, {{0, 0}, {1998, 49971989}, {1999, no_source}}}),
    [](const ::testing::TestParamInfo<SourceCase>& test_info) {
        const SourceCase& c = test_info.param;
        return "sources" + std::to_string(c.source_count) + "_lines" + std::to_string(c.plot_count);
    });

TEST(SampleSources, ListsEachSourceOnceInOrder) {
    const SampledSources s = sample_sources({no_source, 0, 0, 3, 3, 3, 7, no_source});
    EXPECT_EQ(s.sources, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(s.slot_of_plot, (std::vector<int>{no_source, 0, 0, 1, 1, 1, 2, no_source}));
}

struct ColourCase {
    float v, min_value;
    // Degrees of hue per unit of value: 240 divided by the value range, or 0 when the range is
    // empty.
    double colour_scale;
    std::array<std::uint8_t, 3> expected;  // blue, green, red
};

// int{} makes the components print as numbers; a std::uint8_t would be streamed as a character.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "value " << c.v << ", minimum " << c.min_value << ", scale " << c.colour_scale << "; blue "
        << int{c.expected[0]} << ", green " << int{c.expected[1]} << ", red " << int{c.expected[2]};
}

class ValueColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ValueColour, FollowsTheHueScale) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(value_colour(c.v, c.min_value, c.colour_scale), c.expected);
}

// Value 0.1 lies 24 degrees from blue towards cyan, and 24 / 60 of 255 is the green of 102. In the
// last case (2e8 - 1e8) * 240 / 2e8 is 120 degrees, which is green.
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
                             // GoogleTest refuses duplicate names, and the scale is not part of
                             // this one, so each case needs its own pair of v and min_value.
                             const ColourCase& c = test_info.param;
                             return "value" + testing::value_name(c.v) + "_min" + testing::value_name(c.min_value);
                         });

struct GeometryCase {
    int frequency_points, display_columns, sequence_length, seq_offset;
    int label_digits, rows, columns;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << "R " << c.frequency_points << ", D " << c.display_columns << ", L " << c.sequence_length << ", offset "
        << c.seq_offset << "; expected " << c.label_digits << " label digits, " << c.rows << " x " << c.columns;
}

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, CanvasSize) {
    const GeometryCase& c = GetParam();
    const PlotGeometry g = plot_geometry(c.frequency_points, c.display_columns, c.sequence_length, c.seq_offset);
    EXPECT_EQ(g.label_digits, c.label_digits);
    EXPECT_EQ(g.image_rows, c.rows);
    EXPECT_EQ(g.image_columns, c.columns);
}

// The rows are frequency_points + 55. The columns are display_columns + 60 + 8 for each label
// digit, rounded up to a multiple of 4: 257 + 76 = 333 becomes 336.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(GeometryCase{256, 256, 1000, 0, 2, 311, 332}, GeometryCase{256, 257, 1000, 0, 2, 311, 336},
                      GeometryCase{256, 258, 1000, 0, 2, 311, 336}, GeometryCase{256, 259, 1000, 0, 2, 311, 336},
                      GeometryCase{256, 260, 1000, 0, 2, 311, 336}, GeometryCase{256, 256, 5, 0, 1, 311, 324},
                      GeometryCase{256, 256, 5, 5, 2, 311, 332}, GeometryCase{256, 600, 600, 0, 2, 311, 676},
                      // The sum would wrap in 32 bits.
                      GeometryCase{256, 256, 2147483647, 2147483647, 2, 311, 332},
                      GeometryCase{256, 256, 0, -2147483647 - 1, 1, 311, 324}),
    [](const ::testing::TestParamInfo<GeometryCase>& test_info) {
        const GeometryCase& c = test_info.param;
        return "rows" + testing::number_name(c.frequency_points) + "_columns" +
               testing::number_name(c.display_columns) + "_length" + testing::number_name(c.sequence_length) +
               "_offset" + testing::number_name(c.seq_offset);
    });

// The parameterised suite is registered as Cases/Geometry, so this plain test can share its name.
// A side of 40000 is accepted by an int, but 40000 x 40000 pixels of three bytes take 4.8e9 bytes,
// more than the 32-bit size field of a BMP header holds.
TEST(Geometry, PictureTooLargeForTheFileIsAnAllocationFailure) {
    EXPECT_THROW(plot_geometry(2147483647, 256, 10, 0), RunFailure);
    EXPECT_THROW(plot_geometry(256, 2147483647, 10, 0), RunFailure);
    EXPECT_THROW(plot_geometry(40000, 40000, 10, 0), RunFailure);
}

}  // namespace
}  // namespace dnaspec
