#pragma once
// The run parameters of parameters1.txt: six free lines, then three lines
// that each begin with an integer. Lines are read whole (text_input.hpp).

#include <string>

#include "base/run.hpp"

namespace dnaspec {

// Reads lines 7, 8 and 9 of the parameter file at path. Throws
// ParameterFileMissing when no such file exists, ParameterFileUnreadable when
// it exists but cannot be opened or read, ParameterFileShort when it ends
// before line 9, and ParameterLineNotInteger for a value line without an integer.
RunParameters read_run_parameters(const std::string& path);

}  // namespace dnaspec
