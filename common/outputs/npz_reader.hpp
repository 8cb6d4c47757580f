#pragma once
// Reads back a matrix archive a run wrote (npz_writer.hpp), so that a picture
// can be painted again without the sequence: its members stored, or deflated
// where NumPy wrote the archive again compressed.

#include <string>
#include <vector>

#include "analysis/combined_matrix.hpp"

namespace dnaspec {

struct SavedMatrix {
    CombinedMatrix matrix;  // values; the extremes are not set
    std::vector<double> frequency;
    std::vector<long long> start;
    std::vector<long long> end;
    std::string meta;  // the UTF-8 JSON text
};

// The archive at path. Throws the Option failure, naming path, when it cannot
// be opened, is not a zip archive, or lacks a member of the right dtype and
// shape: values (float32, rows x columns), frequency (float64, rows), start
// and end (int64, columns) and meta (one bytes element).
SavedMatrix read_npz(const std::string& path);

}  // namespace dnaspec
