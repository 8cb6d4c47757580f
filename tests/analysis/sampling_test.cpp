#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/sampling.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct SourceCase {
    int source_count, plot_count;
    std::vector<std::pair<int, int>> expected;  // plot line, source
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.source_count << " sources on " << c.plot_count << " lines, (line, source) "
        << ::testing::PrintToString(c.expected);
}

class PlotSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PlotSources, TruncatesTheSinglePrecisionRatio) {
    const SourceCase& c = GetParam();
    const std::vector<int> sources = plot_sources(c.source_count, c.plot_count);
    // This check is fatal because the loop below indexes by line and would read past the end of a
    // shorter vector.
    ASSERT_EQ(sources.size(), static_cast<std::size_t>(c.plot_count));
    for (const auto& [line, source] : c.expected) EXPECT_EQ(sources[static_cast<std::size_t>(line)], source) << line;
}

// In the largest case the rounded ratio is about 25011.00586, and 1999 times it is about
// 49997000.7, beyond the last index 49996999.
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


struct PartitionCase {
    const char* name;
    int positions, columns;
    std::vector<std::pair<int, PositionStretch>> expected;  // column, stretch
};

void PrintTo(const PartitionCase& c, std::ostream* os) { *os << c.name; }

class ColumnPartition : public ::testing::TestWithParam<PartitionCase> {};

// The stretches follow one another without a gap and cover every position,
// each column's on its own; a column shares a position only with its
// neighbours, and only where columns outnumber positions.
TEST_P(ColumnPartition, CoversEveryPositionInOrder) {
    const PartitionCase& c = GetParam();
    const std::vector<PositionStretch> stretches = column_partition(c.positions, c.columns);
    ASSERT_EQ(stretches.size(), static_cast<std::size_t>(c.columns));
    for (const auto& [column, stretch] : c.expected) {
        EXPECT_EQ(stretches[static_cast<std::size_t>(column)].first, stretch.first) << "column " << column;
        EXPECT_EQ(stretches[static_cast<std::size_t>(column)].end, stretch.end) << "column " << column;
    }
    if (c.positions == 0) return;
    long long covered = 0;  // positions 0 .. covered - 1 are stood for
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const PositionStretch& s = stretches[k];
        ASSERT_LT(s.first, s.end) << "column " << k;
        if (c.columns <= c.positions)
            ASSERT_EQ(s.first, covered) << "column " << k;
        else
            ASSERT_TRUE(s.first == covered || (s.first == covered - 1 && s.end == covered)) << "column " << k;
        covered = s.end;
    }
    EXPECT_EQ(covered, c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnPartition,
    ::testing::Values(
        // 107 positions a column, the first and last columns half as many.
        PartitionCase{"FewColumns", 643, 7, {{0, {0, 54}}, {1, {54, 161}}, {5, {482, 589}}, {6, {589, 643}}}},
        // Each column one position, the last two positions apart.
        PartitionCase{"ColumnsBeyondThePositions", 643, 1000, {{0, {0, 1}}, {1, {1, 2}}, {2, {1, 2}}, {998, {641, 642}}, {999, {642, 643}}}},
        // One column holds two positions, in the middle.
        PartitionCase{"OneColumnFewerThanPositions", 643, 642, {{0, {0, 1}}, {320, {320, 321}}, {321, {321, 323}}, {640, {641, 642}}, {641, {642, 643}}}},
        PartitionCase{"OneColumnAPosition", 300, 300, {{0, {0, 1}}, {150, {150, 151}}, {299, {299, 300}}}},
        // Half-way between two columns goes to the later.
        PartitionCase{"HalfWay", 3, 2, {{0, {0, 1}}, {1, {1, 3}}}},
        PartitionCase{"AGenomeOnAThousandColumns", 4641652, 1000, {{0, {0, 2324}}, {1, {2324, 6970}}, {999, {4639328, 4641652}}}},
        PartitionCase{"OneColumn", 643, 1, {{0, {0, 643}}}},
        PartitionCase{"OnePosition", 1, 5, {{0, {0, 1}}, {4, {0, 1}}}},
        PartitionCase{"LargestRecord", 2147483647, 3, {{0, {0, 536870912}}, {1, {536870912, 1610612735}}, {2, {1610612735, 2147483647}}}},
        PartitionCase{"NoPositions", 0, 4, {{0, {0, 0}}, {3, {0, 0}}}}),
    [](const ::testing::TestParamInfo<PartitionCase>& test_info) { return std::string(test_info.param.name); });

// The column nearest to each position is the one whose stretch holds it.
TEST(ColumnNearest, IsTheColumnWhoseStretchHoldsThePosition) {
    for (const auto& [positions, columns] : std::vector<std::pair<int, int>>{{643, 7}, {1000, 999}, {97, 96}, {5000, 1000}, {10, 10}}) {
        const std::vector<PositionStretch> stretches = column_partition(positions, columns);
        for (int c = 0; c < columns; ++c)
            for (long long p = stretches[static_cast<std::size_t>(c)].first; p < stretches[static_cast<std::size_t>(c)].end; ++p)
                ASSERT_EQ(column_nearest(p, positions, columns), c) << positions << " positions, " << columns << " columns, position " << p;
    }
    EXPECT_EQ(column_nearest(-5, 643, 7), 0);
    EXPECT_EQ(column_nearest(700, 643, 7), 6);
    EXPECT_EQ(column_nearest(2147483646, 2147483647, 2147483647), 2147483646);
}

}  // namespace
}  // namespace dnaspec
