#include "common/front_end.hpp"
#include "ft/ft_analysis.hpp"

int main(int argc, char** argv) {
    return dnaspec::program_main(argc, argv, dnaspec::AnalysisMode::fourier,
                                 [](const dnaspec::Run& run) { dnaspec::run_ft_analysis(run); });
}
