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

}  // namespace
}  // namespace dnaspec
