#pragma once
// ft_spectrogram: its command line and its Fourier analysis.

#include "program/program.hpp"

namespace dnaspec {

extern const ProgramDescription ft_program;

}  // namespace dnaspec
