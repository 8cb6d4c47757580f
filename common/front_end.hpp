#pragma once
// The steps both programs take before their analysis: the command line, the
// run parameters of parameters1.txt, the chosen record and the length line.

#include <functional>
#include <string>
#include <vector>

#include "common/run.hpp"

namespace dnaspec {

// Converts a command-line integer: white space skipped, optional sign, then
// digits; the rest is ignored, no digits give 0, and values beyond 32 bits saturate.
int argument_to_int(const char* argument);

// A run ready for its driver: owns the sequence that run.sequence views.
struct LoadedRun {
    std::vector<NucleotideCode> sequence;
    Run run;
};

// Everything up to the driver call: arguments, parameters1.txt in the current
// directory, the sequence buffer and record, the length line on standard
// output, then the defaults and lower bounds. Throws RunFailure on any failure;
// the usage line is such a failure.
LoadedRun load_run(int argc, char** argv, AnalysisMode mode);

// Runs body, prints the message of any failure on standard output and gives
// the exit status: 0 after a successful run, 1 after a failure. A lone --help,
// -h or --version prints its text instead, with status 0.
int program_main(int argc, char** argv, AnalysisMode mode, const std::function<void(const Run&)>& driver);

}  // namespace dnaspec
