/*
 * Declares the writers that put a CombinedMatrix into a sink, as npy or as tsv.
 */
#pragma once
#include "common/byte_sink.hpp"
#include "common/combined_matrix.hpp"
namespace dnaspec {
void write_npy(ByteSink& sink, const CombinedMatrix& matrix);
void write_tsv(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes);
}
