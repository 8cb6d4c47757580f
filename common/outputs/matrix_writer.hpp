#pragma once
// A run's combined values as numbers rather than colours, for analysis
// elsewhere: a NumPy .npy array, or a tab-separated table. Both hold the rows
// in the same order, row 0 (the lowest frequency) first.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "analysis/combined_matrix.hpp"

namespace dnaspec {

// NumPy format version 1.0: the magic, the header dictionary (descr '<f4',
// not Fortran order, shape (rows, columns)) padded so that the values start
// at a multiple of 64 bytes, then the values as little-endian float32, row
// after row. Throws what the sink throws.
void write_npy(ByteSink& sink, const CombinedMatrix& matrix);

// The same header for any array: descr in NumPy's notation ('<f8', '<i8',
// '|S12'), shape its lengths (one for a vector); the values follow in C
// order (the last index fastest), or in Fortran order (the first fastest):
// a matrix streamed column after column as its columns are computed, which
// NumPy reads as the same array.
enum class NpyOrder { row_after_row, column_after_column };
void write_npy_header(ByteSink& sink, std::string_view descr, std::span<const std::size_t> shape,
                      NpyOrder order = NpyOrder::row_after_row);

// The values of a block of a matrix's columns after a column-after-column
// header: each column's rows in turn, as little-endian float32.
void write_npy_columns(ByteSink& sink, const CombinedMatrix& block);

// The values after such a header: little-endian float32 ('<f4'), float64
// ('<f8') or int64 ('<i8').
void write_npy_values(ByteSink& sink, std::span<const float> values);
void write_npy_values(ByteSink& sink, std::span<const double> values);
void write_npy_values(ByteSink& sink, std::span<const long long> values);

// Each of comments as a line of its own after "# " (line breaks in it become
// spaces), then a header line "frequency" then the position of every column; then one line
// a row: its frequency in cycles per base, then its values. Fields are
// separated by tabs, lines end in '\n'; every number is printed in the
// shortest form that reads back (strtof, strtod) to the same value. The axes
// must hold one frequency a row and one position a column. Throws what the
// sink throws.
void write_tsv(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes,
               const std::vector<std::string>& comments = {});

}  // namespace dnaspec
