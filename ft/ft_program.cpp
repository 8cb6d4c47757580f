/*
 * Ties the Fourier analysis to its command line as one constant description, whose two callbacks
 * build the spectrum and period drivers for a run.
 */
#include "ft/ft_program.hpp"

#include <limits>

#include "ft/ft_analysis.hpp"

namespace dnaspec {

// As no prediction order is taken, command_of in python/computation.cpp refuses an order for this
// program.
const ProgramDescription ft_program = {
    .command_line =
        {
            .name = "ft_spectrogram",
            .tag = "ft",
            .estimator = "each window's spectrum estimated by a Fourier transform of the tapered window.",
            .usage_arguments = "  input_file  window_length  [seq_offset]  [entry]",
            .takes_prediction_order = false,
            .least_window_length = std::numeric_limits<int>::min(),  // any window: one below 1 holds no sample
            .takes_taper = true,
        },
    .driver = [](const Run& run, const Evaluation& evaluation) { return ft_driver(run, evaluation); },
    .period_driver = [](const Run& run, double period) { return ft_period_driver(run, period); },
};

}  // namespace dnaspec
