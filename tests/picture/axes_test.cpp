/*
 * Checks the ticks and labels drawn around a plot, from the arithmetic that places them to the
 * finished pixels. The placing functions are compared with worked-out rows, columns and steps. The
 * drawing functions are then run on a white canvas and compared with a picture the test builds
 * from listed positions, so a stray pixel fails as surely as a missing one. The plot starts at row
 * 38 and column 43, with row 0 at the bottom, and the expected numbers build on that origin.
 * Extreme sizes and offsets check that values past 32 bits and ticks past the canvas come out
 * right.
 */
#include "picture/axes.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/sampling.hpp"
#include "picture/geometry.hpp"
#include "picture/glyphs.hpp"
#include "image_probe.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::black_columns;
using testing::black_pixels;
using testing::black_rows_in_column;
using testing::is_black;
using testing::only_black_and_white;
using testing::same_pixels;
using testing::white_canvas;

struct MajorRowsCase {
    int frequency_points;
    std::vector<int> rows;
};

// googletest finds PrintTo by argument lookup and uses it in failure messages; without it a case
// would be shown as raw bytes.
void PrintTo(const MajorRowsCase& c, std::ostream* os) {
    *os << "R " << c.frequency_points << ", rows " << ::testing::PrintToString(c.rows);
}

class FrequencyMajorRows : public ::testing::TestWithParam<MajorRowsCase> {};

// Tick i stands at row 38 plus i fifths of R - 1, the fraction dropped. With R = 256 a fifth of
// 255 is 51, which gives 38, 89, 140 and so on up to 293.
TEST_P(FrequencyMajorRows, StandAtTheFifthsOfThePlot) {
    std::vector<int> rows;
    for (int i = 0; i <= 5; ++i) rows.push_back(frequency_major_row(i, GetParam().frequency_points));
    EXPECT_EQ(rows, GetParam().rows);
}

// In the last case the steps between single-precision numbers are 2 wide, and 16777219 lies
// halfway between two of them. It rounds to 16777220, so the top tick stands at 16777258, one row
// above the plot's last row, R + 37.
INSTANTIATE_TEST_SUITE_P(Heights, FrequencyMajorRows,
                         ::testing::Values(MajorRowsCase{256, {38, 89, 140, 191, 242, 293}},
                                           MajorRowsCase{251, {38, 88, 138, 188, 238, 288}},
                                           MajorRowsCase{1001, {38, 238, 438, 638, 838, 1038}},
                                           // R - 1 = 16777219 becomes 16777220 in single precision.
                                           MajorRowsCase{16777220,
                                                         {38, 3355482, 6710926, 10066370, 13421814, 16777258}}),
                         [](const ::testing::TestParamInfo<MajorRowsCase>& test_info) {
                             return "rows" + testing::number_name(test_info.param.frequency_points);
                         });

// The heights stop at 16777215: up to there R - 1 is exact in single precision, so the top tick
// meets the plot's last row.
class FrequencyAxisEnds : public ::testing::TestWithParam<int> {};

TEST_P(FrequencyAxisEnds, FirstAndLastMajorTicksAreThePlotsEdgeRows) {
    const int r = GetParam();
    EXPECT_EQ(frequency_major_row(0, r), 38);
    EXPECT_EQ(frequency_major_row(5, r), r + 37);
}

INSTANTIATE_TEST_SUITE_P(Heights, FrequencyAxisEnds, ::testing::Values(256, 257, 1001, 65536, 65537, 16777215),
                         ::testing::PrintToStringParamName());

// Row 38 plus m fiftieths of 255, the fraction dropped: m = 1 gives 5.1 and row 43, m = 9 gives
// 45.9 and row 83. Row 89, for m = 10, is absent because a major tick stands there.
const std::vector<int> minor_rows_256 = {43,  48,  53,  58,  63,  68,  73,  78,  83,  94,  99,  104, 109, 114, 119,
                                         124, 129, 134, 145, 150, 155, 160, 165, 170, 175, 180, 185, 196, 201, 206,
                                         211, 216, 221, 226, 231, 236, 247, 252, 257, 262, 267, 272, 277, 282, 287};

TEST(FrequencyMinorRows, StandAtTheFiftiethsBetweenTheMajorTicks) {
    std::vector<int> rows;
    for (int m = 1; m < 50; ++m)
        if (m % 10 != 0) rows.push_back(frequency_minor_row(m, 256));
    EXPECT_EQ(rows, minor_rows_256);
}

// The result is truncated, so falling a hair short of 5 gives 4 and row 42 instead of 43. In the
// same way m = 2 gives 9 and row 47.
TEST(FrequencyMinorRows, SinglePrecisionFiftiethLiesJustBelowTheFifth) {
    // 250 x 0.02 would be 5, but the single-precision constant makes it just less.
    EXPECT_EQ(frequency_minor_row(1, 251), 42);
    EXPECT_EQ(frequency_minor_row(2, 251), 47);
}

// The picture the frequency axis must leave: ticks at the listed rows, each
// major one with its label, and nothing else.
Image expected_frequency_axis(const PlotGeometry& g, const std::vector<int>& major_rows,
                              const std::vector<int>& minor_rows) {
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    // The first column right of the plot, 299 for 256 columns. Minor ticks are the two pixels next
    // to the plot on either side (41, 42 and 299, 300), major ones five (38 to 42 and 299 to 303).
    const int right = g.display_columns + 43;
    for (const int row : minor_rows)
        for (const int column : {41, 42, right, right + 1}) set_pixel(canvas, row, column);
    for (int i = 0; i <= 5; ++i) {
        for (int k = 0; k < 5; ++k) {
            set_pixel(canvas, major_rows[i], 38 + k);
            set_pixel(canvas, major_rows[i], right + k);
        }
        // The label comes from the library's own drawing function, so the comparison settles which
        // label stands at which row, not the shape of its glyphs.
        draw_frequency_label(canvas, bits, i, major_rows[i]);
    }
    return canvas;
}

TEST(FrequencyAxis, DrawsTicksOnBothSidesAndTheSixLabels) {
    const PlotGeometry g = plot_geometry(256, 256, 1000, 0);
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_frequency_axis(canvas, g, bits);
    EXPECT_TRUE(same_pixels(canvas, expected_frequency_axis(g, {38, 89, 140, 191, 242, 293}, minor_rows_256)));
    EXPECT_TRUE(only_black_and_white(canvas));
    // Nothing reaches into the plot, columns 43 to 298.
    for (const auto& [row, column] : black_pixels(canvas))
        EXPECT_TRUE(column < 43 || column > 298) << row << ", " << column;
}

// Carries the single-precision result through to the pixels: the tick must fill row 42 and leave
// row 43 white on both sides.
TEST(FrequencyAxis, MinorTickOneOfA251RowPlotStandsInRow42) {
    const PlotGeometry g = plot_geometry(251, 256, 1000, 0);
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_frequency_axis(canvas, g, bits);
    for (const int column : {41, 42, 299, 300}) {
        EXPECT_TRUE(is_black(canvas, 42, column)) << column;
        EXPECT_FALSE(is_black(canvas, 43, column)) << column;
    }
    // Column 303 is the outermost pixel of the right-hand major ticks. Minor ticks end at 300, so
    // the major rows show there alone.
    EXPECT_EQ(black_rows_in_column(canvas, 303), (std::set<int>{38, 88, 138, 188, 238, 288}));
}

// Both axes share one canvas here, so a label of one that reached into the other's space would
// show. The top major tick stands at row 293 and its label reaches up to row 300.
TEST(BothAxes, TopMarginAboveTheLabelOfTheTopTickStaysWhite) {
    const PlotGeometry g = plot_geometry(256, 256, 1000, 0);
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_frequency_axis(canvas, g, bits);
    draw_position_axis(canvas, g, bits);
    // Column 43: the top and bottom of the label "0", then the first major tick below and above the plot.
    EXPECT_EQ(black_rows_in_column(canvas, 43), (std::set<int>{20, 30, 33, 34, 35, 36, 37, 294, 295, 296, 297, 298}));
    EXPECT_FALSE(black_columns(canvas, 299, 300).empty());  // the top of "0.5"
    EXPECT_TRUE(black_columns(canvas, 301, 310).empty());
}

struct TicksCase {
    int display_columns;
    int sequence_length;
    int seq_offset;
    PositionTicks expected;
};

void PrintTo(const TicksCase& c, std::ostream* os) {
    const PositionTicks& t = c.expected;
    *os << "D " << c.display_columns << ", L " << c.sequence_length << ", offset " << c.seq_offset
        << "; expected slot width " << t.label_slot_width << ", slots " << t.label_slots << ", step " << t.position_step
        << ", majors " << t.major_count << ", first label " << t.first_label;
}

// A run's sizes and an offset into it, as "columns256_length1000_offset0".
std::string run_name(int display_columns, long long sequence_length, long long seq_offset) {
    // googletest allows only letters, digits and underscores in a test name and needs each name
    // once, so the name carries all three numbers, each passed through number_name.
    return "columns" + testing::number_name(display_columns) + "_length" + testing::number_name(sequence_length) +
           "_offset" + testing::number_name(seq_offset);
}

class PositionTickSpacing : public ::testing::TestWithParam<TicksCase> {};

// Each field is compared by itself, so a failure shows which stage of the calculation went wrong:
// a wrong slot width, for instance, also shifts the slots and the step.
TEST_P(PositionTickSpacing, FollowsTheLabelSlots) {
    const TicksCase& c = GetParam();
    const PositionTicks t = position_ticks(plot_geometry(256, c.display_columns, c.sequence_length, c.seq_offset));
    EXPECT_EQ(t.label_slot_width, c.expected.label_slot_width);
    EXPECT_EQ(t.label_slots, c.expected.label_slots);
    EXPECT_EQ(t.position_step, c.expected.position_step);
    EXPECT_EQ(t.major_count, c.expected.major_count);
    EXPECT_EQ(t.first_label, c.expected.first_label);
}

// The slot count is the columns divided by the slot width, 256 / 24 = 10. The step is the length
// per slot rounded to hundreds and at least 100: 10000 / 41 = 243 gives 200. The major ticks
// number length / step + 1, so 10000 / 200 + 1 = 51. The first label is the offset rounded up to a
// multiple of the step, which for -150 is -100. The slots are 16 wide where offset + L is 0 or 5,
// and 24 in the other cases.
INSTANTIATE_TEST_SUITE_P(
    Runs, PositionTickSpacing,
    ::testing::Values(TicksCase{256, 1000, 0, {24, 10, 100, 11, 0}},
                      TicksCase{1000, 10000, 0, {24, 41, 200, 51, 0}},  // 10000 / 41 = 243
                      TicksCase{256, 120, 0, {24, 10, 100, 2, 0}},      // 12 rounds to 0 hundreds
                      TicksCase{256, 150, 1, {24, 10, 100, 2, 100}},
                      TicksCase{256, 1000, -150, {24, 10, 100, 11, -100}},
                      TicksCase{256, 1500, 0, {24, 10, 200, 8, 0}},   // 150 rounds up
                      TicksCase{256, 1490, 0, {24, 10, 100, 15, 0}},  // 149 rounds down
                      TicksCase{256, 5, 0, {16, 16, 100, 1, 0}},      // one-digit labels
                      TicksCase{256, 5, 5, {24, 10, 100, 1, 100}}, TicksCase{256, 0, 0, {16, 16, 100, 1, 0}},
                      TicksCase{256, 1000000, 2147483000, {24, 10, 100000, 11, 2147500000}},
                      TicksCase{256, 2147483647, -2147483647, {16, 16, 134217700, 17, -2147483200}}),
    [](const ::testing::TestParamInfo<TicksCase>& test_info) {
        const TicksCase& c = test_info.param;
        return run_name(c.display_columns, c.sequence_length, c.seq_offset);
    });

struct ColumnCase {
    long long offset;
    int display_columns;
    int sequence_length;
    long long column;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << "offset " << c.offset << ", D " << c.display_columns << ", L " << c.sequence_length << ", column "
        << c.column;
}

class PositionTickColumn : public ::testing::TestWithParam<ColumnCase> {};

// The column is 43 + offset x D / L with the fraction dropped: 100 x 256 / 1000 = 25.6 gives
// column 68. Offsets beyond the sequence are scaled too, so 1099 gives 324.
TEST_P(PositionTickColumn, ScalesTheOffsetAcrossThePlot) {
    const ColumnCase& c = GetParam();
    EXPECT_EQ(position_tick_column(c.offset, c.display_columns, c.sequence_length), c.column);
}

// A result that does not fit in 64 bits is held at LLONG_MAX or LLONG_MIN. Wrapping instead could
// bring a far tick back onto the canvas.
INSTANTIATE_TEST_SUITE_P(
    Offsets, PositionTickColumn,
    ::testing::Values(ColumnCase{0, 256, 1000, 43}, ColumnCase{100, 256, 1000, 68}, ColumnCase{200, 256, 1000, 94},
                      ColumnCase{1000, 256, 1000, 299}, ColumnCase{10, 256, 1000, 45}, ColumnCase{40, 256, 1000, 53},
                      ColumnCase{90, 256, 1000, 66}, ColumnCase{1099, 256, 1000, 324}, ColumnCase{100, 256, 150, 213},
                      ColumnCase{199, 256, 150, 382}, ColumnCase{110, 256, 120, 277},
                      // Product before quotient: 49 x (256 / 49) would truncate to 255.
                      ColumnCase{49, 256, 49, 299},
                      // Both sizes pass through single precision.
                      ColumnCase{1, 16777217, 1, 43 + 16777216}, ColumnCase{2147483647, 256, 2147483647, 298},
                      // An empty sequence puts every tick at the plot's first column.
                      ColumnCase{0, 256, 0, 43}, ColumnCase{90, 256, 0, 43},
                      // Far offsets leave the canvas without wrapping round.
                      ColumnCase{LLONG_MAX, 256, 1, LLONG_MAX}, ColumnCase{LLONG_MAX / 256, 256, 1, LLONG_MAX},
                      ColumnCase{LLONG_MIN, 256, 1, LLONG_MIN}, ColumnCase{1LL << 50, 256, 1, 43 + (1LL << 58)}),
    [](const ::testing::TestParamInfo<ColumnCase>& test_info) {
        const ColumnCase& c = test_info.param;
        return run_name(c.display_columns, c.sequence_length, c.offset);
    });

// A major tick of the expected picture: its value, which is also its label,
// and its column.
struct Major {
    // 64 bits wide, because labels reach past the 32-bit limit, 2148500000 in one case below.
    long long value;
    long long column;
};

// Minor ticks at the offsets first, first + stride, ... last, except those
// where offset % major_stride == major_phase (a major tick stands there).
struct MinorRun {
    // The run {9, 989, 10, 100, 99} gives 9, 19, 29 and so on, leaving out 99, 199 and the others
    // with remainder 99. With an offset of 1, those are the positions 100, 200 and so on, which
    // carry major ticks.
    long long first, last, stride, major_stride, major_phase;
};

struct AxisCase {
    std::string name;
    int display_columns;
    int sequence_length;
    int seq_offset;
    std::vector<Major> majors;
    std::vector<long long> minor_columns;  // listed columns
    MinorRun minor_run;                    // or, when stride is not 0, offsets scaled by D / L
};

void PrintTo(const AxisCase& c, std::ostream* os) {
    *os << c.name << " (D " << c.display_columns << ", L " << c.sequence_length << ", offset " << c.seq_offset << ")";
}

std::vector<long long> run_columns(const AxisCase& c) {
    std::vector<long long> columns = c.minor_columns;
    const MinorRun& run = c.minor_run;
    // A case without a run has zeros here. Going on would divide by zero in the remainder, and the
    // loop would never advance.
    if (run.stride == 0) return columns;
    for (long long e = run.first; e <= run.last; e += run.stride)
        if (e % run.major_stride != run.major_phase)
            columns.push_back(43 + e * c.display_columns / c.sequence_length);  // exact for these sizes
    return columns;
}

// The picture the position axis must leave on a 256-row plot.
Image expected_position_axis(const PlotGeometry& g, const AxisCase& c) {
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    // The first row above the plot, 294 for 256 rows. Major ticks fill five rows from there and
    // the five below the plot, 33 to 37; minor ones fill only the two rows nearest the plot on
    // each side.
    const int above = g.frequency_points + 38;
    for (const Major& major : c.majors) {
        for (int k = 0; k < 5; ++k) {
            // Clipped, because a major tick may lie beyond the canvas: in L150Offset1 the label
            // 200 belongs to column 382 of a canvas 332 wide.
            set_pixel_clipped(canvas, 33 + k, major.column);
            set_pixel_clipped(canvas, above + k, major.column);
        }
        draw_position_label(canvas, bits, major.value, major.column);
    }
    for (const long long column : run_columns(c))
        for (const int row : {36, 37, above, above + 1}) set_pixel_clipped(canvas, row, column);
    return canvas;
}

class PositionAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PositionAxis, DrawsTicksAndLabelsBelowAndAboveThePlot) {
    const AxisCase& c = GetParam();
    const PlotGeometry g = plot_geometry(256, c.display_columns, c.sequence_length, c.seq_offset);
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_position_axis(canvas, g, bits);
    EXPECT_TRUE(same_pixels(canvas, expected_position_axis(g, c)));
    EXPECT_TRUE(only_black_and_white(canvas));

    // Row 35 holds the major ticks alone, row 37 every tick.
    std::set<int> majors_on_canvas, all_on_canvas;
    // Ticks past the right edge leave no pixel, so they are dropped from the expected sets. No
    // check is needed on the left, where columns start at 43.
    for (const Major& major : c.majors)
        if (major.column < g.image_columns) majors_on_canvas.insert(static_cast<int>(major.column));
    all_on_canvas = majors_on_canvas;
    for (const long long column : run_columns(c))
        if (column < g.image_columns) all_on_canvas.insert(static_cast<int>(column));
    EXPECT_EQ(black_columns(canvas, 35, 35), majors_on_canvas);
    EXPECT_EQ(black_columns(canvas, 37, 37), all_on_canvas);
    // R + 40 is the third row above the plot. Minor ticks fill only the first two, so major ones
    // stand alone here as well.
    EXPECT_EQ(black_columns(canvas, g.frequency_points + 40, g.frequency_points + 40), majors_on_canvas);
}

// For ticks whose spacing is a whole number of columns. In D1000L10000 a step of 200 positions is
// 200 x 1000 / 10000 = 20 columns, so the 51st tick, at position 10000, stands in column 1043.
std::vector<Major> evenly(long long first_value, long long value_step, long long first_column, long long column_step,
                          int count) {
    std::vector<Major> majors;
    for (int j = 0; j < count; ++j) majors.push_back({first_value + j * value_step, first_column + j * column_step});
    return majors;
}

// Minor ticks come ten to a step. The phase of a run is the offset of the first major tick: with
// an offset of -150 the label -100 lies 50 positions in, so multiples of 10 with remainder 50 are
// skipped. The number of major ticks depends on length and step alone, so the last one may lie
// past the sequence's end, like 1100 in L1000Offset1.
INSTANTIATE_TEST_SUITE_P(
    Runs, PositionAxis,
    ::testing::Values(
        AxisCase{"L1000",
                 256,
                 1000,
                 0,
                 {{0, 43},
                  {100, 68},
                  {200, 94},
                  {300, 119},
                  {400, 145},
                  {500, 171},
                  {600, 196},
                  {700, 222},
                  {800, 247},
                  {900, 273},
                  {1000, 299}},
                 {},
                 {10, 990, 10, 100, 0}},
        AxisCase{"D1000L10000", 1000, 10000, 0, evenly(0, 200, 43, 20, 51), {}, {20, 9980, 20, 200, 0}},
        AxisCase{"L120", 256, 120, 0, {{0, 43}, {100, 256}}, {64, 85, 107, 128, 149, 171, 192, 213, 235, 277}, {}},
        AxisCase{"L150Offset1",
                 256,
                 150,
                 1,
                 {{100, 211}, {200, 382}},
                 {58, 75, 92, 109, 126, 143, 160, 177, 194, 229, 246, 263, 280, 297},
                 {}},
        AxisCase{"L1000Offset1",
                 256,
                 1000,
                 1,
                 {{100, 68},
                  {200, 93},
                  {300, 119},
                  {400, 145},
                  {500, 170},
                  {600, 196},
                  {700, 221},
                  {800, 247},
                  {900, 273},
                  {1000, 298},
                  {1100, 324}},
                 {},
                 {9, 989, 10, 100, 99}},
        AxisCase{"L1000OffsetMinus150",
                 256,
                 1000,
                 -150,
                 {{-100, 55},
                  {0, 81},
                  {100, 107},
                  {200, 132},
                  {300, 158},
                  {400, 183},
                  {500, 209},
                  {600, 235},
                  {700, 260},
                  {800, 286},
                  {900, 311}},
                 {},
                 {0, 990, 10, 100, 50}},
        AxisCase{"L5", 256, 5, 0, {{0, 43}}, {}, {}}, AxisCase{"L0", 256, 0, 0, {{0, 43}}, {}, {}},
        AxisCase{"OffsetNearIntMax",
                 256,
                 1000000,
                 2147483000,
                 {{2147500000, 47},
                  {2147600000, 72},
                  {2147700000, 98},
                  {2147800000, 124},
                  {2147900000, 149},
                  {2148000000, 175},
                  {2148100000, 200},
                  {2148200000, 226},
                  {2148300000, 252},
                  {2148400000, 277},
                  {2148500000, 303}},
                 {44},  // offset 7000, the only minor tick before the first major one
                 {27000, 997000, 10000, 100000, 17000}}),
    [](const ::testing::TestParamInfo<AxisCase>& test_info) { return test_info.param.name; });

TEST(PositionAxis, TickPastTheCanvasLeavesNoPixel) {
    const PlotGeometry g = plot_geometry(256, 256, 150, 1);  // 332 columns; tick 200 at 382
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_position_axis(canvas, g, bits);
    // The set is ordered, so its last element is the rightmost black column. That is the last
    // minor tick, at offset 149: 43 + 149 x 256 / 150 = 297.
    EXPECT_EQ(*black_columns(canvas, 33, 37).rbegin(), 297);
    // Only the label "100", centred on 211: "1" in 202 to 204, "0" in 206 to 211 and 213 to 218.
    std::set<int> label_100;
    // The gaps at columns 205 and 212 are the blank columns between the digits.
    for (const auto& [first, last] : {std::pair{202, 204}, std::pair{206, 211}, std::pair{213, 218}})
        for (int column = first; column <= last; ++column) label_100.insert(column);
    // Rows 20 to 30 hold only label text, so an equal set also proves that no part of the label
    // "200" was drawn.
    EXPECT_EQ(black_columns(canvas, 20, 30), label_100);
}

TEST(PositionAxis, LabelOfTheLastTickIsCutAtTheRightEdge) {
    const PlotGeometry g = plot_geometry(256, 256, 1000, 1);  // "1100" centred on 324, 332 columns
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_position_axis(canvas, g, bits);
    EXPECT_EQ(g.image_columns, 332);
    // Column 324: the tick, and the top and bottom of the first "0" of its label (columns 321 to 326).
    EXPECT_EQ(black_rows_in_column(canvas, 324), (std::set<int>{20, 30, 33, 34, 35, 36, 37, 294, 295, 296, 297, 298}));
    // 331 is the canvas's last column. Black there shows that the label runs up to the edge and is
    // cut, instead of being moved or left out.
    EXPECT_TRUE(black_columns(canvas, 20, 30).contains(331));
}

// Lists major ticks only. The test leaves out the rows minor ticks share, so these cases need no
// minor columns.
struct ExtremeCase {
    std::string name;
    int sequence_length;
    int seq_offset;
    std::vector<Major> majors;
};

void PrintTo(const ExtremeCase& c, std::ostream* os) {
    *os << c.name << " (L " << c.sequence_length << ", offset " << c.seq_offset << ")";
}

class ExtremePositionAxis : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremePositionAxis, MajorTicksAndLabelsKeepTheirTrueValues) {
    const ExtremeCase& c = GetParam();
    const PlotGeometry g = plot_geometry(256, 256, c.sequence_length, c.seq_offset);
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    draw_position_axis(canvas, g, bits);

    // Rows 20 to 35 and R + 40 to R + 42 hold the labels and major ticks alone.
    Image expected = white_canvas(g);
    for (const Major& major : c.majors) {
        // Only the three outer rows of each major tick are set. Rows 36, 37, 294 and 295 also hold
        // minor ticks and are not compared below.
        for (const int row : {33, 34, 35, 296, 297, 298}) set_pixel_clipped(expected, row, major.column);
        draw_position_label(expected, bits, major.value, major.column);
    }
    // An ASSERT ends the test at the first wrong pixel, where an EXPECT could report thousands.
    // The tick rows of both margins and the label rows are compared across the full width.
    for (const int row : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 296, 297, 298})
        for (int column = 0; column < g.image_columns; ++column)
            ASSERT_EQ(is_black(canvas, row, column), is_black(expected, row, column)) << row << ", " << column;
    EXPECT_TRUE(only_black_and_white(canvas));
}

// The values are evenly spaced but the columns are not, since each one is truncated separately:
// 43, 68, 94 and 119 lie 25 or 26 apart. They are therefore listed.
std::vector<Major> majors_from(long long first_value, long long step, std::vector<long long> columns) {
    std::vector<Major> majors;
    for (std::size_t j = 0; j < columns.size(); ++j)
        majors.push_back({first_value + step * static_cast<long long>(j), columns[j]});
    return majors;
}

// The step of 214748400 is a tenth of the length rounded to hundreds. The length holds it nine
// whole times, so ten ticks are drawn. In LargestOffset the tenth is labelled 4080219600, nearly
// twice the 32-bit limit.
INSTANTIATE_TEST_SUITE_P(
    Runs, ExtremePositionAxis,
    ::testing::Values(
        // seq_offset + L = 0: one-digit slots, labels from -2147483200 up to 0.
        ExtremeCase{"MostNegativeOffset", 2147483647, -2147483647,
                    majors_from(-2147483200, 134217700,
                                {43, 59, 75, 91, 107, 123, 139, 155, 171, 187, 203, 219, 235, 251, 267, 283, 298})},
        // The last tick's offset, 2147483999, and its value, 2147484000, pass the 32-bit limit.
        ExtremeCase{"LongestSequence", 2147483647, 1,
                    majors_from(214748400, 214748400, {68, 94, 119, 145, 171, 196, 222, 247, 273, 299})},
        ExtremeCase{"LargestOffset", 2147483647, 2147483647,
                    majors_from(2147484000, 214748400, {43, 68, 94, 119, 145, 171, 196, 222, 247, 273})}),
    [](const ::testing::TestParamInfo<ExtremeCase>& test_info) { return test_info.param.name; });


// seq_offset counts the positions before the first one shown, so an offset of 999999 starts the
// plot at position 1000000. The list of labels may be shorter than the ticks; only its entries are
// compared.
struct FigureLabelCase {
    const char* name;
    int positions, columns, seq_offset;
    std::vector<std::string> first_labels;  // the first labels, as drawn
    const char* unit;
};

void PrintTo(const FigureLabelCase& c, std::ostream* os) { *os << c.name; }

class FigureLabels : public ::testing::TestWithParam<FigureLabelCase> {};

// Option runs' position labels: round multiples of one step across the
// whole record, each at the column whose stretch holds it, labelled in the
// axis's unit, never touching a neighbour once drawn.
TEST_P(FigureLabels, StandApartAtRoundStepsInTheAxissUnit) {
    const FigureLabelCase& c = GetParam();
    PlotGeometry g = plot_geometry(256, c.columns, c.positions, c.seq_offset);
    g.figure_labels = true;
    const long long step = figure_position_step(g);
    // Stripping the trailing zeros leaves the leading digits of the step, so 20000 becomes 2. The
    // loop relies on the step not being 0.
    long long mantissa = step;
    while (mantissa % 10 == 0) mantissa /= 10;
    EXPECT_TRUE(mantissa == 1 || mantissa == 2 || mantissa == 5) << step;
    const std::vector<FigureTick> ticks = figure_position_ticks(g, step);
    ASSERT_FALSE(ticks.empty());
    const long long first = c.seq_offset + 1LL;
    // Widened before the addition, so that offset and length cannot overflow an int.
    const long long last = static_cast<long long>(c.seq_offset) + c.positions;
    // Together these two bounds show that no tick is missing at either end: one step before the
    // first tick, or after the last, would already leave the range.
    EXPECT_LE(ticks.front().value, first - 1 + step);
    EXPECT_GT(ticks.back().value, last - step);
    for (const FigureTick& tick : ticks) {
        EXPECT_EQ(tick.value % step, 0);
        // One position before the first is allowed, so that a record starting at position 1 can
        // carry the label 0.
        EXPECT_GE(tick.value, first - 1);
        EXPECT_LE(tick.value, last);
        EXPECT_EQ(tick.column, plot_first_column + column_nearest(tick.value - first, c.positions, c.columns));
    }
    // The unit follows from the last position and then holds for every label, so one axis never
    // mixes units.
    const int exponent = position_unit_exponent(last);
    EXPECT_EQ(position_unit(last), c.unit);
    // Bounded by both lists, so fewer ticks than listed labels cannot cause a read past the end.
    for (std::size_t i = 0; i < c.first_labels.size() && i < ticks.size(); ++i)
        EXPECT_EQ(scaled_position_label(ticks[i].value, exponent, position_label_decimals(exponent, step)),
                  c.first_labels[i]);
    // Drawn, the labels' rows hold as many groups of black columns, two or
    // more blank columns apart, as there are labels: none runs into another.
    Image canvas = white_canvas(g);
    GlyphRowBits bits{};
    for (const FigureTick& tick : ticks)
        draw_position_text(canvas, bits,
                           scaled_position_label(tick.value, exponent, position_label_decimals(exponent, step)),
                           tick.column);
    std::size_t groups = 0;
    // Starts at 2 so that a label touching the canvas's first column still counts as a new group.
    int blank = 2;
    for (int x = 0; x < canvas.width; ++x) {
        bool black = false;
        for (int row = 20; row <= 30; ++row) black = black || is_black(canvas, row, x);
        // A single blank column does not start a group, because the digits of one label stand that
        // far apart. Labels that came closer than two blank columns would merge, and the count
        // would fall below the number of ticks.
        if (black && blank >= 2) ++groups;
        blank = black ? 0 : blank + 1;
    }
    EXPECT_EQ(groups, ticks.size());
    // Narrower plots, such as the one with 7 columns, may have space for a single label.
    if (c.columns >= 256) {
        EXPECT_GE(ticks.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureLabels,
    ::testing::Values(FigureLabelCase{"Phage", 48502, 1000, 0, {"0", "2", "4"}, "kb"},
                      FigureLabelCase{"Genome", 4641652, 1000, 0, {"0.0", "0.2", "0.4"}, "Mb"},
                      FigureLabelCase{"Region", 200000, 400, 999999, {"1.00", "1.02", "1.04"}, "Mb"},
                      FigureLabelCase{"Contig", 643, 300, 0, {"0", "100", "200"}, "bp"},
                      FigureLabelCase{"BeforeTheStart", 3000, 256, -1500, {"-1.5", "-1.0", "-0.5"}, "kb"},
                      FigureLabelCase{"FewColumns", 6000, 7, 0, {"0"}, "kb"},
                      FigureLabelCase{"ColumnAPosition", 300, 300, 0, {"0", "50", "100"}, "bp"}),
    [](const ::testing::TestParamInfo<FigureLabelCase>& test_info) { return std::string(test_info.param.name); });

// Digits beyond the requested decimals are cut, not rounded: 1999999 with two decimals is 1.99,
// since 2.00 would name a position that has not been reached. The decimals follow from the step:
// 500000 is 0.5 of a million and needs one, 2000 is a whole 2 thousands and needs none.
TEST(ScaledPositionLabel, ShowsTheDecimalsOfTheStepWithoutRounding) {
    EXPECT_EQ(scaled_position_label(1500000, 6, 1), "1.5");
    EXPECT_EQ(scaled_position_label(1999999, 6, 2), "1.99");
    EXPECT_EQ(scaled_position_label(-2000, 3, 0), "-2");
    EXPECT_EQ(scaled_position_label(250, 0, 0), "250");
    EXPECT_EQ(position_label_decimals(6, 500000), 1);
    EXPECT_EQ(position_label_decimals(3, 2000), 0);
}

}  // namespace
}  // namespace dnaspec
