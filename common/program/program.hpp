#pragma once
// What each program tells the shared front end about itself.

#include "analysis/analysis.hpp"
#include "base/run.hpp"

namespace dnaspec {

struct ProgramDescription {
    const char* name;             // "ft_spectrogram"
    const char* tag;              // "ft": the tag of a derived image name
    const char* estimator;        // how each window's spectrum is estimated, for --help
    const char* usage_arguments;  // the usage line after the program's path
    bool takes_prediction_order;  // a positional prediction_order after window_length
    int least_window_length;      // shorter windows fail before any file is read
    Analysis (*analyse)(const Run&, const Evaluation&);
};

// The whole program: parses the command line, runs, writes the outputs, and
// gives the exit status: 0 after success (and --help or --version), 1 after
// any failure, whose message is printed on standard output, or on standard
// error with the program's name first where only an option can cause it.
// The reference mode serves the benchmarks and tests that compare with it.
int program_main(int argc, char** argv, const ProgramDescription& program,
                 EvaluationMode mode = EvaluationMode::sampled);

}  // namespace dnaspec
