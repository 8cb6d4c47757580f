/*
 * The three writers here have empty bodies, so their sinks receive nothing.
 */
#include "common/png_writer.hpp"
#include "common/matrix_writer.hpp"
namespace dnaspec {
void write_png(ByteSink&, const Image&) {}
void write_npy(ByteSink&, const CombinedMatrix&) {}
void write_tsv(ByteSink&, const CombinedMatrix&, const MatrixAxes&) {}
}
