#pragma once
// ar_spectrogram: its command line and its autoregressive analysis.

#include "program/program.hpp"

namespace dnaspec {

extern const ProgramDescription ar_program;

}  // namespace dnaspec
