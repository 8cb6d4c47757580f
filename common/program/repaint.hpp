#pragma once
// A picture painted again from a saved matrix (--from-matrix), or from the
// pieces of one: no sequence is read and nothing is computed; record, region,
// axes and program come from the archives' meta, the painting from the options.

#include "cli/options.hpp"
#include "program/program.hpp"

namespace dnaspec {

// Paints options.from_matrix (one archive, or the pieces of one record's
// column grid gathered: read_matrix_pieces) into -o, and writes --matrix and
// --track where asked, equal to the original run's outputs under the same
// painting options. Throws the Option failure for an archive that is not one
// of this program's, or pieces that do not gather.
void repaint_from_matrix(const ProgramDescription& program, const Options& options, EvaluationMode mode);

}  // namespace dnaspec
