#pragma once
// A program: its command line, and the analysis it runs on each record.

#include "analysis/analysis.hpp"
#include "analysis/track_bins.hpp"
#include "base/run.hpp"
#include "cli/program_command_line.hpp"

namespace dnaspec {

struct ProgramDescription {
    ProgramCommandLine command_line;
    // What the sliding-window loop runs of this program on a run (kept alive while the run is).
    SlidingWindowDriver (*driver)(const Run&, const Evaluation&);
    // What the period track runs of this program on a run, for one period.
    PeriodDriver (*period_driver)(const Run&, double period);
};

// The whole program: parses the command line, runs, writes the outputs, and
// gives the exit status: 0 after success (and --help or --version), 1 after
// any failure, whose message is printed on standard output, or on standard
// error with the program's name first where only an option can cause it.
// The reference mode serves the benchmarks and tests that compare with it.
int program_main(int argc, char** argv, const ProgramDescription& program,
                 EvaluationMode mode = EvaluationMode::sampled);

}  // namespace dnaspec
