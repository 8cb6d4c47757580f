/*
 * Checks how matrix values become colours: the colour tables, the step from a fraction to a table
 * entry, and the linear and log scales that produce the fraction. Most tests fill a matrix from a
 * seed, build a scale and compare the result with arithmetic written out in the test. An automatic
 * range is first turned into a fixed number of decibels by settled_scale, and painted_limits then
 * gives the ends of the scale. shared_limits must give several matrices the same ends as if their
 * values were one matrix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "picture/colour_map.hpp"
#include "picture/colour_scale.hpp"

namespace dnaspec {
namespace {

// One entry of a map's table with the colour it must hold.
struct KnownEntry {
    ColourMap map;
    int entry;
    Rgb expected;
};

// The maps' published colours at these steps (the hex values the maps are
// known by: viridis #440154, #3b528b, #21918c, #fde725; magma #000004,
// #51127c, #b73779, #fcfdbf).
TEST(ColourTable, HoldsThePublishedColours) {
    const std::vector<KnownEntry> cases = {
        {ColourMap::viridis, 0, {68, 1, 84}},     {ColourMap::viridis, 1, {68, 2, 86}},
        {ColourMap::viridis, 64, {59, 82, 139}},  {ColourMap::viridis, 128, {33, 145, 140}},
        {ColourMap::viridis, 200, {112, 207, 87}}, {ColourMap::viridis, 255, {253, 231, 37}},
        {ColourMap::magma, 0, {0, 0, 4}},         {ColourMap::magma, 1, {1, 0, 5}},
        {ColourMap::magma, 64, {81, 18, 124}},    {ColourMap::magma, 128, {183, 55, 121}},
        {ColourMap::magma, 200, {253, 152, 105}}, {ColourMap::magma, 255, {252, 253, 191}},
        {ColourMap::grey, 0, {0, 0, 0}},          {ColourMap::grey, 77, {77, 77, 77}},
        {ColourMap::grey, 255, {255, 255, 255}},
    };
    for (const KnownEntry& c : cases) {
        const Rgb got = colour_table(c.map)[static_cast<std::size_t>(c.entry)];
        // Converted to int so that a byte-sized channel prints as a number and not as a character.
        EXPECT_EQ(got, c.expected) << colour_map_name(c.map) << " entry " << c.entry << ": " << int{got.red} << ","
                                   << int{got.green} << "," << int{got.blue};
    }
}

TEST(ColourTable, ViridisAndMagmaRiseInLightness) {
    // Both maps are ordered from dark to light: a sum of the channels
    // weighted as luminance grows from entry to entry (within rounding).
    for (const ColourMap map : {ColourMap::viridis, ColourMap::magma}) {
        const ColourTable& table = colour_table(map);
        const auto luma = [](Rgb c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; };
        // Compares entries eight apart, because neighbours can differ by less than the rounding of
        // their channels.
        for (std::size_t i = 8; i < 256; i += 8) EXPECT_GT(luma(table[i]), luma(table[i - 8])) << i;
    }
}

// The entry is t x 256 cut to a whole number and held within 0 to 255, so 1/256 is the first
// fraction of entry 1 and both 0.999 and 1.0 give 255. NaN takes the last entry; it needs a rule
// of its own, since converting NaN to int is undefined in C++.
TEST(TableEntry, IndexesAsPlottingLibrariesDo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, int>> cases = {
        {0.0, 0},   {-0.5, 0},   {std::nextafter(1.0 / 256, 0.0), 0}, {1.0 / 256, 1}, {0.5, 128},
        {0.999, 255}, {1.0, 255}, {7.0, 255}, {-std::numeric_limits<double>::infinity(), 0}, {nan, 255},
    };
    for (const auto& [t, entry] : cases) EXPECT_EQ(table_entry(t), entry) << t;
}

// Names must match exactly, including case. An unknown name gives an empty result and no fallback
// map.
TEST(ColourMapName, ReadsBackEveryName) {
    for (const ColourMap map : {ColourMap::hue, ColourMap::viridis, ColourMap::magma, ColourMap::grey})
        EXPECT_EQ(colour_map_named(colour_map_name(map)), map);
    EXPECT_FALSE(colour_map_named("jet"));
    EXPECT_FALSE(colour_map_named("Viridis"));
}

// Fills a matrix with values that are never negative and keeps min_value and max_value in step
// with them. Standard libraries may draw different values from the same seed, so tests should work
// out what they expect from the matrix and not from fixed numbers.
CombinedMatrix seeded_matrix(int rows, int columns, unsigned seed) {
    std::mt19937 random(seed);
    std::exponential_distribution<float> value(2.0f);
    CombinedMatrix m;
    m.rows = rows;
    m.columns = columns;
    for (int i = 0; i < rows * columns; ++i) {
        const float v = value(random);
        m.values.push_back(v);
        m.min_value = std::min(m.min_value, v);
        m.max_value = std::max(m.max_value, v);
    }
    return m;
}

// A default scale must colour exactly as value_colour does over the matrix's own extremes. The
// step spreads 240 over the span of the values and is computed in double, so the comparison can be
// exact.
TEST(ValueColours, HueKeepsTheLinearArithmetic) {
    const CombinedMatrix m = seeded_matrix(16, 16, 3);
    const ValueColours colours(m, ColourScale{});
    const double step = 240.0 / (static_cast<double>(m.max_value) - static_cast<double>(m.min_value));
    for (const float v : m.values) EXPECT_EQ(colours(v), value_colour(v, m.min_value, step)) << v;
}

// Setting the limits to the matrix's own extremes must change no colour at all, whichever map is
// used.
TEST(ValueColours, LimitsAtTheExtremesPaintThePictureOfTheExtremes) {
    const CombinedMatrix m = seeded_matrix(32, 32, 5);
    for (const ColourMap map : {ColourMap::hue, ColourMap::viridis, ColourMap::magma, ColourMap::grey}) {
        ColourScale free_scale;
        free_scale.colours = map;
        ColourScale fixed = free_scale;
        fixed.limits = ColourLimits{m.min_value, m.max_value};
        const ValueColours a(m, free_scale);
        const ValueColours b(m, fixed);
        for (const float v : m.values) ASSERT_EQ(a(v), b(v)) << colour_map_name(map) << " " << v;
    }
}

// With limits set, the values of the matrix play no part. On the log scale 0.1 is -10 dB and 10 is
// 10 dB, so both kinds cover the same values; 0 has no finite level and must still get the lowest
// colour.
TEST(ValueColours, PaintsValuesOutsideTheLimitsAtTheEnds) {
    const CombinedMatrix m = seeded_matrix(4, 4, 7);
    for (const ScaleKind kind : {ScaleKind::linear, ScaleKind::log}) {
        ColourScale scale;
        scale.kind = kind;
        scale.colours = ColourMap::viridis;
        // 0.1 .. 10 as values, -10 .. 10 dB as levels.
        scale.limits = kind == ScaleKind::linear ? ColourLimits{0.1, 10.0} : ColourLimits{-10.0, 10.0};
        const ValueColours colours(m, scale);
        const Colour low = map_colour(ColourMap::viridis, 0.0);
        const Colour high = map_colour(ColourMap::viridis, 1.0);
        EXPECT_EQ(colours(0.0f), low);
        EXPECT_EQ(colours(0.01f), low);
        EXPECT_EQ(colours(100.0f), high);
        EXPECT_EQ(colours(10.0f), high);
        EXPECT_NE(colours(1.0f), low);
        EXPECT_NE(colours(1.0f), high);
    }
    // Halfway between the ends in dB: 1 lies at 0 dB of -10 .. 10.
    ColourScale scale;
    scale.kind = ScaleKind::log;
    scale.colours = ColourMap::grey;
    scale.limits = ColourLimits{-10.0, 10.0};
    // 0 dB is halfway, and 0.5 x 256 gives entry 128, which is the grey 128 in each channel.
    EXPECT_EQ(ValueColours(m, scale)(1.0f), (Colour{128, 128, 128}));
}

// Without limits the log scale hangs from the largest value. A tenth of it is 10 dB down, half of
// the 20 dB range, while a thousandth is 30 dB down and so is held at the low end.
TEST(ValueColours, TablesFollowTheLogScaleFromTheLargestValue) {
    const CombinedMatrix m = seeded_matrix(8, 8, 11);
    ColourScale scale;
    scale.kind = ScaleKind::log;
    scale.range_db = 20;
    scale.colours = ColourMap::magma;
    const ValueColours colours(m, scale);
    EXPECT_EQ(colours(m.max_value), map_colour(ColourMap::magma, 1.0));
    EXPECT_EQ(colours(m.max_value / 10), map_colour(ColourMap::magma, 0.5));  // -10 dB of 20
    EXPECT_EQ(colours(m.max_value / 1000), map_colour(ColourMap::magma, 0.0));
    EXPECT_EQ(colours(0.0f), map_colour(ColourMap::magma, 0.0));
}

// NumPy's default percentile, written out plainly from a fully sorted copy.
double sorted_percentile(std::span<const float> of, double p) {
    std::vector<float> values(of.begin(), of.end());
    std::sort(values.begin(), values.end());
    const double rank = p / 100 * static_cast<double>(values.size() - 1);
    const auto i = static_cast<std::size_t>(rank);
    // At p = 100 the rank is the last index, and there is no next value to interpolate towards.
    if (i + 1 >= values.size()) return values.back();
    return values[i] + (rank - static_cast<double>(i)) * (static_cast<double>(values[i + 1]) - values[i]);
}

// For p = 1 of five values the rank is 0.01 x 4 = 0.04, which gives 1 + 0.04 x (2 - 1) = 1.04. NaN
// values are left out before ranking, and if nothing else remains the result is NaN.
TEST(Percentile, InterpolatesBetweenRanks) {
    EXPECT_DOUBLE_EQ(percentile(std::vector<float>{5, 1, 4, 2, 3}, 1), 1.04);
    EXPECT_DOUBLE_EQ(percentile(std::vector<float>{5, 1, 4, 2, 3}, 50), 3);
    EXPECT_DOUBLE_EQ(percentile(std::vector<float>{5, 1, 4, 2, 3}, 100), 5);
    EXPECT_DOUBLE_EQ(percentile(std::vector<float>{7}, 1), 7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DOUBLE_EQ(percentile(std::vector<float>{nan, 2, nan, 1}, 50), 1.5);
    EXPECT_TRUE(std::isnan(percentile(std::vector<float>{nan}, 1)));
}

TEST(AutoRange, SpansFromTheLargestValueToTheFirstPercentile) {
    for (const unsigned seed : {1U, 2U, 3U}) {
        CombinedMatrix m = seeded_matrix(64, 50, seed);
        // Values across six decades, as a log picture's are.
        for (float& v : m.values) v = std::pow(10.0f, -6.0f * v / m.max_value);
        // Updated only after the loop, which still divides by the old maximum.
        m.max_value = *std::max_element(m.values.begin(), m.values.end());
        const double first = sorted_percentile(m.values, 1);
        const double expected = std::max(10.0, std::ceil(10 * std::log10(m.max_value / first)));
        // Makes sure the lower bound of 10 dB does not decide the result, or the percentile would
        // go untested.
        EXPECT_GT(expected, 10.0);
        EXPECT_EQ(auto_range_db(m.values, m.max_value), expected) << seed;
        ColourScale scale;
        scale.kind = ScaleKind::log;
        scale.auto_range = true;
        EXPECT_EQ(settled_scale(m, scale).range_db, expected);
        EXPECT_EQ(painted_limits(m, settled_scale(m, scale)).high, 10 * std::log10(static_cast<double>(m.max_value)));
    }
}

// The ratio 100 / 1.99 is 17.01 dB and rounds up to 18. Counting the zeros would make the
// percentile 0 and the ratio infinite. Equal values span 0 dB and zeros alone offer nothing to
// measure, so both fall back to the least range.
TEST(AutoRange, LeavesOutZerosAndNoDataAndIsAtLeastTenDecibels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The positive values are 1 .. 100: the 1st percentile is 1.99.
    std::vector<float> values;
    for (int i = 1; i <= 100; ++i) values.push_back(static_cast<float>(i));
    values.insert(values.end(), 50, 0.0f);
    values.insert(values.end(), 50, nan);
    EXPECT_EQ(auto_range_db(values, 100), std::ceil(10 * std::log10(100 / 1.99)));
    EXPECT_EQ(auto_range_db(std::vector<float>(10, 3.0f), 3), least_auto_range_db);
    EXPECT_EQ(auto_range_db(std::vector<float>(10, 0.0f), 0), least_auto_range_db);
}

TEST(PaintedLimits, NameTheEndsOfEachScale) {
    const CombinedMatrix m = seeded_matrix(4, 4, 13);
    const ColourLimits linear = painted_limits(m, ColourScale{});
    EXPECT_EQ(linear.low, m.min_value);
    EXPECT_EQ(linear.high, m.max_value);
    ColourScale log;
    log.kind = ScaleKind::log;
    log.range_db = 30;
    const ColourLimits db = painted_limits(m, log);
    EXPECT_DOUBLE_EQ(db.high - db.low, 30);
    // Set limits replace the range: the span is now 15 dB although range_db still says 30.
    log.limits = ColourLimits{-20, -5};
    EXPECT_EQ(painted_limits(m, log).low, -20);
    EXPECT_EQ(painted_limits(m, log).high, -5);
}

// The second matrix is scaled by 100, so neither one has both shared ends and a result taken from
// a single matrix would fail. The extremes are scaled along with the values to keep them in step.
TEST(SharedLimits, AreThoseOfAllValuesTogether) {
    const CombinedMatrix a = seeded_matrix(20, 30, 17);
    CombinedMatrix b = seeded_matrix(20, 30, 19);
    for (float& v : b.values) v *= 100;
    b.min_value *= 100;
    b.max_value *= 100;
    CombinedMatrix both = a;
    both.values.insert(both.values.end(), b.values.begin(), b.values.end());
    both.min_value = std::min(a.min_value, b.min_value);
    both.max_value = std::max(a.max_value, b.max_value);
    for (const ScaleKind kind : {ScaleKind::linear, ScaleKind::log}) {
        ColourScale scale;
        scale.kind = kind;
        scale.auto_range = true;
        const ColourLimits shared = shared_limits({&a, &b}, scale);
        const ColourLimits expected = painted_limits(both, settled_scale(both, scale));
        EXPECT_EQ(shared.low, expected.low);
        EXPECT_EQ(shared.high, expected.high);
    }
    ColourScale log;
    log.kind = ScaleKind::log;
    log.range_db = 25;
    // With no positive value there is no level to start from, so the top is taken as 0 dB and the
    // bottom lies range_db below it, at -25.
    CombinedMatrix zeros;
    zeros.rows = zeros.columns = 1;
    zeros.values = {0.0f};
    zeros.min_value = zeros.max_value = 0.0f;
    const ColourLimits nothing = shared_limits({&zeros}, log);
    EXPECT_EQ(nothing.low, -25);
    EXPECT_EQ(nothing.high, 0);
}

}  // namespace
}  // namespace dnaspec
