#pragma once
// A picture painted again from a saved matrix (--from-matrix): no sequence is
// read and nothing is computed; record, region, axes and program come from
// the archive's meta, the painting from the options.

#include "cli/options.hpp"
#include "program/program.hpp"

namespace dnaspec {

// Paints options.from_matrix into -o (and --track where asked), equal to the
// original run's outputs under the same painting options. Throws the Option
// failure for an archive that is not one of this program's.
void repaint_from_matrix(const ProgramDescription& program, const Options& options, EvaluationMode mode);

}  // namespace dnaspec
