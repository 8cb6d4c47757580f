#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/sampling.hpp"

namespace dnaspec {
namespace {

// Seeded spectra of count windows, 4 x rows floats each, with whole windows
// and single rows of zeros among them.
std::vector<float> seeded_spectra(int count, int rows) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 50.0f);
    std::vector<float> spectra(static_cast<std::size_t>(count) * 4 * static_cast<std::size_t>(rows));
    for (float& v : spectra) v = value(random);
    for (int k = 0; k < 4; ++k) {
        spectra[static_cast<std::size_t>(k * rows + 1)] = 0.0f;                                       // window 0, row 1
        for (int r = 0; r < rows; ++r) spectra[static_cast<std::size_t>((4 + k) * rows + r)] = 0.0f;  // window 1
    }
    return spectra;
}

std::vector<std::uint32_t> bits(const std::vector<float>& values) {
    std::vector<std::uint32_t> out;
    for (const float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

struct RowSourceCase {
    const char* name;
    std::vector<int> row_source;
    int spectrum_rows;
};

void PrintTo(const RowSourceCase& c, std::ostream* os) { *os << c.name; }

class CombineWindows : public ::testing::TestWithParam<RowSourceCase> {};

// Every cell holds the bits of its own point sent through the whole
// decomposition, whichever rows the plot reads: rows sharing a spectrum row,
// rows reading nothing between them, all-zero points and whole windows of
// zeros, which skip the decomposition.
TEST_P(CombineWindows, GivesEveryCellTheBitsOfItsOwnPoint) {
    const RowSourceCase& c = GetParam();
    constexpr int count = 5;
    const std::vector<float> spectra = seeded_spectra(count, c.spectrum_rows);
    const std::size_t cells = count * c.row_source.size();
    std::vector<float> reference(cells, -1.0f);
    std::vector<float> sampled(cells, -1.0f);
    CombinationScratch scratch;
    combine_windows(c.row_source, c.spectrum_rows, count, spectra, EvaluationMode::reference, reference, scratch);
    combine_windows(c.row_source, c.spectrum_rows, count, spectra, EvaluationMode::sampled, sampled, scratch);
    EXPECT_EQ(bits(sampled), bits(reference));
    // The fixture tells neighbours apart: a value put in the wrong cell would differ from the reference.
    for (std::size_t f = 1; f < c.row_source.size(); ++f) {
        if (c.row_source[f] != no_source && c.row_source[f] != c.row_source[f - 1] &&
            c.row_source[f - 1] != no_source) {
            EXPECT_NE(reference[2 * c.row_source.size() + f], reference[2 * c.row_source.size() + f - 1]) << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RowSources, CombineWindows,
    ::testing::Values(RowSourceCase{"TallerPlotThanSpectrum", plot_sources(16, 256), 16},
                      RowSourceCase{"ShorterPlotThanSpectrum", plot_sources(64, 20), 64},
                      RowSourceCase{"EqualRows", plot_sources(7, 7), 7},
                      RowSourceCase{
                          "RunsAroundRowsReadingNothing", {no_source, 0, 0, no_source, 0, 1, 1, 1, 2, no_source}, 3},
                      RowSourceCase{"RunOfTheZeroRow", {1, 1, 1, 2, 2, 0, 0}, 3},
                      RowSourceCase{"OneRowForAll", {0, 0, 0, 0, 0}, 1}),
    [](const ::testing::TestParamInfo<RowSourceCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
