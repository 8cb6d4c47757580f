#pragma once
// The parameter file: six free lines, then three lines that each begin with
// an integer (the sequence buffer size, the frequency rows and the position
// columns); the rest of those lines and everything after them is ignored.

#include <string>

#include "common/run.hpp"

namespace dnaspec {

// Reads lines 7, 8 and 9 of the parameter file at path. Throws
// ParameterFileMissing when it cannot be opened, ParameterFileUnreadable when
// reading fails, ParameterFileShort when it ends early and
// ParameterLineNotInteger when a value line has no integer.
RunParameters read_run_parameters(const std::string& path);

}  // namespace dnaspec
