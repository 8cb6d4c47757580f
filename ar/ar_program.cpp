/*
 * Describes the autoregressive program as one constant record: the command line's wording and
 * limits, plus two lambdas that pass a run on to the builders of its drivers.
 */
#include "ar/ar_program.hpp"

#include "ar/ar_analysis.hpp"

namespace dnaspec {

// Both drivers capture the run by reference, so it must outlive them.
const ProgramDescription ar_program = {
    .command_line =
        {
            .name = "ar_spectrogram",
            .tag = "ar",
            .estimator = "each window's spectrum estimated by a Burg autoregressive model.",
            .usage_arguments = "  input_file  window_length  prediction_order  [seq_offset]  [entry]",
            .takes_prediction_order = true,
            // The autoregressive fit needs at least one value in its window.
            .least_window_length = 1,
            .takes_taper = false,
        },
    .driver = [](const Run& run, const Evaluation& evaluation) { return ar_driver(run, evaluation); },
    .period_driver = [](const Run& run, double period) { return ar_period_driver(run, period); },
};

}  // namespace dnaspec
