/*
 * Feeds small sets of two-row windows through a TilePyramid and checks the tiles it hands to its
 * callback, after first checking pyramid_level_columns, the column count of each level. Most
 * pyramid tests go through built, which adds the windows in order, calls finish and returns the
 * collected tiles keyed by level and index. expect_columns then compares a tile's columns with
 * values worked out by hand, where NaN marks a column without data. The last test drives a pyramid
 * directly to pin down which calls throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "viewer/tile_pyramid.hpp"

namespace dnaspec {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(PyramidLevelColumns, HalvedUpToOneTile) {
    EXPECT_EQ(pyramid_level_columns(1, 256), (std::vector<long long>{1}));
    EXPECT_EQ(pyramid_level_columns(256, 256), (std::vector<long long>{256}));
    // Halving rounds up, so an odd last column keeps a column of its own: 257 gives 129, not 128.
    // The list ends at the first level that fits one tile.
    EXPECT_EQ(pyramid_level_columns(257, 256), (std::vector<long long>{257, 129}));
    EXPECT_EQ(pyramid_level_columns(1000, 256), (std::vector<long long>{1000, 500, 250}));
    // A 250 Mbp record's windows 120 apart.
    EXPECT_EQ(pyramid_level_columns(2083334, 256).size(), 14U);
}

// Every tile handed out, by level and index: its first column and its values, column by column.
struct Tiles {
    std::map<std::pair<int, long long>, std::pair<long long, std::vector<std::vector<float>>>> tiles;
    void operator()(const PyramidTile& tile) {
        std::vector<std::vector<float>> columns(static_cast<std::size_t>(tile.values.columns));
        for (int c = 0; c < tile.values.columns; ++c)
            for (int f = 0; f < tile.values.rows; ++f) columns[static_cast<std::size_t>(c)].push_back(tile.values.at(f, c));
        // emplace leaves an existing entry alone and returns false in second, so a repeated level
        // and index fails the test instead of overwriting the first tile.
        EXPECT_TRUE(tiles.emplace(std::pair{tile.level, tile.index}, std::pair{tile.first_column, columns}).second)
            << "tile handed out twice";
    }
};

// Windows of two rows: (i + 1, 10 (i + 1)) but window 2, which has no value.
std::vector<std::vector<float>> five_windows() {
    return {{1, 10}, {2, 20}, {nan, nan}, {4, 40}, {5, 50}};
}

Tiles built(LevelReduction reduction, const std::vector<std::vector<float>>& windows, int tile_columns) {
    Tiles tiles;
    // The callback writes into tiles by reference, so tiles is declared first and outlives the
    // pyramid.
    TilePyramid pyramid(2, static_cast<long long>(windows.size()), tile_columns, reduction,
                        [&](const PyramidTile& tile) { tiles(tile); });
    for (const std::vector<float>& window : windows) pyramid.add(window);
    pyramid.finish();
    return tiles;
}

void expect_columns(const std::vector<std::vector<float>>& actual, const std::vector<std::vector<float>>& expected) {
    // Ends this helper on a size mismatch, before the loops could index past the shorter vector;
    // the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < actual.size(); ++c)
        for (std::size_t f = 0; f < 2; ++f) {
            // NaN compares unequal even to itself, so an expected gap needs isnan rather than
            // EXPECT_EQ.
            if (std::isnan(expected[c][f]))
                EXPECT_TRUE(std::isnan(actual[c][f])) << "column " << c;
            else
                EXPECT_EQ(actual[c][f], expected[c][f]) << "column " << c << " row " << f;
        }
}

TEST(TilePyramid, MeansOfTheWindowsEachColumnStandsFor) {
    const Tiles tiles = built(LevelReduction::mean, five_windows(), 2);
    // Levels of 5, 3 and 2 columns, tiles of 2 columns: 3 + 2 + 1 tiles.
    ASSERT_EQ(tiles.tiles.size(), 6U);
    expect_columns(tiles.tiles.at({0, 0}).second, {{1, 10}, {2, 20}});
    expect_columns(tiles.tiles.at({0, 1}).second, {{nan, nan}, {4, 40}});
    // Two full tiles of 2 columns come before tile 2, so it starts at column 4. It holds just the
    // one column left over, without padding.
    EXPECT_EQ(tiles.tiles.at({0, 2}).first, 4);
    expect_columns(tiles.tiles.at({0, 2}).second, {{5, 50}});
    // Windows 2 and 3: only 3 has a value.
    expect_columns(tiles.tiles.at({1, 0}).second, {{1.5f, 15}, {4, 40}});
    expect_columns(tiles.tiles.at({1, 1}).second, {{5, 50}});
    // Windows 0 .. 3, weighted by window: (1 + 2 + 4) / 3, not the mean of 1.5 and 4.
    expect_columns(tiles.tiles.at({2, 0}).second,
                   {{static_cast<float>(7.0 / 3.0), static_cast<float>(70.0 / 3.0)}, {5, 50}});
}

TEST(TilePyramid, MaximaAndColumnsOfNoData) {
    const Tiles tiles = built(LevelReduction::max, {{1, 30}, {3, 10}, {nan, nan}, {nan, nan}, {2, 20}}, 256);
    ASSERT_EQ(tiles.tiles.size(), 1U);  // 5 columns fit one tile
    expect_columns(tiles.tiles.at({0, 0}).second, {{1, 30}, {3, 10}, {nan, nan}, {nan, nan}, {2, 20}});
    const Tiles coarse = built(LevelReduction::max, {{1, 30}, {3, 10}, {nan, nan}, {nan, nan}, {2, 20}}, 2);
    // The maximum is taken for each row separately: 3 comes from window 1 and 30 from window 0.
    // Windows 2 and 3 both lack values, so their column stays NaN.
    expect_columns(coarse.tiles.at({1, 0}).second, {{3, 30}, {nan, nan}});
    expect_columns(coarse.tiles.at({2, 0}).second, {{3, 30}, {2, 20}});
}

TEST(TilePyramid, SumsInPositionOrderInDouble) {
    // float(1e8 + 1 + 1 + ... ) differs with the order and precision of the sum.
    std::vector<std::vector<float>> windows = {{1e8f, 1}, {1, 1}, {1, 1}, {1, 1}};
    const Tiles tiles = built(LevelReduction::mean, windows, 2);
    const double sum = ((1e8 + 1.0) + 1.0) + 1.0;
    expect_columns(tiles.tiles.at({1, 0}).second, {{static_cast<float>((1e8 + 1.0) / 2), 1}, {1, 1}});
    EXPECT_EQ(tiles.tiles.size(), 3U);  // levels of 4 and 2 columns
    // With tiles of one column the levels run 4, 2, 1, so level 2 has a single column averaging
    // all four windows.
    const Tiles one = built(LevelReduction::mean, windows, 1);
    expect_columns(one.tiles.at({2, 0}).second, {{static_cast<float>(sum / 4), 1}});
}

TEST(TilePyramid, RefusesWindowsOfTheWrongSizeOrTooMany) {
    TilePyramid pyramid(2, 1, 256, LevelReduction::mean, [](const PyramidTile&) {});
    const std::vector<float> short_window = {1};
    EXPECT_THROW(pyramid.add(short_window), std::logic_error);
    // The refused short window was not counted, so the one declared window is still due and finish
    // throws.
    EXPECT_THROW(pyramid.finish(), std::logic_error);
    const std::vector<float> window = {1, 2};
    // The earlier refusals leave the pyramid usable: a window of the right size is still accepted.
    pyramid.add(window);
    EXPECT_THROW(pyramid.add(window), std::logic_error);
    pyramid.finish();
}

}  // namespace
}  // namespace dnaspec
