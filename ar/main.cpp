/*
 * Hands the command line to the shared front end, with the autoregressive analysis as callback.
 */
#include "ar/ar_analysis.hpp"
#include "common/front_end.hpp"

int main(int argc, char** argv) {
    return dnaspec::program_main(argc, argv, dnaspec::AnalysisMode::autoregressive,
                                 [](const dnaspec::Run& run) { dnaspec::run_ar_analysis(run); });
}
