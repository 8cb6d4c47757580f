#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/thread_pool.hpp"
#include "picture/axes.hpp"
#include "picture/glyphs.hpp"
#include "picture/picture.hpp"

namespace dnaspec {
namespace {

// A seeded matrix of R x D values with a cell of no data now and then.
CombinedMatrix seeded_matrix(int rows, int columns, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 50.0f);
    CombinedMatrix matrix;
    matrix.rows = rows;
    matrix.columns = columns;
    matrix.values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (float& v : matrix.values) {
        v = random() % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : value(random);
        if (!std::isnan(v)) {
            matrix.min_value = std::min(matrix.min_value, v);
            matrix.max_value = std::max(matrix.max_value, v);
        }
    }
    return matrix;
}

// The picture painted the plain way on one thread: a white canvas, then
// every cell in its colour (light grey without data), then axes and captions.
Image painted_in_turn(const CombinedMatrix& matrix, const PlotGeometry& geometry, const ColourScale& scale) {
    Image canvas = make_image(geometry.image_columns, geometry.image_rows, 255);
    const ValueColours colours(matrix, scale);
    for (int f = 0; f < matrix.rows; ++f)
        for (int p = 0; p < matrix.columns; ++p) {
            const float value = matrix.at(f, p);
            const Colour colour = std::isnan(value) ? Colour{211, 211, 211} : colours(value);
            std::copy(colour.begin(), colour.end(), canvas.pixel(plot_first_row + f, plot_first_column + p));
        }
    GlyphRowBits bits{};
    draw_frequency_axis(canvas, geometry, bits);
    draw_position_axis(canvas, geometry, bits);
    draw_captions(canvas, bits, geometry.frequency_points, geometry.display_columns);
    return canvas;
}

struct CanvasCase {
    const char* name;
    int rows, columns;
    ColourScale scale;
};

void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name << " (" << c.rows << " x " << c.columns << ")"; }

class RenderedCanvas : public ::testing::TestWithParam<CanvasCase> {};

// The canvas is filled and painted a chunk of rows at a time over the
// pool's threads: whatever the number of threads, and whether the canvas is
// one chunk, several with a shorter last one, or a row a chunk, every byte
// is the one painted in turn, margins white.
TEST_P(RenderedCanvas, IsThePictureDrawnInTurnOnAnyNumberOfThreads) {
    const CanvasCase& c = GetParam();
    const CombinedMatrix matrix = seeded_matrix(c.rows, c.columns, static_cast<unsigned>(c.rows * 7 + c.columns));
    const PlotGeometry geometry = plot_geometry(c.rows, c.columns, c.columns * 3, 0);
    const Image expected = painted_in_turn(matrix, geometry, c.scale);
    for (const unsigned threads : {1U, 2U, 3U, 8U, 15U, 64U}) {
        ThreadPool pool(threads);
        const Image drawn = render_picture(matrix, geometry, c.scale, pool);
        ASSERT_EQ(drawn.width, expected.width);
        ASSERT_EQ(drawn.height, expected.height);
        EXPECT_TRUE(drawn.pixels == expected.pixels) << threads << " threads";
    }
}

// Painted into a canvas that holds other bytes, every pixel is written, and
// the rows are handed over in bands from the bottom up, each already as it
// ends: the bands follow one another from row 0 to the top row, and what
// each held when handed over is what the finished canvas holds.
TEST_P(RenderedCanvas, HandsOverEveryRowOnceFinalFromTheBottomUp) {
    const CanvasCase& c = GetParam();
    const CombinedMatrix matrix = seeded_matrix(c.rows, c.columns, static_cast<unsigned>(c.rows * 5 + c.columns));
    const PlotGeometry geometry = plot_geometry(c.rows, c.columns, c.columns * 3, 0);
    const Image expected = painted_in_turn(matrix, geometry, c.scale);
    for (const unsigned threads : {1U, 3U, 15U}) {
        ThreadPool pool(threads);
        Image canvas = make_image(geometry.image_columns, geometry.image_rows, 0x5A);
        std::vector<std::uint8_t> handed;
        int next_row = 0;
        paint_picture(canvas, matrix, geometry, c.scale, pool, [&](const Image& painted, int first, int end) {
            EXPECT_EQ(&painted, &canvas);
            EXPECT_EQ(first, next_row) << threads << " threads";
            EXPECT_LT(first, end);
            next_row = end;
            for (int r = first; r < end; ++r) handed.insert(handed.end(), painted.row(r).begin(), painted.row(r).end());
        });
        EXPECT_EQ(next_row, geometry.image_rows) << threads << " threads";
        EXPECT_TRUE(canvas.pixels == expected.pixels) << threads << " threads";
        EXPECT_TRUE(std::equal(handed.begin(), handed.end(), expected.pixels.begin(), expected.pixels.end()))
            << threads << " threads";
    }
}

constexpr ColourScale linear{};
constexpr ColourScale log_scale{ScaleKind::log, 30.0, false, ColourMap::hue, std::nullopt};

// Rows of about 64 Ki pixels make a chunk: a 64 x 40 plot's canvas is less
// than one, 256 x 256 two with a shorter second, 1024 x 3000 some fifty of
// 21 rows and a last of 8, a plot 66000 columns wide one row a chunk.
INSTANTIATE_TEST_SUITE_P(Cases, RenderedCanvas,
                         ::testing::Values(CanvasCase{"SmallerThanAChunk", 64, 40, linear},
                                           CanvasCase{"TwoChunks", 256, 256, log_scale},
                                           CanvasCase{"ManyChunksAndAShortLast", 1024, 3000, linear},
                                           CanvasCase{"ARowAChunk", 256, 66000, linear}),
                         [](const ::testing::TestParamInfo<CanvasCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

}  // namespace
}  // namespace dnaspec
