/*
 * Draws number labels and captions on white canvases and compares the resulting black pixels with
 * expected columns, rows or text pictures. The first tests check the bitmap tables and the
 * unpacking of a bitmap row into pixels; the later ones go through the drawing functions, whose
 * output is read back with the image helpers. Canvas rows count upward from the bottom, while
 * bitmap rows and text pictures start at the top, so bitmap row r lands r rows below a glyph's top
 * row. The strip of digits is the shared reference for digit shapes, used whole for position
 * labels and cut up for frequency labels. The tests build their own canvases and buffers, so they
 * do not depend on running order.
 */
#include "picture/glyphs.hpp"
#include "picture/caption_glyphs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "picture/geometry.hpp"
#include "image_probe.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::black_columns;
using testing::black_pixels;
using testing::only_black_and_white;
using testing::picture;
using testing::Pixel;
using testing::white_canvas;

// The label "1234567890" as it must appear, top row first: every digit of the
// bitmap once, each followed by its blank column.
const std::vector<std::string> digit_strip = {
    "..#..###....###.......#...#####...###..######...##.....##.....##...",
    "..#.#...#..#...#.....##...#......#...#......#..#..#...#..#...#..#..",
    ".##.#....#.#....#....##...#.....#....#.....#..#....#.#....#.#....#.",
    "#.#......#......#...#.#..#......#.........#...#....#.#....#.#....#.",
    "..#......#.....#....#.#..#.##...#.##......#....#..#..#....#.#....#.",
    "..#.....#....##....#..#..##..#..##..#....#......##....#..##.#....#.",
    "..#....#.......#..#...#.......#.#....#...#.....#..#....##.#.#....#.",
    "..#...#.........#.######......#.#....#...#....#....#......#.#....#.",
    "..#..#.....#....#.....#..#....#.#....#..#.....#....#.#....#.#....#.",
    "..#.#......#...#......#..#...#...#..#...#......#..#..#...#...#..#..",
    "..#.######..###.......#...###.....##....#.......##....###.....##...",
};

// The picture of one digit cut from the strip ("1" is 3 columns, the rest 6).
std::string digit_picture(int digit) {
    // The strip runs from 1 to 9 and then 0. The "1" and its blank take 4 columns and the other
    // digits 7, so 5 starts at 4 + 7 x 3 = 25, and 0 comes last at 4 + 7 x 8 = 60.
    const int first = digit == 1 ? 0 : digit == 0 ? 60 : 4 + 7 * (digit - 2);
    const int width = digit == 1 ? 3 : 6;
    std::string text;
    // The blank column after the digit is left out, and the last row ends with a newline too; the
    // pictures read from a canvas must have the same form to compare equal.
    for (const std::string& row : digit_strip) text += row.substr(first, width) + '\n';
    return text;
}

// A canvas of the usual 256 x 256 plot (311 rows, 332 columns).
PlotGeometry usual_geometry() { return plot_geometry(256, 256, 1000, 0); }

struct UnpackCase {
    int glyph_row;
    // Pixel n of a row is bit n % 8 of byte n / 8, counted from the left.
    std::set<int> set_pixels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnpackCase; otherwise a failure shows the raw bytes of the case.
void PrintTo(const UnpackCase& c, std::ostream* os) {
    *os << "glyph row " << c.glyph_row << ", set pixels " << ::testing::PrintToString(c.set_pixels);
}

class UnpackGlyphRow : public ::testing::TestWithParam<UnpackCase> {};

// Byte 7 of row 0 tells the two bit orders apart: 0x50 has bits 4 and 6 set, giving pixels 7 x 8 +
// 4 = 60 and 62. Reading from the most significant bit would give 57 and 59.
TEST_P(UnpackGlyphRow, LeastSignificantBitIsLeftmostPixel) {
    GlyphRowBits bits;
    bits.fill(7);  // stale contents must be overwritten with 0 and 1 only
    unpack_glyph_row(GetParam().glyph_row, bits);
    std::set<int> set_pixels;
    for (int n = 0; n < glyph_row_pixels; ++n) {
        // A pixel that the unpacking skipped would still hold 7 and stop the test here, before the
        // sets are compared.
        ASSERT_LE(bits[n], 1) << "pixel " << n;
        if (bits[n] == 1) set_pixels.insert(n);
    }
    EXPECT_EQ(set_pixels, GetParam().set_pixels);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnpackGlyphRow,
                         ::testing::Values(
                             // 20 00 00 00 24 00 00 50 00 10 00 ...
                             UnpackCase{0, {5, 34, 37, 60, 62, 76}},
                             // E0 23 42 42 A2 90 48 14 81 F8 83 10 00 00 00
                             UnpackCase{19, {5,  6,  7,  8,  9,  13, 17, 22, 25, 30, 33, 37, 39, 44, 47,
                                             51, 54, 58, 60, 64, 71, 75, 76, 77, 78, 79, 80, 81, 87, 92}},
                             // C0 00 04 FC C0 01 10 70 00 03 02 60 80 03 02: the bottom digit row and the point
                             UnpackCase{38, {6,  7,  18, 26, 27, 28, 29, 30, 31,  38,  39,  40, 52,
                                             60, 61, 62, 72, 73, 81, 93, 94, 103, 104, 105, 113}}),
                         [](const ::testing::TestParamInfo<UnpackCase>& test_info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, so two cases may not share a
                             // glyph row.
                             return "row" + std::to_string(test_info.param.glyph_row);
                         });

// For each set bit, counts the rectangles that contain it, with all four bounds inclusive. A count
// of 0 means ink that belongs to no glyph, and 2 means ink that two glyphs would both claim.
TEST(GlyphTables, EverySetBitLiesInExactlyOneGlyphRectangle) {
    // Ties the mask table to the same bit order that the shifts below use: mask b selects the
    // pixel b places from the left within its byte.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(bit_masks[b], 1 << b);
    for (int row = 0; row < glyph_bitmap_rows; ++row)
        for (int n = 0; n < glyph_row_pixels; ++n) {
            // The inner parentheses are needed because == binds tighter than &; without them 1 ==
            // 0 would be evaluated first and no bit would ever be skipped.
            if ((glyph_bitmap[row][n / 8] >> (n % 8) & 1) == 0) continue;
            int owners = 0;
            for (const GlyphRect& g : glyph_rects)
                owners += row >= g.first_row && row <= g.last_row && n >= g.first_column && n <= g.last_column;
            EXPECT_EQ(owners, 1) << "bit at row " << row << ", column " << n;
        }
}

TEST(GlyphTables, RectanglesAreTightAcrossTheirColumns) {
    // Label widths are taken from the rectangles, so each first and last
    // column must hold ink; otherwise the spacing of the digits would be off.
    for (int index = 0; index < 13; ++index) {
        const GlyphRect& g = glyph_rects[index];
        // A glyph one column wide has equal bounds and is just checked twice.
        for (const int column : {g.first_column, g.last_column}) {
            bool inked = false;
            for (int row = g.first_row; row <= g.last_row; ++row)
                inked = inked || (glyph_bitmap[row][column / 8] >> (column % 8) & 1) != 0;
            EXPECT_TRUE(inked) << "record " << index << ", column " << column;
        }
    }
}

TEST(PositionLabel, DigitsMatchTheirPictures) {
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    // W = 4 + 9 x 7 = 67, so the text starts at 100 - 33 = 67.
    draw_position_label(canvas, bits, 1234567890, 100);
    std::string expected;
    for (const std::string& row : digit_strip) expected += row + '\n';
    // Rows are given top first, 30 down to 20. The 67 columns from 67 to 133 include the blank one
    // after the final 0, as the strip does.
    EXPECT_EQ(picture(canvas, 30, 20, 67, 133), expected);
    // The picture covers only the label's own box, so ink elsewhere on the canvas has to be looked
    // for separately. The limit is 132 because column 133 is the trailing blank.
    for (const Pixel& p : black_pixels(canvas)) {
        EXPECT_TRUE(p.first >= 20 && p.first <= 30 && p.second >= 67 && p.second <= 132)
            << "stray pixel (" << p.first << ", " << p.second << ")";
    }
    EXPECT_TRUE(only_black_and_white(canvas));
}

struct LabelCase {
    long long value;
    long long tick_column;
    std::set<int> inked_columns;  // columns of rows 20 to 30 holding any black pixel
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << "value " << c.value << " at column " << c.tick_column << ", inked columns "
        << ::testing::PrintToString(c.inked_columns);
}

// Both ends are included, and a first above last gives an empty set.
std::set<int> span(int first, int last) {
    std::set<int> columns;
    for (int c = first; c <= last; ++c) columns.insert(c);
    return columns;
}

std::set<int> spans(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> columns;
    // Merging moves the elements out of the temporary set; columns already present are not added
    // twice, so ranges may overlap.
    for (const auto& [first, last] : ranges) columns.merge(span(first, last));
    return columns;
}

class PositionLabelPlacement : public ::testing::TestWithParam<LabelCase> {};

// The text starts at S = X - W / 2 in integer division, where W also counts the blank after the
// last digit. For 1000 at column 100, W = 4 + 3 x 7 = 25, so S = 100 - 12 = 88 and the last ink is
// at S + W - 2 = 111.
TEST_P(PositionLabelPlacement, CentresTheDigitsOnTheTick) {
    const LabelCase& c = GetParam();
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    draw_position_label(canvas, bits, c.value, c.tick_column);
    EXPECT_EQ(black_columns(canvas, 20, 30), c.inked_columns);
    std::set<int> rows;
    for (const Pixel& p : black_pixels(canvas)) rows.insert(p.first);
    // The rows are gathered from the whole canvas, so this fails both for a digit row without ink
    // and for ink above or below the label.
    EXPECT_EQ(rows, span(20, 30));
    EXPECT_TRUE(only_black_and_white(canvas));
}

INSTANTIATE_TEST_SUITE_P(
    Values, PositionLabelPlacement,
    ::testing::Values(LabelCase{0, 100, span(97, 102)},                                          // W 7, S = X - 3
                      LabelCase{100, 100, spans({{91, 93}, {95, 100}, {102, 107}})},             // W 18, S = X - 9
                      LabelCase{1000, 100, spans({{88, 90}, {92, 97}, {99, 104}, {106, 111}})},  // W 25, S = X - 12
                      LabelCase{-200, 100, spans({{90, 95}, {97, 102}, {104, 109}})},  // W 21, S = X - 10, no sign
                      LabelCase{1, 100, span(98, 100)},                                // W 4, S = X - 2
                      LabelCase{11, 100, spans({{96, 98}, {100, 102}})}),              // W 8, S = X - 4
    [](const ::testing::TestParamInfo<LabelCase>& test_info) {
        // Values can be negative and a minus sign is not allowed in a test name, so the numbers go
        // through a helper instead of std::to_string.
        return "value" + testing::number_name(test_info.param.value) + "_column" +
               testing::number_name(test_info.param.tick_column);
    });

class NegativeLabel : public ::testing::TestWithParam<long long> {};

TEST_P(NegativeLabel, DrawsLikeItsMagnitude) {
    Image negative = white_canvas(usual_geometry());
    Image positive = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    // The parameter must not be LLONG_MIN, whose negation overflows; that value has a test of its
    // own below.
    draw_position_label(negative, bits, -GetParam(), 160);
    draw_position_label(positive, bits, GetParam(), 160);
    // Two blank canvases would also be equal, so the comparison only means something once ink is
    // known to be there.
    EXPECT_FALSE(black_pixels(positive).empty());
    EXPECT_TRUE(testing::same_pixels(negative, positive));
}

// The values are all positive, so their plain printed form is a valid test name. The last two do
// not fit in a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Values, NegativeLabel, ::testing::Values(200LL, 7LL, 2147483648LL, LLONG_MAX),
                         ::testing::PrintToStringParamName());

// The magnitude, 9223372036854775808, has no positive long long to compare with, so the extent of
// the ink is checked instead.
TEST(PositionLabel, MostNegativeValueDrawsItsNineteenDigits) {
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    draw_position_label(canvas, bits, LLONG_MIN, 160);
    const std::set<int> columns = black_columns(canvas, 20, 30);
    // Must be an ASSERT: dereferencing begin() or rbegin() of an empty set below would be
    // undefined behaviour.
    ASSERT_FALSE(columns.empty());
    // Nineteen digits, none of them "1": W = 133, S = 160 - 66 = 94, last ink at S + 131.
    EXPECT_EQ(*columns.begin(), 94);
    // The nineteenth digit starts at 94 + 18 x 7 = 220 and is 6 columns wide, which ends it at
    // 225.
    EXPECT_EQ(*columns.rbegin(), 225);
}

// Pixels of a label drawn at tick_column, moved by shift columns and kept
// only where they land on a canvas of the given width.
std::set<Pixel> shifted_label(long long value, int tick_column, int shift, int width) {
    // The reference column must leave the whole label inside the canvas, since pixels clipped here
    // could not come back after the shift. The callers use 50 and width - 50.
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    draw_position_label(canvas, bits, value, tick_column);
    std::set<Pixel> moved;
    for (const auto& [row, column] : black_pixels(canvas))
        if (column + shift >= 0 && column + shift < width) moved.insert({row, column + shift});
    return moved;
}

TEST(PositionLabel, LabelsAcrossTheCanvasEdgesKeepOnlyTheirInsidePixels) {
    const PlotGeometry geometry = usual_geometry();
    const int width = geometry.image_columns;
    GlyphRowBits bits{};

    Image left = white_canvas(geometry);
    draw_position_label(left, bits, 1000, 5);  // starts at column -7
    const std::set<Pixel> left_pixels = black_pixels(left);
    // The reference at 50 moved by -45 stands for a tick at 5.
    EXPECT_EQ(left_pixels, shifted_label(1000, 50, -45, width));
    // The "1" would fill columns -7 to -5 and is lost entirely, while the first 0 would fill -3 to
    // 2 and keeps only its right half.
    EXPECT_EQ(black_columns(left, 20, 30), spans({{0, 2}, {4, 9}, {11, 16}}));

    Image right = white_canvas(geometry);
    draw_position_label(right, bits, 1000, width - 3);  // runs to column width + 8
    // The same buffer goes into both draws, so this one starts with whatever the first left in it.
    // Here the shift is (width - 50) + 47 = width - 3.
    EXPECT_EQ(black_pixels(right), shifted_label(1000, width - 50, 47, width));
    EXPECT_EQ(*black_columns(right, 20, 30).rbegin(), width - 1);
}

class OffCanvasLabel : public ::testing::TestWithParam<long long> {};

TEST_P(OffCanvasLabel, DrawsNothing) {
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    // The value has one "1" and nine wider digits, so W = 4 + 9 x 7 = 67 and the text starts 33
    // columns left of the tick. At -35 the last ink would be at -68 + 65 = -3; at 366 the first
    // would be at 333, past the last column 331.
    draw_position_label(canvas, bits, 2148500000LL, GetParam());
    EXPECT_TRUE(black_pixels(canvas).empty());
}

// The two extreme columns also exercise the placement arithmetic: LLONG_MIN - 33 and LLONG_MAX
// plus a label width do not fit in a long long.
INSTANTIATE_TEST_SUITE_P(Columns, OffCanvasLabel,
                         ::testing::Values(-35LL, 332 + 34LL, 382LL, -1000000LL, LLONG_MAX, LLONG_MIN),
                         [](const ::testing::TestParamInfo<long long>& test_info) {
                             return "column" + testing::number_name(test_info.param);
                         });

struct FrequencyLabelCase {
    // The digit after the point, so tick 3 reads 0.3.
    int i;
    int tick_row;
};

void PrintTo(const FrequencyLabelCase& c, std::ostream* os) { *os << "tick " << c.i << " at row " << c.tick_row; }

class FrequencyLabel : public ::testing::TestWithParam<FrequencyLabelCase> {};

// The label sits in fixed columns and only its rows follow the tick: the 0 in 20 to 25, the point
// in 27, the digit from 29. It covers 11 rows, from y - 3 to y + 7.
TEST_P(FrequencyLabel, ReadsZeroPointDigitAroundTheTickRow) {
    const auto [i, y] = GetParam();
    Image canvas = white_canvas(usual_geometry());
    GlyphRowBits bits{};
    draw_frequency_label(canvas, bits, i, y);

    EXPECT_EQ(picture(canvas, y + 7, y - 3, 20, 25), digit_picture(0));
    // The "1" is 3 columns wide and ends at 29 + 2; the other digits are 6 wide and end at 29 + 5.
    const int digit_last = i == 1 ? 31 : 34;
    EXPECT_EQ(picture(canvas, y + 7, y - 3, 29, digit_last), digit_picture(i));
    // The point is the only pixel of columns 26 to 28, on the label's bottom row.
    std::set<Pixel> between;
    for (const Pixel& p : black_pixels(canvas))
        if (p.second >= 26 && p.second <= 28) between.insert(p);
    EXPECT_EQ(between, (std::set<Pixel>{{y - 3, 27}}));

    std::set<int> rows;
    for (const Pixel& p : black_pixels(canvas)) rows.insert(p.first);
    EXPECT_EQ(*rows.begin(), y - 3);
    EXPECT_EQ(*rows.rbegin(), y + 7);
    // Uses the full canvas height, so stray ink in any other column fails even when it is far from
    // the label.
    EXPECT_EQ(black_columns(canvas, 0, canvas.height - 1), spans({{20, 25}, {27, 27}, {29, digit_last}}));
    EXPECT_TRUE(only_black_and_white(canvas));
}

// The tick rows are 51 apart, 38 + 51 x i, and the highest label reaches row 300 of the 311.
INSTANTIATE_TEST_SUITE_P(Ticks, FrequencyLabel,
                         ::testing::Values(FrequencyLabelCase{0, 38},  // rows 35 to 45, point (35, 27)
                                           FrequencyLabelCase{1, 89},  // "1" in columns 29 to 31
                                           FrequencyLabelCase{2, 140}, FrequencyLabelCase{3, 191},
                                           FrequencyLabelCase{4, 242}, FrequencyLabelCase{5, 293}),
                         [](const ::testing::TestParamInfo<FrequencyLabelCase>& test_info) {
                             return "tick" + std::to_string(test_info.param.i) + "_row" +
                                    std::to_string(test_info.param.tick_row);
                         });

TEST(FrequencyLabel, RowsAboveTheCanvasAreDropped) {
    const PlotGeometry geometry = usual_geometry();  // 311 rows
    Image clipped = white_canvas(geometry);
    Image whole = white_canvas(geometry);
    GlyphRowBits bits{};
    draw_frequency_label(clipped, bits, 5, 306);  // rows 303 to 313
    draw_frequency_label(whole, bits, 5, 100);    // rows 97 to 107
    std::set<Pixel> expected;
    // Moving by 206 turns tick row 100 into 306. Rows 303 to 310 survive and the top three, 311 to
    // 313, must vanish rather than wrap round or be squeezed in.
    for (const auto& [row, column] : black_pixels(whole))
        if (row + 206 < geometry.image_rows) expected.insert({row + 206, column});
    EXPECT_EQ(black_pixels(clipped), expected);
    // The point is on the label's bottom row, 306 - 3, so it must survive the clipping; this also
    // rules out two empty sets comparing equal.
    EXPECT_TRUE(testing::is_black(clipped, 303, 27));
}

struct CaptionCase {
    int frequency_points;
    int display_columns;
    int location_first_column;
    int frequency_first_row;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << "R " << c.frequency_points << ", D " << c.display_columns << "; location caption from column "
        << c.location_first_column << ", frequency caption from row " << c.frequency_first_row;
}

class Captions : public ::testing::TestWithParam<CaptionCase> {};

// The expected starts follow x0 = 6 + (D + 1) / 2 and y0 = (R + 1) / 2 - 6 in integer division. An
// odd size rounds up: D = 257 gives 6 + 129 = 135, the same as D = 258.
TEST_P(Captions, AreCentredOnThePlotAndTurnedBesideIt) {
    const CaptionCase& c = GetParam();
    const PlotGeometry geometry = plot_geometry(c.frequency_points, c.display_columns, 1000, 0);
    Image canvas = white_canvas(geometry);
    GlyphRowBits bits{};
    draw_captions(canvas, bits, c.frequency_points, c.display_columns);

    const int x0 = c.location_first_column;
    const int y0 = c.frequency_first_row;
    // These starting values match no real row or column, so a caption that draws nothing fails the
    // checks on its extent.
    int location_min_row = INT_MAX, location_max_row = INT_MIN;
    int location_min_column = INT_MAX, location_max_column = INT_MIN;
    int frequency_min_row = INT_MAX, frequency_max_row = INT_MIN;
    int frequency_min_column = INT_MAX, frequency_max_column = INT_MIN;
    std::size_t count = 0;
    for (const auto& [row, column] : black_pixels(canvas)) {
        ++count;
        // Column 15 separates the captions: the turned one lies in columns 1 to 14, and the
        // upright one starts at 134 or further right in these cases.
        if (column >= 15) {
            location_min_row = std::min(location_min_row, row);
            location_max_row = std::max(location_max_row, row);
            location_min_column = std::min(location_min_column, column);
            location_max_column = std::max(location_max_column, column);
        } else {
            frequency_min_row = std::min(frequency_min_row, row);
            frequency_max_row = std::max(frequency_max_row, row);
            frequency_min_column = std::min(frequency_min_column, column);
            frequency_max_column = std::max(frequency_max_column, column);
        }
    }
    EXPECT_EQ(location_min_row, 1);
    EXPECT_EQ(location_max_row, 14);
    EXPECT_EQ(location_min_column, x0);
    // The upright caption is 74 columns wide and the turned one 88 rows tall, whatever the plot
    // size; only their starts move.
    EXPECT_EQ(location_max_column, x0 + 73);
    EXPECT_EQ(frequency_min_row, y0);
    EXPECT_EQ(frequency_max_row, y0 + 87);
    EXPECT_EQ(frequency_min_column, 1);
    EXPECT_EQ(frequency_max_column, 14);

    // Every set bit of the two captions lands on a pixel of its own.
    std::size_t caption_bits = 0;
    for (int row = 0; row <= 27; ++row)
        for (int n = 0; n < glyph_row_pixels; ++n) caption_bits += glyph_bitmap[row][n / 8] >> (n % 8) & 1;
    // Black pixels are counted once per position, so bits that overlapped or fell off the canvas
    // would make the count too small.
    EXPECT_EQ(count, caption_bits);

    // Upright "L": its stem is the caption's first column from row 14 down to
    // row 4, and its foot runs along row 4.
    EXPECT_EQ(testing::black_rows_in_column(canvas, x0), (std::set<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_TRUE(testing::is_black(canvas, 4, x0 + 1) && testing::is_black(canvas, 4, x0 + 2));
    // White directly above the foot shows that the letter is not upside down or smeared.
    EXPECT_FALSE(testing::is_black(canvas, 5, x0 + 1));

    // Turned "F": its stem lies along the caption's bottom row, columns 1 to
    // 11, and its top bar along column 1 (the left edge) from the bottom row up.
    for (int column = 1; column <= 11; ++column) EXPECT_TRUE(testing::is_black(canvas, y0, column)) << column;
    // The turned letter's height now runs along the columns, and its stem must stop after 11 of
    // them.
    EXPECT_FALSE(testing::is_black(canvas, y0, 12));
    for (int row = y0; row <= y0 + 5; ++row) EXPECT_TRUE(testing::is_black(canvas, row, 1)) << row;
    EXPECT_FALSE(testing::is_black(canvas, y0 + 6, 1));
    EXPECT_TRUE(only_black_and_white(canvas));
}

// The sizes pair even and odd values in each direction to pin down the rounding, and the last case
// has a plot much wider than it is tall.
INSTANTIATE_TEST_SUITE_P(Sizes, Captions,
                         ::testing::Values(CaptionCase{256, 256, 134, 122}, CaptionCase{256, 257, 135, 122},
                                           CaptionCase{256, 258, 135, 122}, CaptionCase{257, 256, 134, 123},
                                           CaptionCase{300, 1000, 506, 144}),
                         [](const ::testing::TestParamInfo<CaptionCase>& test_info) {
                             return "rows" + std::to_string(test_info.param.frequency_points) + "_columns" +
                                    std::to_string(test_info.param.display_columns);
                         });


// Every glyph of the caption strip is a rectangle of 14 rows of '#' and '.',
// one for each code, and the letters the strip shares with the built-in
// captions are theirs pixel for pixel: the 'o' of "Location (bp)".
TEST(CaptionGlyphs, AreWellFormedAndShareTheBuiltInLetters) {
    std::vector<std::size_t> widths;
    for (const std::string_view row : caption_glyph_strip) {
        std::vector<std::size_t> row_widths;
        std::size_t width = 0;
        for (const char c : row) {
            ASSERT_TRUE(c == '#' || c == '.' || c == '|') << row;
            if (c == '|') {
                row_widths.push_back(width);
                width = 0;
            } else {
                ++width;
            }
        }
        // Bars stand between glyphs and not after the last one, so the final width has to be added
        // once the row ends.
        row_widths.push_back(width);
        if (widths.empty()) widths = row_widths;
        // The first row sets the reference. If a bar were shifted in a later row, the glyph there
        // would be cut at the wrong columns.
        EXPECT_EQ(row_widths, widths);
    }
    EXPECT_EQ(widths.size(), caption_glyph_codes.size());
    // The 'o' drawn from the strip equals bitmap columns 12 to 17 of rows 0 to 13.
    Image drawn = testing::white_canvas(20, 10);
    // The caption starts at column 0 with its top row at 13, which is why strip row r is looked up
    // at canvas row 13 - r below.
    draw_caption(drawn, "o", 0, 13);
    GlyphRowBits bits{};
    for (int r = 0; r < 14; ++r) {
        unpack_glyph_row(r, bits);
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(testing::is_black(drawn, 13 - r, x), bits[static_cast<std::size_t>(12 + x)] == 1) << r << ", " << x;
    }
    // Unlike the W of a position label, this width has no blank column after the last glyph.
    EXPECT_EQ(caption_width("o"), 6);
    // The first two letters are each followed by one blank column, the space adds 3 in all, and
    // the last letter ends the text: 23 columns.
    EXPECT_EQ(caption_width("oo o"), 6 + 1 + 6 + 1 + 3 + 6);
}

}  // namespace
}  // namespace dnaspec
