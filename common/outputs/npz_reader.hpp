#pragma once
// Reads back a matrix archive a run wrote (npz_writer.hpp), so that a picture
// can be painted again without the sequence: its members stored, or deflated
// where NumPy wrote the archive again compressed. The archive may come from
// anyone, so nothing it declares is trusted before it is checked.

#include <functional>
#include <string>
#include <vector>

#include "analysis/combined_matrix.hpp"

namespace dnaspec {

struct SavedMatrix {
    CombinedMatrix matrix;  // values; the extremes are not set
    std::vector<double> frequency;
    std::vector<long long> start;
    std::vector<long long> end;
    std::string meta;  // the UTF-8 JSON text, up to its first NUL
};

// One past the last position the saved columns stand for: the end of the
// last column that stands for any positions (the first column's start where
// none does).
long long end_position(const SavedMatrix& saved);

// What is known of an archive before its arrays are read: its meta and the
// shape of its values, as their headers declare them.
struct NpzShape {
    const std::string& meta;
    int rows;
    int columns;
};

// The archive at path. Throws the Option failure, naming path, when it cannot
// be opened, is not a zip archive, or lacks a member of the right dtype and
// shape: values (float32, rows x columns), frequency (float64, rows), start
// and end (int64, columns) and meta (one bytes element), each with a header
// NumPy would load. Its content must be a run's: values finite or NaN,
// frequencies finite, non-negative and never decreasing, each column's start
// at most its end, starts and ends never decreasing, all within 32-bit
// positions. check, where given, sees the meta and shape once they are read
// and before any other array is, and refuses what the caller cannot use by
// throwing.
SavedMatrix read_npz(const std::string& path, const std::function<void(const NpzShape&)>& check = {});

}  // namespace dnaspec
