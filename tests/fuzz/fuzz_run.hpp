#pragma once
// One whole run of a driver on a fuzzed small input. From the end of the
// input (FuzzedDataProvider takes integers from the back): seq_offset (any
// int), display_columns (256..300), frequency_points (256..300), the window
// length and, for the autoregressive driver, the prediction order; then the
// column summary (sample, mean or max), its step (1..64) and the Fourier
// taper; the bytes left are the record, one base per byte (1 + byte % 4), at
// most 2000.
//
// A run either draws exactly its picture, of the size its geometry gives, or
// fails. Up to 400 bases, the sampled evaluation must give the reference
// evaluation's pixels to the byte.
//
// The sampled evaluation runs on one thread: under the fuzzer's
// instrumentation, threads contend for its shared counters and tables, and a
// run slows down several times over. The regular tests compare thread counts.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "picture/geometry.hpp"
#include "analysis/analysis.hpp"
#include "picture/picture.hpp"
#include "base/run.hpp"
#include "base/run_failure.hpp"
#include "base/unfilled_vector.hpp"
#include "fuzz_support.hpp"

namespace dnaspec::fuzz {

struct WindowBounds {
    int least_window;
    int most_window;
    int least_order;
    int most_order;
};

inline constexpr int most_bases = 2000;
inline constexpr int most_compared_bases = 400;

// Runs analysis(run, evaluation) and draws its picture: its pixels, empty
// when the run failed. A picture has exactly its geometry's size.
template <class Analysis>
UnfilledVector<std::uint8_t> picture_of(const Run& run, const Evaluation& evaluation, Analysis analysis) {
    try {
        const PlotGeometry g =
            plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
        const dnaspec::Analysis result = analysis(run, evaluation);
        FUZZ_CHECK(result.matrix.values.size() == static_cast<std::size_t>(g.frequency_points) * g.display_columns,
                   "the matrix has " + std::to_string(result.matrix.values.size()) + " values");
        ThreadPool pool(evaluation.threads);
        Image picture = render_picture(result.matrix, g, {}, pool);
        FUZZ_CHECK(picture.pixels.size() == 3ULL * g.image_rows * g.image_columns,
                   "the picture has " + std::to_string(picture.pixels.size()) + " bytes");
        return std::move(picture.pixels);
    } catch (const RunFailure&) {
    } catch (const std::bad_alloc&) {
    }
    return {};
}

// bound(run, compared) may lower the run's cost (the full evaluation runs
// too when compared is true) so that each input stays well inside the
// fuzzer's time limit.
template <class Bound, class Analysis>
void fuzz_run(const std::uint8_t* data, std::size_t size, bool autoregressive, const WindowBounds& bounds, Bound bound,
              Analysis analysis) {
    FuzzedDataProvider provider(data, size);
    Run run;
    run.seq_offset = provider.ConsumeIntegral<int>();
    run.display_columns = provider.ConsumeIntegralInRange<int>(256, 300);
    run.frequency_points = provider.ConsumeIntegralInRange<int>(256, 300);
    run.window_length = provider.ConsumeIntegralInRange<int>(bounds.least_window, bounds.most_window);
    if (autoregressive)
        run.prediction_order = provider.ConsumeIntegralInRange<int>(bounds.least_order, bounds.most_order);
    constexpr ColumnSummary summaries[] = {ColumnSummary::sample, ColumnSummary::mean, ColumnSummary::max};
    constexpr Taper tapers[] = {Taper::raised_cosine, Taper::hann, Taper::none};
    run.summary = summaries[provider.ConsumeIntegralInRange<int>(0, 2)];
    run.step = provider.ConsumeIntegralInRange<int>(1, 64);
    if (!autoregressive) run.taper = tapers[provider.ConsumeIntegralInRange<int>(0, 2)];
    std::vector<NucleotideCode> codes = provider.ConsumeBytes<NucleotideCode>(most_bases);
    for (NucleotideCode& c : codes) c = static_cast<NucleotideCode>(1 + c % 4);
    run = [&] {
        Run whole = whole_record_run(codes);
        whole.seq_offset = run.seq_offset;
        whole.display_columns = run.display_columns;
        whole.frequency_points = run.frequency_points;
        whole.window_length = run.window_length;
        whole.prediction_order = run.prediction_order;
        whole.summary = run.summary;
        whole.step = run.step;
        whole.taper = run.taper;
        return whole;
    }();
    const bool compared = run.sequence_length() <= most_compared_bases;
    bound(run, compared);

    const UnfilledVector<std::uint8_t> sampled = picture_of(run, Evaluation{.threads = 1}, analysis);
    if (compared) {
        const UnfilledVector<std::uint8_t> reference =
            picture_of(run, Evaluation{.mode = EvaluationMode::reference, .threads = 1}, analysis);
        FUZZ_CHECK(sampled == reference, "the sampled and the reference evaluation give different pictures");
    }
}

}  // namespace dnaspec::fuzz
