/*
 * Computes the canvas size for a given plot size, sequence length and offset, and compares it with
 * worked sizes, then asks for pictures that cannot be made and expects RunFailure. The digit count
 * depends on length plus offset: 5 gives one digit, 5 + 5 gives two.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_failure.hpp"
#include "picture/geometry.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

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

// In these cases the height is R + 55, and the width is D + 76 with two digits or D + 68 with one,
// rounded up to a multiple of 4: 257 + 76 = 333 becomes 336.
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
        // Test names may hold only letters, digits and underscores, so a negative offset cannot go
        // in with its minus sign.
        const GeometryCase& c = test_info.param;
        return "rows" + testing::number_name(c.frequency_points) + "_columns" +
               testing::number_name(c.display_columns) + "_length" + testing::number_name(c.sequence_length) +
               "_offset" + testing::number_name(c.seq_offset);
    });

// The last case has modest sides, but 40000 x 40000 pixels of three bytes make 4.8e9 bytes, more
// than 32 bits can count, so the limit has to hold for the product too.
TEST(Geometry, PictureTooLargeForTheFileIsAnAllocationFailure) {
    EXPECT_THROW(plot_geometry(2147483647, 256, 10, 0), RunFailure);
    EXPECT_THROW(plot_geometry(256, 2147483647, 10, 0), RunFailure);
    EXPECT_THROW(plot_geometry(40000, 40000, 10, 0), RunFailure);
}

}  // namespace
}  // namespace dnaspec
