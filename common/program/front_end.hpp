#pragma once
// The run a command line asks for: its settings, the record, the outputs.

#include <string>

#include "program/messages.hpp"
#include "cli/options.hpp"
#include "program/program.hpp"

namespace dnaspec {

// Converts a positional integer argument leniently, as the positional form
// always has: white space skipped, optional sign, then digits; the rest is
// ignored, no digits give 0, and values beyond 32 bits saturate.
int argument_to_int(const char* argument);

// The settings of a run: the parameter file's lines, or the options' values.
struct Settings {
    long long buffer = -1;  // the longest record to read; -1: as large as the record needs
    bool buffer_from_option = false;
    int frequency_points = 256;
    int display_columns = 1000;
};

// The positional form reads parameters1.txt in the current directory, which
// must exist. With any option: --params FILE, else parameters1.txt where it
// exists, else the defaults; then --rows, --columns and --buffer override.
Settings resolve_settings(const Options& options);

// Everything after parsing: reads the record (or every record), prints its
// length, analyses, renders and writes the outputs. Throws RunFailure on any
// failure; returns false when --all-records skipped a record that failed
// (reported on standard error, with usage's program name).
bool run_command(const ProgramDescription& program, const Options& options, EvaluationMode mode,
                 const UsageText& usage);

}  // namespace dnaspec
