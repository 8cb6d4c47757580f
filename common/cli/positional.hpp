#pragma once
// The positional arguments, read as the positional form always read them.

#include <string>
#include <vector>

#include "cli/program_command_line.hpp"

namespace dnaspec {

// Converts a positional integer argument leniently, as the positional form
// always has: white space skipped, optional sign, then digits; the rest is
// ignored, no digits give 0, and values beyond 32 bits saturate.
int argument_to_int(const char* argument);

// The longest window a run with options takes: far beyond any analysis, and
// a bound on the memory one window's work takes. The positional form takes
// any window whose work fits what the machine can give (the analysis drivers
// refuse one beyond that, as the memory failure, before taking any of it).
inline constexpr int largest_option_window = 1 << 20;

struct Positional {
    std::string input_file;
    int window_length = 0;
    int prediction_order = 0;  // 0 in a program without one
    int seq_offset = 0;
    int entry = 1;  // 1-based; below 1 means 1
    bool entry_given = false;
};

// The positional arguments of program's command line. Throws the Usage
// failure when there are too few or too many.
Positional positional_arguments(const ProgramCommandLine& program, const std::vector<std::string>& arguments);

}  // namespace dnaspec
