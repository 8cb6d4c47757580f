/*
 * Checks that the sampled evaluation draws the same picture as the reference evaluation, for both
 * programs and on several thread counts. Each case builds one seeded record, renders it by
 * reference on one thread, then by sampling on each thread count, and compares pixels and matrix
 * values with that first render. render() goes through settings, analysis, geometry and picture in
 * turn.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ar/ar_analysis.hpp"
#include "ar/ar_program.hpp"
#include "picture/picture.hpp"
#include "ft/ft_analysis.hpp"
#include "ft/ft_program.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// A seeded random record with a codon-periodic stretch in the middle, so the
// picture has structure as well as noise.
std::vector<NucleotideCode> synthetic_record(int length, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> base(1, 4);
    std::vector<NucleotideCode> codes(static_cast<std::size_t>(length));
    // For a length of 300, positions 102, 105 and so on up to 198 get code 3, and the others a
    // random code from 1 to 4.
    for (int i = 0; i < length; ++i)
        codes[static_cast<std::size_t>(i)] =
            i > length / 3 && i < 2 * length / 3 && i % 3 == 0 ? 3 : static_cast<NucleotideCode>(base(random));
    return codes;
}

struct EvaluationCase {
    const char* name;
    const ProgramDescription& program;
    int length, window, order, frequency_points, display_columns, seq_offset;
};

// GoogleTest finds this by its name and parameter type and prints it for a failing case in place
// of raw bytes.
void PrintTo(const EvaluationCase& c, std::ostream* os) {
    *os << c.name << " (length " << c.length << ", window " << c.window << ", order " << c.order << ", R "
        << c.frequency_points << ", D " << c.display_columns << ", offset " << c.seq_offset << ")";
}

class SampledEvaluation : public ::testing::TestWithParam<EvaluationCase> {};

// The picture's pixels and its combined values, bit for bit.
struct Rendered {
    decltype(Image::pixels) pixels;
    decltype(CombinedMatrix::values) values;
    bool operator==(const Rendered&) const = default;
};

Rendered render(const EvaluationCase& c, const std::vector<NucleotideCode>& codes, const Evaluation& evaluation) {
    Run run = whole_record_run(codes);
    run.window_length = c.window;
    run.prediction_order = c.order;
    run.frequency_points = c.frequency_points;
    run.display_columns = c.display_columns;
    run.seq_offset = c.seq_offset;
    // The driver is made from run, so the case's settings must all be in place before this line.
    const Analysis analysis = run_sliding_window_analysis(run, evaluation, c.program.driver(run, evaluation));
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    // Painting uses the same number of threads, so the comparison covers it as well as the
    // analysis.
    ThreadPool pool(evaluation.threads);
    return {render_picture(analysis.matrix, geometry, {}, pool).pixels, analysis.matrix.values};
}

TEST_P(SampledEvaluation, GivesTheReferenceEvaluationsBitsOnAnyNumberOfThreads) {
    const EvaluationCase& c = GetParam();
    const std::vector<NucleotideCode> codes = synthetic_record(c.length, 7);
    const Rendered reference = render(c, codes, {.mode = EvaluationMode::reference, .threads = 1});
    // Two empty renders would compare equal, so an empty reference has to end the test here.
    ASSERT_FALSE(reference.pixels.empty());
    for (const unsigned threads : {1U, 2U, 3U, 5U, 8U, 15U, 16U, 64U})
        EXPECT_TRUE(render(c, codes, {.mode = EvaluationMode::sampled, .threads = threads}) == reference)
            << threads << " threads";
}

// Binding a reference reads nothing from the program objects, so it does not matter whether they
// are initialised before this file's own.
const ProgramDescription& ft = ft_program;
const ProgramDescription& ar = ar_program;

// The Fourier lengths lie below, at and above the column count: 180, 300 and 2500 against 256, 300
// and 300. The names become parts of test names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampledEvaluation,
    ::testing::Values(EvaluationCase{"FtShorterThanPlot", ft, 180, 32, 0, 256, 256, 0},
                      EvaluationCase{"FtEqualToPlot", ft, 300, 31, 0, 256, 300, 0},
                      EvaluationCase{"FtLongerThanPlot", ft, 2500, 64, 0, 256, 300, 0},
                      EvaluationCase{"FtSampledRows", ft, 1200, 45, 0, 300, 256, -750},
                      EvaluationCase{"FtWindowLongerThanTransform", ft, 1500, 1100, 0, 256, 256, 0},
                      EvaluationCase{"FtEmptyRecord", ft, 0, 64, 0, 256, 256, 0},
                      EvaluationCase{"ArShorterThanPlot", ar, 200, 24, 4, 256, 256, 0},
                      EvaluationCase{"ArEqualToPlot", ar, 256, 33, 6, 256, 256, -40},
                      EvaluationCase{"ArLongerThanPlot", ar, 2000, 40, 8, 256, 300, 0},
                      EvaluationCase{"ArOddWindowMoreRows", ar, 700, 21, 3, 300, 256, 5},
                      EvaluationCase{"ArOrderAboveWindow", ar, 400, 12, 40, 256, 256, 0},
                      EvaluationCase{"ArNegativeOrder", ar, 400, 16, -3, 256, 256, 0},
                      EvaluationCase{"ArEmptyRecord", ar, 0, 16, 4, 256, 256, 0}),
    [](const ::testing::TestParamInfo<EvaluationCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
