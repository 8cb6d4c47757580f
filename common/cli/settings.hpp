#pragma once
// The settings of a run: the parameter file's lines, or the options' values.

#include "cli/options.hpp"
#include "input/record_reader.hpp"

namespace dnaspec {

struct Settings {
    BufferLimit sequence_buffer;  // the longest record to read, and where that was set
    int frequency_points = 256;   // plot rows asked for (raised to 256 by the run)
    int display_columns = 1000;   // plot columns asked for (below 1: one per position)
};

// The positional form reads parameters1.txt in the current directory, which
// must exist. With any option: --params FILE, else parameters1.txt where it
// exists, else the defaults; then --rows, --columns and --buffer override.
// Throws the parameter file's failures, an Option failure for a --params
// file that does not exist, and the memory failure for a negative buffer.
Settings resolve_settings(const Options& options);

}  // namespace dnaspec
