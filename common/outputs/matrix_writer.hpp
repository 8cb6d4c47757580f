#pragma once
// A run's combined values as numbers rather than colours, for analysis
// elsewhere: a NumPy .npy array, or a tab-separated table. Both hold the rows
// in the same order, row 0 (the lowest frequency) first.

#include "outputs/byte_sink.hpp"
#include "analysis/combined_matrix.hpp"

namespace dnaspec {

// NumPy format version 1.0: the magic, the header dictionary (descr '<f4',
// not Fortran order, shape (rows, columns)) padded so that the values start
// at a multiple of 64 bytes, then the values as little-endian float32, row
// after row. Throws what the sink throws.
void write_npy(ByteSink& sink, const CombinedMatrix& matrix);

// The same array written as its columns are computed: the header of a
// rows x columns array whose values follow row after row, or column after
// column (Fortran order, which NumPy reads as the same array), then
// write_npy_columns for each block of columns in turn.
enum class NpyOrder { row_after_row, column_after_column };
void write_npy_header(ByteSink& sink, int rows, int columns, NpyOrder order);
void write_npy_columns(ByteSink& sink, const CombinedMatrix& block);

// A header line "frequency" then the position of every column; then one line
// a row: its frequency in cycles per base, then its values. Fields are
// separated by tabs, lines end in '\n'; every number is printed in the
// shortest form that reads back (strtof, strtod) to the same value. The axes
// must hold one frequency a row and one position a column. Throws what the
// sink throws.
void write_tsv(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes);

}  // namespace dnaspec
