#pragma once
// The matrix a repaint paints: one archive as saved, or several pieces of
// one record's column grid (drawn with --record-columns) gathered into the
// matrix of the columns they cover, which for the whole grid is the whole
// record's run's, to the bit.

#include <functional>
#include <span>
#include <string>

#include "outputs/npz_reader.hpp"
#include "outputs/provenance.hpp"

namespace dnaspec {

struct GatheredMatrix {
    SavedMatrix saved;
    // What the matrix states of itself: a piece's meta, for the columns
    // covered. Pieces that cover the whole grid state the whole run (no
    // region, no record_grid); a stretch of it keeps the grid with its first
    // column, and its region is the positions its columns cover.
    Provenance meta;
};

// Reads the archives at paths, in order. meta_of checks each archive's meta
// and shape before its arrays are read, and gives its provenance (it throws
// what it refuses). Several archives must be pieces of one run's grid (the
// same program, version, record, window, order, rows, summary, step, taper,
// frequencies and grid), each beginning at the column after the last of the
// one before; throws the Option failure naming the first that is not.
GatheredMatrix read_matrix_pieces(
    std::span<const std::string> paths,
    const std::function<Provenance(const std::string& path, const NpzShape& shape)>& meta_of);

}  // namespace dnaspec
