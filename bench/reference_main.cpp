// The straightforward full evaluation, behind the same front end as the two
// programs: every window position transformed on one thread, every plot point
// through the whole decomposition. The benchmarks time it beside the programs
// and compare their images with it; it is not a user-facing mode.
//   spectrogram_reference ft|ar <the program's arguments>

#include <cstring>
#include <cstdio>

#include "ar/ar_analysis.hpp"
#include "common/front_end.hpp"
#include "ft/ft_analysis.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "ft") != 0 && std::strcmp(argv[1], "ar") != 0)) {
        std::puts("spectrogram_reference ft|ar  input_file  window_length  ...");
        return 1;
    }
    const bool ar = std::strcmp(argv[1], "ar") == 0;
    const dnaspec::Evaluation full{.full = true, .threads = 1};
    return dnaspec::program_main(
        argc - 1, argv + 1, ar ? dnaspec::AnalysisMode::autoregressive : dnaspec::AnalysisMode::fourier,
        [&](const dnaspec::Run& run) { ar ? dnaspec::run_ar_analysis(run, full) : dnaspec::run_ft_analysis(run, full); });
}
