/*
 * Checks the ft and ar analyses when a display column stands for a stretch of windows, by
 * comparing their matrices bit for bit with a slow reduction written from the definition. A seeded
 * record with a gap goes through run_of into an analysis, once with a column for each position and
 * once with fewer columns; brute_force reduces the first matrix to what the second must hold.
 * Further tests compare evaluation modes and thread counts, columns beyond the positions, the
 * sliding base count and the tapers. NaN marks a column without data throughout, so matrices are
 * compared as bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/sampling.hpp"
#include "ar/ar_analysis.hpp"
#include "ft/ft_analysis.hpp"

namespace dnaspec {
namespace {

// A seeded random record with a codon-periodic stretch and a run of N longer
// than a window and a column's stretch, so some windows and columns hold no base.
std::vector<NucleotideCode> record_with_gap(int length, unsigned seed) {
    // The seed fixes the generator's numbers, but how the distribution maps them to bases is left
    // to the standard library. The tests therefore compare results computed from the same record
    // and expect no stored values.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> base(1, 4);
    std::vector<NucleotideCode> codes(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        NucleotideCode code = static_cast<NucleotideCode>(base(random));
        // The draw above happens for every position, so overwriting it here does not shift the
        // bases that follow. With 700 positions this sets code 3 at 141, 144, up to 231.
        if (i > length / 5 && i < length / 3 && i % 3 == 0) code = 3;
        // With 700 positions the gap is 350 to 469. A window of 32 finds no base when its index is
        // 366 to 454, which is wider than a column's stretch in the cases below. In a record of
        // 100 the gap starts at 50 and runs to the end.
        if (i >= length / 2 && i < length / 2 + 120) code = 0;
        codes[static_cast<std::size_t>(i)] = code;
    }
    return codes;
}

using Analyse = Analysis (*)(const Run&, const Evaluation&);

// One analysis and its settings. The order is 0 in the ft cases, and columns is the width of the
// summarised matrix, not of the matrix it is checked against.
struct SummaryCase {
    const char* name;
    Analyse analyse;
    int window, order, columns, step;
    std::size_t first_position;  // a region: the positions shown start here
};

class Summaries : public ::testing::TestWithParam<SummaryCase> {};

// Leaves out first_position positions at each end of the record: 700 codes from 60 show 580
// positions, 60 to 639. The run still starts from the whole record, so a window near the region's
// edge may reach bases that are not shown.
Run run_of(const SummaryCase& c, const std::vector<NucleotideCode>& codes, int columns, ColumnSummary summary) {
    dnaspec::Run run = whole_record_run(codes);
    run.first_position = c.first_position;
    run.positions = static_cast<int>(codes.size() - 2 * c.first_position);
    run.window_length = c.window;
    run.prediction_order = c.order;
    run.frequency_points = 256;
    run.display_columns = columns;
    run.summary = summary;
    run.step = c.step;
    return run;
}

// The window is half-open and built from window / 2 on either side, so a length of 33 looks at the
// same 32 positions as 32. Positions beyond the record's ends count as holding no base.
bool window_holds_a_base(const std::vector<NucleotideCode>& codes, long long index, int window) {
    for (long long p = index - window / 2; p < index + window / 2; ++p)
        if (p >= 0 && p < static_cast<long long>(codes.size()) && codes[static_cast<std::size_t>(p)] != 0) return true;
    return false;
}

// The positions each of columns stands for, from the definition: every
// position goes to the column whose place on the axis, c (L - 1) / (D - 1),
// is nearest (half-way: the later); a column no position goes to stands for
// the position nearest to it (half-way: the later).
std::vector<std::vector<long long>> nearest_positions(int length, int columns) {
    std::vector<std::vector<long long>> stretch(static_cast<std::size_t>(columns));
    // A single column has its place at 0; the general formula would divide by zero there.
    const auto place = [&](int c) { return columns == 1 ? 0.0 : static_cast<double>(c) * (length - 1) / (columns - 1); };
    for (long long p = 0; p < length; ++p) {
        int best = 0;
        // Accepting equal distances lets the later column win. With 3 positions on 2 columns the
        // places are 0 and 2, and position 1, at distance 1 from both, goes to column 1. Positions
        // are taken in rising order, so each stretch comes out sorted, which brute_force relies
        // on.
        for (int c = 1; c < columns; ++c)
            if (std::abs(static_cast<double>(p) - place(c)) <= std::abs(static_cast<double>(p) - place(best))) best = c;
        stretch[static_cast<std::size_t>(best)].push_back(p);
    }
    // A column can stay empty only when columns outnumber positions; otherwise the places lie at
    // least one position apart and each has a position nearest to it. Adding 0.5 before the floor
    // sends half-way places to the later position.
    for (int c = 0; c < columns; ++c)
        if (stretch[static_cast<std::size_t>(c)].empty())
            stretch[static_cast<std::size_t>(c)].push_back(static_cast<long long>(std::floor(place(c) + 0.5)));
    return stretch;
}

// Whether the window at index of codes lies wholly inside it.
bool whole_window(const std::vector<NucleotideCode>& codes, long long index, int window) {
    // Windows cut by the record's ends are left out of a summary altogether, unlike windows that
    // merely contain some N. The test uses the record's ends, not the region's.
    return index - window / 2 >= 0 && index + window / 2 <= static_cast<long long>(codes.size());
}

// Reduces a matrix of one column per window position over each column's
// stretch, straight from the definition: the stretch's whole windows, step
// apart from its first whole one, those without a base left out.
std::vector<float> brute_force(const CombinedMatrix& per_base, const std::vector<NucleotideCode>& codes,
                               const Run& run, ColumnSummary summary) {
    // Expects per_base to hold one column per position of the region, so that column j is the
    // window at first_position + j of the record.
    const int length = run.sequence_length();
    const std::vector<std::vector<long long>> stretches = nearest_positions(length, run.display_columns);
    std::vector<float> values(static_cast<std::size_t>(per_base.rows) * run.display_columns);
    for (int c = 0; c < run.display_columns; ++c) {
        std::vector<long long> windows;
        // Stays -1 until the stretch's first whole window sets the grid's origin, so each column
        // has a grid of its own. With step 5 and a first whole window at 35, the windows taken are
        // 35, 40, 45 and so on.
        long long next = -1;  // the next window on the step's grid
        for (const long long j : stretches[static_cast<std::size_t>(c)]) {
            const long long index = static_cast<long long>(run.first_position) + j;
            if (!whole_window(codes, index, run.window_length)) continue;
            if (next < 0) next = j;
            if (j != next) continue;
            // Advances before the base test, so a window without a base still uses up its place on
            // the grid and the later windows do not move.
            next += run.step;
            if (window_holds_a_base(codes, index, run.window_length)) windows.push_back(j);
        }
        for (int f = 0; f < per_base.rows; ++f) {
            // Stays NaN for every row of a column without usable windows. The comparison is of
            // bits, so the analysis has to write this same NaN.
            float value = std::nanf("");
            if (!windows.empty()) {
                // Adds in double and in rising window order, then narrows once after the division.
                // Another order or an earlier narrowing could change the last bit and fail the
                // exact comparison.
                double sum = 0.0;
                float largest = per_base.at(f, static_cast<int>(windows[0]));
                for (const long long j : windows) {
                    sum += per_base.at(f, static_cast<int>(j));
                    largest = std::max(largest, per_base.at(f, static_cast<int>(j)));
                }
                value = summary == ColumnSummary::mean ? static_cast<float>(sum / static_cast<double>(windows.size()))
                                                       : largest;
            }
            values[static_cast<std::size_t>(f) * run.display_columns + c] = value;
        }
    }
    return values;
}

// Compares bytes because NaN is unequal to itself under ==, and columns without data must match.
// It also tells 0 from -0. The sizes are compared first, so memcmp never reads past the shorter
// one.
bool same_bits(std::span<const float> a, std::span<const float> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_P(Summaries, EqualABruteForceReductionOfTheMatrixOfEveryWindow) {
    const SummaryCase& c = GetParam();
    const std::vector<NucleotideCode> codes = record_with_gap(700, 11);
    // As many columns as positions makes each column one window. The type is qualified because
    // inside a test body the bare name would find GoogleTest's own member Run.
    const dnaspec::Run every_window = run_of(c, codes, static_cast<int>(codes.size() - 2 * c.first_position), ColumnSummary::sample);
    const Analysis per_base = c.analyse(every_window, {});
    for (const ColumnSummary summary : {ColumnSummary::mean, ColumnSummary::max}) {
        const dnaspec::Run run = run_of(c, codes, c.columns, summary);
        const Analysis summarised = c.analyse(run, {});
        const std::vector<float> expected = brute_force(per_base.matrix, codes, run, summary);
        EXPECT_TRUE(same_bits(summarised.matrix.values, expected)) << (summary == ColumnSummary::mean ? "mean" : "max");
        // Some columns have no window of data, and the colour scale's extremes ignore them.
        const auto no_data = std::count_if(expected.begin(), expected.end(), [](float v) { return std::isnan(v); });
        // Guards the test itself: if the gap stopped emptying a column, the NaN handling would no
        // longer be tried.
        EXPECT_GT(no_data, 0);
        EXPECT_FALSE(std::isnan(summarised.matrix.min_value) || std::isnan(summarised.matrix.max_value));
        EXPECT_GT(summarised.matrix.max_value, 0.0f);
    }
}

TEST_P(Summaries, DoNotDependOnTheThreadsOrTheLanesAndMatchTheReferenceEvaluation) {
    const SummaryCase& c = GetParam();
    const std::vector<NucleotideCode> codes = record_with_gap(700, 5);
    for (const ColumnSummary summary : {ColumnSummary::sample, ColumnSummary::mean, ColumnSummary::max}) {
        const dnaspec::Run run = run_of(c, codes, c.columns, summary);
        // One reference run on a single thread serves all three thread counts. Comparing the
        // extremes with EXPECT_EQ also requires them to be numbers, since a NaN would differ from
        // itself.
        const Analysis reference = c.analyse(run, {.mode = EvaluationMode::reference, .threads = 1});
        for (const unsigned threads : {1U, 3U, 16U}) {
            const Analysis sampled = c.analyse(run, {.mode = EvaluationMode::sampled, .threads = threads});
            EXPECT_TRUE(same_bits(sampled.matrix.values, reference.matrix.values)) << threads << " threads";
            EXPECT_EQ(sampled.matrix.min_value, reference.matrix.min_value);
            EXPECT_EQ(sampled.matrix.max_value, reference.matrix.max_value);
        }
    }
}

// After the function come window, order, columns, step and first position. In
// FtStepBeyondTheStretch a column spans about 32 positions and the step is 64, so each column
// takes at most its first whole window.
INSTANTIATE_TEST_SUITE_P(Cases, Summaries,
                         ::testing::Values(SummaryCase{"FtEveryWindow", run_ft_analysis, 32, 0, 37, 1, 0},
                                           SummaryCase{"FtStepped", run_ft_analysis, 33, 0, 40, 5, 0},
                                           SummaryCase{"FtStepBeyondTheStretch", run_ft_analysis, 16, 0, 23, 64, 0},
                                           SummaryCase{"FtRegion", run_ft_analysis, 40, 0, 31, 3, 60},
                                           SummaryCase{"ArEveryWindow", run_ar_analysis, 24, 5, 37, 1, 0},
                                           SummaryCase{"ArStepped", run_ar_analysis, 21, 3, 29, 4, 25}),
                         [](const ::testing::TestParamInfo<SummaryCase>& test_info) { return std::string(test_info.param.name); });

// More columns than positions: each column stands for the window of the
// position nearest to it, neighbouring columns sharing one, every position
// shown; a window reaching past either end of the record is no data.
TEST(Summaries, ColumnsBeyondThePositionsShowTheNearestPositionsWindow) {
    // Positions 50 to 99 are N here, so with a window of 16 the whole windows holding a base are
    // those at 8 to 57. Columns at other positions must be NaN.
    const std::vector<NucleotideCode> codes = record_with_gap(100, 3);
    dnaspec::Run run = whole_record_run(codes);
    run.window_length = 16;
    run.display_columns = 100;
    const Analysis per_base = run_ft_analysis(run, {});
    for (const int columns : {101, 199, 300}) {
        run.display_columns = columns;
        run.summary = ColumnSummary::mean;
        const Analysis mean = run_ft_analysis(run, {});
        std::vector<bool> shown(100, false);
        for (int c = 0; c < columns; ++c) {
            // Repeats the half-way-to-the-later rule independently. With 199 columns the places
            // are half a position apart: column 1 lies at 0.5 and shows position 1, as column 2
            // does.
            const auto position = static_cast<long long>(std::floor(c * 99.0 / (columns - 1) + 0.5));
            shown[static_cast<std::size_t>(position)] = true;
            EXPECT_EQ(mean.axes.column_position[static_cast<std::size_t>(c)], position) << "column " << c;
            if (whole_window(codes, position, 16) && window_holds_a_base(codes, position, 16))
                EXPECT_EQ(mean.matrix.at(100, c), per_base.matrix.at(100, static_cast<int>(position)))
                    << columns << " columns, column " << c;
            else
                EXPECT_TRUE(std::isnan(mean.matrix.at(100, c))) << columns << " columns, column " << c;
        }
        EXPECT_EQ(std::count(shown.begin(), shown.end(), false), 0) << columns << " columns";
        run.summary = ColumnSummary::sample;
    }
}

// Each counter is asked for rising positions only, from before the record to past its end. A step
// of 40 exceeds the longest window, so successive windows need not overlap, and lengths 0 and 1
// cover no position and must count 0.
TEST(WindowBaseCount, SlidesAsACountOfEachWindowWould) {
    const std::vector<NucleotideCode> codes = record_with_gap(400, 9);
    for (const int window : {0, 1, 7, 16, 33}) {
        for (const int step : {1, 3, 40}) {
            WindowBaseCount counts(codes, window);
            for (long long j = -20; j < 420; j += step) {
                int expected = 0;
                for (long long p = j - window / 2; p < j + window / 2; ++p)
                    if (p >= 0 && p < 400 && codes[static_cast<std::size_t>(p)] != 0) ++expected;
                ASSERT_EQ(counts(j), expected) << "window " << window << ", step " << step << ", j " << j;
            }
        }
    }
}

// The largest mean over the columns of the rows below 2 / window cycles per
// base, over the median of all rows' means.
double low_band_ratio(Taper taper) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> base(1, 4);
    std::vector<NucleotideCode> codes(40000);
    for (NucleotideCode& code : codes) code = static_cast<NucleotideCode>(base(random));
    dnaspec::Run run = whole_record_run(codes);
    run.window_length = 128;
    run.display_columns = 256;
    // Columns lie about 157 positions apart, and even the half-width first and last ones contain a
    // whole window. Every column thus has data, and no NaN enters the sums below.
    run.summary = ColumnSummary::mean;
    run.step = 64;
    run.taper = taper;
    const Analysis analysis = run_ft_analysis(run, {});
    std::vector<double> row_means;
    double low = 0.0;
    for (int f = 0; f < analysis.matrix.rows; ++f) {
        double sum = 0.0;
        for (int c = 0; c < analysis.matrix.columns; ++c) sum += analysis.matrix.at(f, c);
        row_means.push_back(sum / analysis.matrix.columns);
        if (analysis.axes.row_frequency[static_cast<std::size_t>(f)] < 2.0 / run.window_length)
            low = std::max(low, row_means.back());
    }
    // Reorders row_means, so the low rows have to be picked out before this. Only the middle
    // element is put in its sorted place, which is all the median needs.
    std::nth_element(row_means.begin(), row_means.begin() + static_cast<std::ptrdiff_t>(row_means.size() / 2), row_means.end());
    return low / row_means[row_means.size() / 2];
}

// By the formulas of the next test, the raised cosine weights the indicator but subtracts the
// unweighted mean, leaving mean * (weight - 1), a slow curve that appears in the lowest rows. Hann
// weights the difference, so its low rows stay near the median, a ratio of about 1.
TEST(Tapers, HannShowsNoLowFrequencyBandInRandomSequenceWhereTheRaisedCosineDoes) {
    const double hann = low_band_ratio(Taper::hann);
    EXPECT_GE(hann, 0.7);
    EXPECT_LE(hann, 1.3);
    EXPECT_GT(low_band_ratio(Taper::raised_cosine), 1.5);
}

// Each taper's window of a known indicator, from its formula.
TEST(Tapers, WeightTheWindowAsTheirFormulasSay) {
    // Code 1 stands at 0, 2, 3, 5 and 7, so the mean is 5 / 8 = 0.625. At i = 0 the raised cosine
    // gives 0.54 - 0.625 = -0.085, Hann gives 0 and no taper gives 0.375.
    const std::vector<NucleotideCode> codes = {1, 2, 1, 1, 3, 1, 4, 1};
    const int window = 8;
    const double pi = 4.0 * std::atan(1.0);
    for (const Taper taper : {Taper::raised_cosine, Taper::hann, Taper::none}) {
        // Filled with 99 and twice the window's length, so the last loop shows whether the part
        // beyond the window was really set to zero.
        std::vector<float> re(16, 99.0f);
        fill_fourier_window(codes, 4, 1, window, taper, taper_weights(window, taper), re);
        const double mean = 5.0 / window;
        for (int i = 0; i < window; ++i) {
            const double indicator = codes[static_cast<std::size_t>(i)] == 1 ? 1.0 : 0.0;
            double expected = indicator - mean;
            if (taper == Taper::raised_cosine) expected = indicator * (0.54 + 0.46 * std::cos((i - 4) * pi / window)) - mean;
            if (taper == Taper::hann) expected = (indicator - mean) * (0.5 - 0.5 * std::cos(2 * pi * i / window));
            EXPECT_NEAR(re[static_cast<std::size_t>(i)], expected, 1e-6) << i;
        }
        for (std::size_t i = window; i < re.size(); ++i) EXPECT_EQ(re[i], 0.0f);
    }
}

}  // namespace
}  // namespace dnaspec
