#pragma once
// The numbers of a run with their axes and how they were made, in one NumPy
// archive (.npz): a zip file of .npy members, stored, that numpy.load reads
// with no pickle. Written in one pass into any sink: each member is made
// twice, once to learn its length and CRC-32 for the zip headers that go
// before it and once into the file, so nothing is held beyond the matrix.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/combined_matrix.hpp"
#include "outputs/byte_sink.hpp"

namespace dnaspec {

// A member of a zip archive: its name and what writes its bytes. write must
// give the same bytes each time it is called.
struct ZipMember {
    std::string name;
    std::function<void(ByteSink&)> write;
};

// A zip archive of members, stored (no compression), dated 1980-01-01 so
// that equal contents give equal files; Zip64 fields where a length or an
// offset needs them. Throws what the sink throws.
void write_zip(ByteSink& sink, const std::vector<ZipMember>& members);

// The stretch of positions [start, end) each column of a matrix stands for,
// in the axes' coordinates: from its position up to the next greater
// position a column shows, the last to axes.end_position; a column at or
// past end_position shows nothing and stands for an empty stretch there.
struct ColumnStretches {
    std::vector<long long> start;
    std::vector<long long> end;
};
ColumnStretches column_stretches(const MatrixAxes& axes);

// The archive's members: values.npy (float32, rows x columns, NaN for no
// data), frequency.npy (float64, a row each), start.npy and end.npy (int64,
// a column each) and meta.npy (one '|S' element: meta's bytes, UTF-8 JSON).
void write_npz(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes, const std::string& meta);

}  // namespace dnaspec
