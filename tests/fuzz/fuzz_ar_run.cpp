// Whole runs of the autoregressive driver; see fuzz_run.hpp for the input
// layout. Windows from 1 to 300 and orders from -5 to 300 cover orders of
// none, below, at and above the window length.

#include <algorithm>

#include "ar/ar_analysis.hpp"
#include "fuzz_run.hpp"

namespace {

using namespace dnaspec;

// Each estimate costs about order x (window + rows) steps. An order that
// would take a run past this many steps in all is lowered to fit; orders at
// or above the window stay reachable with short windows.
constexpr long long step_budget = 12'000'000;

void bound_order(Run& run, bool compared) {
    const int order = effective_prediction_order(run.prediction_order, run.window_length);
    // The windows the sampled evaluation computes (one a column sampled, a
    // column's stretch step apart summarised); the reference transforms every position.
    const long long length = run.sequence_length();
    const long long windows = run.summary == ColumnSummary::sample
                                  ? std::min<long long>(length, run.display_columns)
                                  : std::min<long long>(length, run.display_columns + length / run.step);
    const long long positions = windows + (compared ? length : 0);
    const long long per_order = 4 * std::max(positions, 1LL) * (run.window_length + run.frequency_points);
    const long long most_order = std::max(1LL, step_budget / per_order);
    if (order > most_order) run.prediction_order = static_cast<int>(most_order);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_run(data, size, true, {1, 300, -5, 300}, bound_order,
                   [](const Run& run, const Evaluation& evaluation) { return run_ar_analysis(run, evaluation); });
    return 0;
}
