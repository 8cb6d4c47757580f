#pragma once
// What a program's command line looks like: its name, its positional
// arguments and the words its --help and derived names use. The analysis it
// runs is no part of it (program/program.hpp pairs the two).

namespace dnaspec {

struct ProgramCommandLine {
    const char* name;             // "ft_spectrogram"
    const char* tag;              // "ft": the tag of a derived image name
    const char* estimator;        // how each window's spectrum is estimated, for --help
    const char* usage_arguments;  // the usage line after the program's path
    bool takes_prediction_order;  // a positional prediction_order after window_length
    int least_window_length;      // shorter windows fail before any file is read
    bool takes_taper;             // --taper chooses how its windows are weighted
};

}  // namespace dnaspec
