/*
 * Checks where a figure's labels, ticks, boxes and captions are placed and what they say. The
 * helper figure() fills a FigureContent, figure_layout() turns it into boxes, placed texts and
 * four axes, and the tests examine the result; others call the axis and caption functions directly
 * with chosen lengths. The central method is a round trip: a tick's label is parsed back into a
 * number, the offset that number should have is computed afresh, and the two are compared, so
 * wrong text and wrong placement both fail. Text extents come from label_width() and text_box(),
 * not from drawn glyphs. Tests share no changing state and may run in any order.
 */
#include "figure/figure_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace dnaspec {
namespace {

// An inch is 96 px or 72 pt, so this is about 9.33 px. Tests pass it to the axis functions as the
// font size, and the upright axes also use it as the least distance between ticks.
constexpr double label_px = 7 * 96.0 / 72.0;  // the labels' 7 pt

// Height follows from the width through default_figure_height(); a case that needs another height
// replaces it afterwards with with_height(). Quantity and colour map keep their defaults here,
// which the caption tests rely on.
FigureContent figure(long long first, long long last, int columns, int rows, FigureLength width,
                     FigureScale scale = LinearScale{0, 1}, std::string title = "") {
    FigureContent content;
    content.columns = columns;
    content.rows = rows;
    content.first_position = first;
    content.last_position = last;
    content.scale = scale;
    content.title = std::move(title);
    content.width = width;
    content.height = default_figure_height(width);
    return content;
}

// Where a coordinate stands on an axis of columns equal cells, first at the
// first cell's centre and last at the last's.
double cell_centre_offset(double position, long long first, long long last, int columns, double length) {
    // Needs last > first, since the span divides. With positions 1 to 40 in 4 columns over 40 px,
    // position 1 gives (0 + 0.5) * 40 / 4 = 5 and position 40 gives (3 + 0.5) * 10 = 35, half a
    // cell inside either edge. Positions slightly outside the range are extrapolated, not clamped.
    return ((position - static_cast<double>(first)) / static_cast<double>(last - first) * (columns - 1) + 0.5) *
           length / columns;
}

// Gives the factor that turns a label back into bases. A caption that is none of the three records
// a failure but still returns 1, so the calling test runs on and reports its other mismatches too.
double unit_bases(const std::string& caption) {
    if (caption == "Position (Mb)") return 1e6;
    if (caption == "Position (kb)") return 1e3;
    EXPECT_EQ(caption, "Position (bp)");
    return 1;
}

// Counts the characters after the point: "150.00" has 6 characters with the point at index 3,
// giving 6 - 3 - 1 = 2. A label in exponent form would have its exponent counted as well, so this
// suits the plain position and frequency labels.
std::size_t decimals(const std::string& label) {
    const std::size_t point = label.find('.');
    return point == std::string::npos ? 0 : label.size() - point - 1;
}

// Strips factors of ten and looks at what is left: 5000 leaves 5 and passes, 2500 leaves 25 and
// fails. The step must not be zero, because zero stays divisible by ten and the loop would not
// end.
bool is_round_step(long long step) {
    while (step % 10 == 0) step /= 10;
    return step == 1 || step == 2 || step == 5;
}

// Next smaller member of the series 1, 2, 5, 10, 20, 50 and so on, for a step already in it. 5000
// has power 1000 and mantissa 5, giving 2000; 2000 gives 1000; 1000 gives 500. A step of 1 gives
// 0, which is no step, so the caller must ask only for steps above 1.
long long round_step_below(long long step) {
    long long power = 1;
    while (step / power >= 10) power *= 10;
    const long long mantissa = step / power;
    return mantissa == 1 ? power / 2 : mantissa == 2 ? power : 2 * power;
}

// Pairs of neighbouring labels closer than their half-widths and one character.
int crowded_pairs(const FigureAxis& axis) {
    // Ticks must be in order of offset, as only neighbours are compared. An axis with one tick or
    // none counts as uncrowded, so a result of 0 alone does not show that an axis has labels.
    int crowded = 0;
    for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
        // Labels are centred on their ticks, so half the width reaches to either side. Ticks at 0
        // and 30 with labels 20 wide leave a gap of 20 - 10... that is, 30 - 10 - 10 = 10, which
        // has to hold at least one "0".
        const double left_end = axis.ticks[i - 1].offset + label_width(axis.ticks[i - 1].label, axis.font_size) / 2;
        const double right_start = axis.ticks[i].offset - label_width(axis.ticks[i].label, axis.font_size) / 2;
        if (right_start - left_end < label_width("0", axis.font_size)) ++crowded;
    }
    return crowded;
}

// Returns the first text that begins with start, as a reference into the layout, so the layout
// must outlive its use. The order of layout.texts decides between several matches.
const std::string& caption_starting(const FigureLayout& layout, const std::string& start) {
    for (const PlacedText& text : layout.texts)
        if (text.text.rfind(start, 0) == 0) return text.text;
    ADD_FAILURE() << "no caption " << start;
    // The failure above does not end the test, so a reference is still owed to the caller; a
    // static string stays valid after the return, where a local one would not.
    static const std::string none;
    return none;
}

struct RecordCase {
    const char* name;
    long long first;
    long long last;
    int columns;
};

// Combine pairs each of the ten records with each of the seven widths, 70 cases in all, so an
// added record costs seven more.
class PositionLabels : public ::testing::TestWithParam<std::tuple<RecordCase, int>> {};

// The figure's own position axis, for records of 1 kb to 250 Mb and regions
// deep in a chromosome, at every figure width from 80 to 300 mm.
TEST_P(PositionLabels, NeverOverlapAndStandAtTheirCoordinates) {
    const auto& [record, width_mm] = GetParam();
    const FigureLayout layout =
        figure_layout(figure(record.first, record.last, record.columns, 256, {double(width_mm), LengthUnit::mm}));
    const FigureAxis& axis = layout.position;
    // Has to be a fatal assertion: the step below is taken from positions[0] and positions[1],
    // which need two ticks to exist.
    ASSERT_GE(axis.ticks.size(), 2u) << "too few labels to read the axis by";
    EXPECT_EQ(crowded_pairs(axis), 0);
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        EXPECT_GE(axis.ticks[i].offset - axis.ticks[i - 1].offset,
                  std::max(label_width(axis.ticks[i].label, axis.font_size),
                           label_width(axis.ticks[i - 1].label, axis.font_size)))
            << axis.ticks[i - 1].label << " and " << axis.ticks[i].label;

    const double unit = unit_bases(caption_starting(layout, "Position ("));
    std::vector<long long> positions;
    for (const AxisTick& tick : axis.ticks) {
        EXPECT_EQ(decimals(tick.label), decimals(axis.ticks[0].label)) << tick.label;
        // Reads the label as a reader would: "15" under a kb caption becomes 15000 bases. Rounding
        // removes the floating-point error of the product, so that the step can be compared
        // exactly further down.
        const long long position = std::llround(std::stod(tick.label) * unit);
        positions.push_back(position);
        // The tolerance is a millionth of a pixel, so a label rounded to fewer decimals than its
        // position needs would fail here even if it looked right.
        EXPECT_NEAR(tick.offset,
                    cell_centre_offset(double(position), record.first, record.last, record.columns, layout.plot.width),
                    1e-6)
            << tick.label;
        EXPECT_GE(tick.offset, 0);
        EXPECT_LE(tick.offset, layout.plot.width);
        // One base before the start is allowed, so that a record counted from 1 can carry the
        // label 0 and a region from 150000001 can begin at 150.00 Mb.
        EXPECT_GE(position, record.first - 1) << "before the record";
        EXPECT_LE(position, record.last) << "past the record";
    }
    const long long step = positions[1] - positions[0];
    EXPECT_TRUE(is_round_step(step)) << step;
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_EQ(positions[i] - positions[i - 1], step);
    // Only the labels at the very ends may be dropped, where they would leave the figure.
    const double cell = layout.plot.width / record.columns;
    // The record's ends stand at the centres of the outer cells, so last - first bases cover the
    // width less one cell. For 1 to 48502 in 512 columns over 512 px, a step of 5000 is 5000 * 511
    // / 48501, about 52.7 px.
    const double step_px = double(step) * (layout.plot.width - cell) / double(record.last - record.first);
    // One step allows for where the first multiple happens to fall, the second for one dropped
    // label. Two labels missing at an end would go beyond this bound.
    EXPECT_LT(axis.ticks.front().offset, 2 * step_px);
    EXPECT_LT(layout.plot.width - axis.ticks.back().offset, 2 * step_px);
}

INSTANTIATE_TEST_SUITE_P(
    RecordsAndWidths, PositionLabels,
    ::testing::Combine(::testing::Values(RecordCase{"Whole1kb", 1, 1000, 256}, RecordCase{"Whole9999", 1, 9999, 300},
                                         RecordCase{"Lambda", 1, 48502, 512}, RecordCase{"Whole1Mb", 1, 1000000, 1000},
                                         RecordCase{"Coli", 1, 4641652, 1200},
                                         RecordCase{"Chromosome250Mb", 1, 250000000, 2000},
                                         RecordCase{"Region50kbAt150Mb", 150000001, 150050000, 1000},
                                         RecordCase{"Region500bpAt150Mb", 150000001, 150000500, 500},
                                         RecordCase{"Region2MbAt248Mb", 247000001, 249000000, 800},
                                         RecordCase{"Region30kbAt40kb", 40001, 70000, 256}),
                       ::testing::Values(80, 85, 100, 140, 200, 250, 300)),
    [](const ::testing::TestParamInfo<std::tuple<RecordCase, int>>& test_info) {
        // GoogleTest wants names that are unique and made of letters, digits and underscores, so
        // the record names hold no spaces or points. Lambda at 80 mm becomes Lambda_80mm.
        return std::string(std::get<0>(test_info.param).name) + "_" + std::to_string(std::get<1>(test_info.param)) +
               "mm";
    });

struct StepCase {
    const char* name;
    long long first;
    long long last;
    int columns;
    double length;
};

class PositionStep : public ::testing::TestWithParam<StepCase> {};

// Tests the step from both sides: its labels must keep apart, and those of the next smaller round
// step must not. The first check alone would accept a needlessly coarse step, the second alone one
// that is too fine.
TEST_P(PositionStep, IsTheSmallestRoundStepWhoseLabelsFit) {
    const StepCase& c = GetParam();
    const long long step = position_label_step(c.first, c.last, c.columns, c.length, label_px);
    ASSERT_TRUE(is_round_step(step)) << step;
    EXPECT_EQ(crowded_pairs(position_axis(c.first, c.last, c.columns, c.length, label_px, step)), 0);
    // A step of one base has nothing finer to compare with, and round_step_below(1) would hand
    // position_axis a step of 0.
    if (step > 1) {
        EXPECT_GT(crowded_pairs(position_axis(c.first, c.last, c.columns, c.length, label_px, round_step_below(step))),
                  0)
            << "a step of " << round_step_below(step) << " fits as well";
    }
}

// The cases reach from roomy to cramped axes. Short60bp has 15 px for each base, (900 - 15) / 59,
// while NarrowAxis puts a million bases on 30 px.
INSTANTIATE_TEST_SUITE_P(
    Axes, PositionStep,
    ::testing::Values(StepCase{"Lambda200px", 1, 48502, 512, 200}, StepCase{"Lambda1000px", 1, 48502, 512, 1000},
                      StepCase{"Short60bp", 1, 60, 60, 900}, StepCase{"Chromosome250Mb", 1, 250000000, 2000, 200},
                      StepCase{"DeepRegion", 150000001, 150050000, 1000, 300},
                      StepCase{"FewWideColumns", 1, 40, 4, 800}, StepCase{"NarrowAxis", 1, 1000000, 256, 30}),
    [](const ::testing::TestParamInfo<StepCase>& test_info) { return std::string(test_info.param.name); });

struct LabelCase {
    const char* name;
    long long first;
    long long last;
    long long step;
    std::vector<std::string> labels;
};

class PositionLabelText : public ::testing::TestWithParam<LabelCase> {};

// The step is given by the case and not taken from position_label_step(), so the expected texts do
// not change when the fitting of labels does.
TEST_P(PositionLabelText, CountsInTheUnitWithTheDecimalsTheStepNeeds) {
    const LabelCase& c = GetParam();
    std::vector<std::string> labels;
    for (const AxisTick& tick : position_axis(c.first, c.last, 1000, 800, label_px, c.step).ticks)
        labels.push_back(tick.label);
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PositionLabelText,
    ::testing::Values(
        LabelCase{"WholeKilobases", 1, 48502, 5000, {"0", "5", "10", "15", "20", "25", "30", "35", "40", "45"}},
        LabelCase{"HalfKilobases", 1, 2600, 500, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        LabelCase{"Bases", 1, 999, 200, {"200", "400", "600", "800"}},
        LabelCase{
            "MegabasesDeep", 150000001, 150050000, 10000, {"150.00", "150.01", "150.02", "150.03", "150.04", "150.05"}},
        LabelCase{"SingleBasesInMegabases",
                  150000001,
                  150000004,
                  1,
                  {"150.000001", "150.000002", "150.000003", "150.000004"}},
        LabelCase{"BeforeTheRecordStart", -299, 700, 250, {"-250", "0", "250", "500"}}),
    [](const ::testing::TestParamInfo<LabelCase>& test_info) { return std::string(test_info.param.name); });

TEST(PositionAxis, WideCellsShowNoCoordinateOutsideTheRecord) {
    // Eight columns of 6929 bases: the plot's edges lie 3.5 kb beyond either end.
    std::vector<std::string> labels;
    for (const AxisTick& tick : position_axis(1, 48502, 8, 800, label_px, 2000).ticks) labels.push_back(tick.label);
    ASSERT_FALSE(labels.empty());
    // The plot's area alone would admit more: -2000 would stand at about 21 px and 50000 at about
    // 772 px of the 800. The record's range is what keeps them out, with 0 allowed as the base
    // before the first.
    EXPECT_EQ(labels.front(), "0");
    EXPECT_EQ(labels.back(), "48");
}

// With first equal to last there is no distance to scale by, so the tick goes to the middle of the
// single cell, 300 / 2 = 150. Three decimals of a kilobase resolve single bases.
TEST(PositionAxis, OneColumnHasOneLabelAtItsCentre) {
    const FigureAxis axis =
        position_axis(1200, 1200, 1, 300, label_px, position_label_step(1200, 1200, 1, 300, label_px));
    ASSERT_EQ(axis.ticks.size(), 1u);
    EXPECT_EQ(axis.ticks[0].label, "1.200");
    EXPECT_DOUBLE_EQ(axis.ticks[0].offset, 150);
}

// Both sides of each change are tested: the unit switches exactly at 1000 and at 1000000.
TEST(PositionUnit, FollowsTheLargestCoordinate) {
    EXPECT_EQ(position_unit(999), "bp");
    EXPECT_EQ(position_unit(1000), "kb");
    EXPECT_EQ(position_unit(999999), "kb");
    EXPECT_EQ(position_unit(1000000), "Mb");
    EXPECT_EQ(position_unit(250000000), "Mb");
}

struct HeightCase {
    const char* name;
    int rows;
    double length;
};

class UprightAxes : public ::testing::TestWithParam<HeightCase> {};

TEST_P(UprightAxes, FrequencyTicksStandAtTheirRowsAndKeepApart) {
    const auto [name, rows, length] = GetParam();
    const FigureAxis axis = frequency_axis(rows, length, label_px);
    ASSERT_GE(axis.ticks.size(), 2u);
    // Compares three characters because the number of decimals varies with the step; both "0.0"
    // and "0.00" are accepted for the lowest tick.
    EXPECT_EQ(axis.ticks.front().label.substr(0, 3), "0.0");
    EXPECT_EQ(axis.ticks.back().label.substr(0, 3), "0.5");
    // Row r holds frequency 0.5 r / (rows - 1), its centre (r + 0.5) cells up.
    for (const AxisTick& tick : axis.ticks) {
        // The row may be fractional, as a tick need not meet a cell's centre. With 256 rows over
        // 180 px, 0.25 gives row 127.5 and the offset 128 * 180 / 256 = 90, the middle of the
        // axis.
        const double row = std::stod(tick.label) / 0.5 * (rows - 1);
        EXPECT_NEAR(tick.offset, (row + 0.5) * length / rows, 1e-9) << tick.label;
        EXPECT_EQ(decimals(tick.label), decimals(axis.ticks[0].label));
    }
    // These labels lie one above another, so their font size sets the least distance, not their
    // width as on the position axis.
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        EXPECT_GE(axis.ticks[i].offset - axis.ticks[i - 1].offset, label_px);
}

// A period is one over a frequency, so the ticks stand on the same scale as the frequency axis and
// are not evenly spaced. Going up, periods fall and end at 2, the period of frequency 0.5.
// Frequency 0 has no finite period and so no label.
TEST_P(UprightAxes, PeriodTicksStandAtTheirFrequenciesAndKeepApart) {
    const auto [name, rows, length] = GetParam();
    const FigureAxis axis = period_axis(rows, length, label_px);
    ASSERT_GE(axis.ticks.size(), 2u);
    EXPECT_EQ(axis.ticks.back().label, "2");
    for (const AxisTick& tick : axis.ticks) {
        // Period 4 is frequency 0.25, which on 256 rows is row 127.5, the same height as the 0.25
        // tick. The tight tolerance needs labels whose text is the exact period.
        const double row = 1.0 / std::stod(tick.label) / 0.5 * (rows - 1);
        EXPECT_NEAR(tick.offset, (row + 0.5) * length / rows, 1e-9) << tick.label;
    }
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        EXPECT_GE(axis.ticks[i].offset - axis.ticks[i - 1].offset, label_px)
            << axis.ticks[i - 1].label << " and " << axis.ticks[i].label;
}

INSTANTIATE_TEST_SUITE_P(Heights, UprightAxes,
                         ::testing::Values(HeightCase{"Default", 256, 180}, HeightCase{"Tall", 512, 900},
                                           HeightCase{"Short", 128, 40}, HeightCase{"FewRows", 5, 200},
                                           HeightCase{"Squat", 256, 25}),
                         [](const ::testing::TestParamInfo<HeightCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

TEST(PeriodAxis, ShowsTheCodonAndHelixPeriodsWhereThereIsRoom) {
    std::vector<std::string> labels;
    for (const AxisTick& tick : period_axis(256, 180, label_px).ticks) labels.push_back(tick.label);
    for (const char* period : {"2", "3", "4", "10"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), period), labels.end()) << period;
}

// Centres of the first and last row lie 255 * 40 / 256, about 39.8 px, apart. Steps of 0.1 would
// stand 8 px apart, less than the 9.33 px font size; steps of 0.25 have 19.9 px.
TEST(FrequencyAxis, ShortAxisFallsBackToCoarserSteps) {
    std::vector<std::string> labels;
    for (const AxisTick& tick : frequency_axis(256, 40, label_px).ticks) labels.push_back(tick.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0.00", "0.25", "0.50"}));
}

// The labels are the complete expected list in order from the bottom of the bar, so an extra tick
// fails a case just as a missing one does.
struct ColourCase {
    const char* name;
    FigureScale scale;
    std::vector<std::string> labels;
};

class ColourBarTicks : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourBarTicks, AreRoundValuesWhereTheBarPaintsThem) {
    const ColourCase& c = GetParam();
    constexpr double length = 180;
    const FigureAxis axis = colour_bar_axis(c.scale, length, label_px);
    std::vector<std::string> labels;
    for (const AxisTick& tick : axis.ticks) labels.push_back(tick.label);
    EXPECT_EQ(labels, c.labels);
    const auto* linear = std::get_if<LinearScale>(&c.scale);
    // The log scale runs from -range_db up to 0 at the maximum. std::get throws for any other
    // alternative, so a LevelScale case cannot be added here without a branch of its own.
    const double low = linear ? linear->min_value : -std::get<LogScale>(c.scale).range_db;
    const double high = linear ? linear->max_value : 0;
    // Allows a thousandth of the bar, 0.18 px. On the scale 0.3 to 2.6, the label 0.5 belongs at
    // 0.2 / 2.3 * 180, about 15.7 px.
    for (const AxisTick& tick : axis.ticks)
        EXPECT_NEAR(tick.offset, (std::stod(tick.label) - low) / (high - low) * length, 1e-3 * length) << tick.label;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ColourBarTicks,
    ::testing::Values(
        ColourCase{"LinearWhole", LinearScale{0, 99}, {"0", "20", "40", "60", "80"}},
        ColourCase{"LinearSmall", LinearScale{0.0012, 0.0087}, {"0.002", "0.004", "0.006", "0.008"}},
        ColourCase{"LinearHalves", LinearScale{0.3, 2.6}, {"0.5", "1.0", "1.5", "2.0", "2.5"}},
        ColourCase{"LinearTiny", LinearScale{1.2e-9, 3.9e-9}, {"2e-09", "3e-09"}},
        ColourCase{"LinearTinyFractions", LinearScale{1.05e-9, 1.95e-9}, {"1.2e-09", "1.4e-09", "1.6e-09", "1.8e-09"}},
        ColourCase{"LogForty", LogScale{40}, {"-40", "-30", "-20", "-10", "0"}},
        ColourCase{"LogThirty", LogScale{30}, {"-30", "-20", "-10", "0"}},
        ColourCase{"LogSixty", LogScale{60}, {"-60", "-40", "-20", "0"}}),
    [](const ::testing::TestParamInfo<ColourCase>& test_info) { return std::string(test_info.param.name); });

// Equal limits leave no range to divide by, so the placement formula of the parameterised test
// cannot serve and the single tick is pinned to offset 0. TEST shares only the suite's name with
// that fixture and has no GetParam().
TEST(ColourBarTicks, FlatPictureHasOneTickAtTheBottom) {
    const FigureAxis axis = colour_bar_axis(LinearScale{5, 5}, 180, label_px);
    ASSERT_EQ(axis.ticks.size(), 1u);
    EXPECT_EQ(axis.ticks[0].label, "5");
    EXPECT_EQ(axis.ticks[0].offset, 0);
}

struct FigureCase {
    const char* name;
    FigureContent content;
};

// Works on its own copy, so the content passed in keeps the height derived from its width.
FigureContent with_height(FigureContent content, FigureLength height) {
    content.height = height;
    return content;
}

class WholeFigure : public ::testing::TestWithParam<FigureCase> {};

// Comparisons are strict, so boxes that merely share an edge do not overlap: one from 0 to 10 and
// one from 10 to 20 are clear of each other.
bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string describe(const PlacedText& text) {
    const Box box = text_box(text);
    return "'" + text.text + "' at " + std::to_string(box.x) + "," + std::to_string(box.y) + " size " +
           std::to_string(box.width) + "x" + std::to_string(box.height);
}

TEST_P(WholeFigure, TextsStayInsideAndClearOfEachOtherAndOfThePlot) {
    const FigureContent& content = GetParam().content;
    const FigureLayout layout = figure_layout(content);
    // The requested size is a lower bound here: a figure may come out larger than asked, which
    // leaves room for cases such as SmallerThanItsText. The slack of 1e-9 absorbs rounding in the
    // unit conversion.
    EXPECT_GE(layout.width, length_px(content.width) - 1e-9);
    EXPECT_GE(layout.height, length_px(content.height) - 1e-9);
    EXPECT_GT(layout.plot.width, 0);
    EXPECT_GT(layout.plot.height, 0);
    const Box figure{0, 0, layout.width, layout.height};
    for (std::size_t i = 0; i < layout.texts.size(); ++i) {
        const Box box = text_box(layout.texts[i]);
        EXPECT_GE(box.x, figure.x) << describe(layout.texts[i]);
        EXPECT_GE(box.y, figure.y) << describe(layout.texts[i]);
        EXPECT_LE(box.x + box.width, figure.width) << describe(layout.texts[i]);
        EXPECT_LE(box.y + box.height, figure.height) << describe(layout.texts[i]);
        EXPECT_FALSE(overlap(box, layout.plot)) << describe(layout.texts[i]);
        EXPECT_FALSE(overlap(box, layout.colour_bar)) << describe(layout.texts[i]);
        // Starting after i compares each pair once and keeps a text from being tested against
        // itself.
        for (std::size_t j = i + 1; j < layout.texts.size(); ++j)
            EXPECT_FALSE(overlap(box, text_box(layout.texts[j])))
                << describe(layout.texts[i]) << " and " << describe(layout.texts[j]);
    }
    EXPECT_FALSE(overlap(layout.plot, layout.colour_bar));
    // Each tick of the four axes has one mark, so a label dropped from an axis must take its mark
    // with it.
    EXPECT_EQ(layout.tick_marks.size(), layout.position.ticks.size() + layout.frequency.ticks.size() +
                                            layout.period.ticks.size() + layout.colour.ticks.size());
}

const FigureLength column{88, LengthUnit::mm};

// Besides ordinary figures these strain one thing each: a title of 300 wide letters, values that
// need exponents, a scale without range, and sizes too small for the text.
INSTANTIATE_TEST_SUITE_P(
    Figures, WholeFigure,
    ::testing::Values(
        FigureCase{"DefaultWithTitle", figure(1, 48502, 512, 256, column, LinearScale{0, 99}, "lambda ft window 128")},
        FigureCase{"Untitled", figure(1, 48502, 512, 256, column)},
        FigureCase{"LogScale", figure(1, 48502, 512, 256, column, LogScale{40}, "lambda")},
        FigureCase{"DeepRegionWide",
                   figure(150000001, 150050000, 1000, 256, {300, LengthUnit::mm}, LogScale{40}, "chr1")},
        FigureCase{"Pixels", figure(1, 250000000, 2000, 512, {1200, LengthUnit::px}, LinearScale{0, 1234.5}, "chr2")},
        FigureCase{"TitleLongerThanTheFigure",
                   figure(1, 48502, 512, 256, column, LinearScale{0, 1}, std::string(300, 'W'))},
        FigureCase{"TinyValues", figure(1, 48502, 512, 256, column, LinearScale{1.2e-9, 3.9e-9}, "t")},
        FigureCase{"Flat", figure(1, 48502, 512, 256, column, LinearScale{0, 0}, "flat")},
        FigureCase{"Low", with_height(figure(1, 48502, 512, 256, column, LogScale{40}, "low"), {40, LengthUnit::mm})},
        FigureCase{
            "SmallerThanItsText",
            with_height(figure(1, 48502, 512, 256, {10, LengthUnit::mm}, LogScale{40}, "tiny"), {5, LengthUnit::mm})}),
    [](const ::testing::TestParamInfo<FigureCase>& test_info) { return std::string(test_info.param.name); });

// Relies on the title being the first of the texts. It is centred on the whole figure, not on the
// plot. Without a title exactly one text goes, and the plot moves up, y growing downwards.
TEST(WholeFigure, TitleIsCentredOnTopAndLeftOutWhenEmpty) {
    const FigureLayout titled = figure_layout(figure(1, 48502, 512, 256, column, LinearScale{0, 1}, "lambda"));
    const PlacedText& title = titled.texts.front();
    EXPECT_EQ(title.text, "lambda");
    EXPECT_EQ(title.anchor, TextAnchor::middle);
    EXPECT_DOUBLE_EQ(title.x, titled.width / 2);
    EXPECT_LT(text_box(title).y + text_box(title).height, titled.plot.y);
    const FigureLayout untitled = figure_layout(figure(1, 48502, 512, 256, column));
    EXPECT_EQ(untitled.texts.size(), titled.texts.size() - 1);
    EXPECT_LT(untitled.plot.y, titled.plot.y);
}

// figure() sets no quantity, so the colour bar's caption falls back to general wording, "Combined
// value" or "dB"; a content with a quantity begins with that instead, as the narrow figures show.
TEST(WholeFigure, CaptionsNameTheAxesAndTheScale) {
    const FigureLayout linear = figure_layout(figure(1, 48502, 512, 256, column));
    EXPECT_EQ(caption_starting(linear, "Position"), "Position (kb)");
    EXPECT_EQ(caption_starting(linear, "Frequency"), "Frequency (cycles/base)");
    EXPECT_EQ(caption_starting(linear, "Period"), "Period (bp)");
    EXPECT_EQ(caption_starting(linear, "Combined"), "Combined value: linear, hue, 0 to 1");
    const FigureLayout log = figure_layout(figure(150000001, 150050000, 512, 256, column, LogScale{40}));
    EXPECT_EQ(caption_starting(log, "Position"), "Position (Mb)");
    EXPECT_EQ(caption_starting(log, "dB"), "dB relative to maximum: log, hue, -40 to 0");
    FigureContent fixed = figure(1, 48502, 512, 256, column, LevelScale{-20, -5.5});
    fixed.colours = ColourMap::magma;
    // The temporary layout lives until the comparison is done, so the reference into it is still
    // valid there. It could not be kept in a variable for later use.
    EXPECT_EQ(caption_starting(figure_layout(fixed), "dB"), "dB: log, magma, -20 to -5.5");
}

// The colour bar names what the combined value is and in which unit, for
// each scale: the quantity alone on the linear scale, dB below the largest
// value, or dB between fixed limits.
TEST(ColourBarCaption, NamesTheQuantityAndItsUnit) {
    // The escapes are a capital sigma and a superscript two. Strings are compared exactly, so the
    // caption must carry the quantity through unchanged.
    const std::string fourier = "\u03a3|X|\u00b2";
    const std::string model = "\u03a3P\u00b2";
    EXPECT_EQ(colour_bar_caption(LinearScale{0.5, 750}, ColourMap::hue, fourier), fourier + ", hue, 0.5 to 750");
    EXPECT_EQ(colour_bar_caption(LogScale{19}, ColourMap::viridis, fourier), fourier + ", dB below max, viridis, -19 to 0");
    EXPECT_EQ(colour_bar_caption(LevelScale{-20, -5}, ColourMap::grey, model), model + ", dB, grey, -20 to -5");
    EXPECT_EQ(colour_bar_caption(LogScale{30}, ColourMap::magma, model), model + ", dB below max, magma, -30 to 0");
}

// Unlike the log scale, fixed limits need not end at 0. The span of 15 dB fills 180 px, 12 px to
// the decibel, so both limits are labelled exactly at the ends.
TEST(ColourBarAxis, FixedLimitsInDecibelsAreLabelledBetweenThem) {
    const FigureAxis axis = colour_bar_axis(LevelScale{-20, -5}, 180, 8);
    ASSERT_FALSE(axis.ticks.empty());
    EXPECT_EQ(axis.ticks.front().label, "-20");
    EXPECT_EQ(axis.ticks.back().label, "-5");
    EXPECT_DOUBLE_EQ(axis.ticks.front().offset, 0);
    EXPECT_DOUBLE_EQ(axis.ticks.back().offset, 180);
}

TEST(WholeFigure, ColourBarStandsRightOfThePlotAtItsHeight) {
    const FigureLayout layout = figure_layout(figure(1, 48502, 512, 256, column));
    EXPECT_GT(layout.colour_bar.x, layout.plot.x + layout.plot.width);
    // Equality is exact here, so the bar needs the plot's very values; a height computed by
    // another route could differ in the last bit.
    EXPECT_EQ(layout.colour_bar.y, layout.plot.y);
    EXPECT_EQ(layout.colour_bar.height, layout.plot.height);
    EXPECT_LE(layout.colour_bar.x + layout.colour_bar.width, layout.width);
}


// A figure as narrow as the options accept keeps its text legible and in
// the figure: its text scaled with its width but not below 0.6 of its size,
// at least three position labels, and a colour-bar caption at most a fifth
// smaller than the others, naming the quantity and its unit.
TEST(NarrowFigure, KeepsThreePositionLabelsAndALegibleColourBar) {
    for (const double mm : {40.0, 45.0, 60.0}) {
        SCOPED_TRACE(std::to_string(mm) + " mm");
        FigureContent content = figure(10001, 20000, 1000, 256, FigureLength{mm, LengthUnit::mm}, LogScale{17});
        content.quantity = "\u03a3|X|\u00b2";
        const FigureLayout layout = figure_layout(content);
        EXPECT_GE(layout.position.ticks.size(), 3u);
        // The floor is 0.6 * 9.33 = 5.6 px, and the next check demands that some shrinking took
        // place even at 60 mm.
        EXPECT_GE(layout.position.font_size, 0.6 * label_px - 1e-9);
        EXPECT_LT(layout.position.font_size, label_px);
        double largest = 0;
        for (const PlacedText& text : layout.texts) largest = std::max(largest, text.font_size);
        const std::string& caption = caption_starting(layout, "\u03a3|X|\u00b2");
        for (const PlacedText& text : layout.texts) {
            const Box box = text_box(text);
            EXPECT_GE(box.x, 0) << text.text;
            EXPECT_LE(box.x + box.width, layout.width + 1e-9) << text.text;
            EXPECT_GE(box.y, 0) << text.text;
            EXPECT_LE(box.y + box.height, layout.height + 1e-9) << text.text;
            if (text.text == caption) {
                // The caption's full size is 8 pt, or 10.67 px; scaled by 0.6 that is 6.4 px, and
                // a fifth less leaves a floor of 5.12 px.
                EXPECT_GE(text.font_size, 0.8 * 0.6 * 8 * 96.0 / 72.0 - 1e-9) << caption;
            }
        }
        EXPECT_EQ(caption.rfind("\u03a3|X|\u00b2, dB below max", 0), 0u) << caption;
        // An upper bound, the reverse of the check in the whole-figure cases: at these widths the
        // text has to shrink, and the figure may not grow to fit it.
        EXPECT_LE(layout.width, length_px(FigureLength{mm, LengthUnit::mm}) + 1e-9);
    }
}

}  // namespace
}  // namespace dnaspec
