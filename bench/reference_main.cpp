// The reference evaluation behind the programs' front end: every window
// position transformed on one thread, every plot point through the whole
// decomposition. The benchmarks time it beside the programs and compare their
// images with it; it is not a user-facing mode.
//   spectrogram_reference ft|ar <the program's arguments and options>

#include <cstdio>
#include <cstring>

#include "ar/ar_analysis.hpp"
#include "ar/ar_program.hpp"
#include "program/program.hpp"
#include "ft/ft_analysis.hpp"
#include "ft/ft_program.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "ft") != 0 && std::strcmp(argv[1], "ar") != 0)) {
        std::puts("spectrogram_reference ft|ar  input_file  window_length  ...");
        return 1;
    }
    const bool ar = std::strcmp(argv[1], "ar") == 0;
    return dnaspec::program_main(argc - 1, argv + 1, ar ? dnaspec::ar_program : dnaspec::ft_program,
                                 dnaspec::EvaluationMode::reference);
}
