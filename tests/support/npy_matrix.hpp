#pragma once
// Reads back a .npy matrix the programs wrote: version 1.0, little-endian
// float32, rows x columns, its values starting at a multiple of 64 bytes,
// row after row or (as a run without a picture streams them) column after column.

#include <filesystem>
#include <vector>

namespace dnaspec::testing {

struct NpyMatrix {
    int rows = 0, columns = 0;
    std::vector<float> values;  // row after row, however the file held them
    bool column_order = false;  // the file's: Fortran order
};

// Loads path, failing the current test (and returning what it could read)
// when the header is not what the programs write.
NpyMatrix load_npy(const std::filesystem::path& path);

}  // namespace dnaspec::testing
