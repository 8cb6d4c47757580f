#pragma once
// Dense two- and three-dimensional arrays: one zero-filled block of elements,
// a table of row pointers into it, and (for a cube) a table of plane pointers
// into the row table, so m[r][c] and cube[p][r][c] index the block directly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dnaspec {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

template <class T>
struct Matrix {
    std::unique_ptr<T[], FreeDeleter> block;      // rows x cols elements, row-major
    std::unique_ptr<T*[], FreeDeleter> row_table;  // row_table[r] = block + r * cols
    int rows = 0;
    int cols = 0;

    explicit operator bool() const { return row_table != nullptr; }
    T* operator[](std::ptrdiff_t r) const { return row_table[r]; }
    T* data() const { return block.get(); }
};

template <class T>
struct Cube {
    Matrix<T> matrix;                                // planes * rows rows of cols elements
    std::unique_ptr<T**[], FreeDeleter> plane_table;  // plane_table[p] = &row_table[p * rows]
    int planes = 0;
    int rows = 0;
    int cols = 0;

    explicit operator bool() const { return plane_table != nullptr; }
    T** operator[](std::ptrdiff_t p) const { return plane_table[p]; }
    T* data() const { return matrix.data(); }
};

namespace detail {
// Zero-filled storage for count elements of elem_size bytes, or null when the
// count is negative or its byte size cannot be represented or allocated.
inline void* zeroed_block(std::int64_t count, std::size_t elem_size) {
    if (count < 0) return nullptr;
    const auto n = static_cast<std::uint64_t>(count);
    if (n > static_cast<std::uint64_t>(PTRDIFF_MAX) / elem_size) return nullptr;
    return std::calloc(n == 0 ? 1 : static_cast<std::size_t>(n), elem_size);
}
}  // namespace detail

// A rows x cols matrix of zeros; an empty Matrix (false) when the sizes are
// negative or the storage cannot be had. Nothing stays allocated on failure.
template <class T>
Matrix<T> alloc_matrix(int rows, int cols) {
    Matrix<T> m;
    if (rows < 0 || cols < 0) return m;
    const std::int64_t count = static_cast<std::int64_t>(rows) * cols;
    m.block.reset(static_cast<T*>(detail::zeroed_block(count, sizeof(T))));
    if (!m.block) return m;
    m.row_table.reset(static_cast<T**>(detail::zeroed_block(rows, sizeof(T*))));
    if (!m.row_table) {
        m.block.reset();
        return m;
    }
    for (std::int64_t r = 0; r < rows; ++r) m.row_table[r] = m.block.get() + r * cols;
    m.rows = rows;
    m.cols = cols;
    return m;
}

// A planes x rows x cols cube of zeros built on one matrix of planes * rows
// rows; an empty Cube (false) when any size does not fit or any allocation fails.
template <class T>
Cube<T> alloc_cube(int planes, int rows, int cols) {
    Cube<T> cube;
    if (planes < 0 || rows < 0) return cube;
    const std::int64_t all_rows = static_cast<std::int64_t>(planes) * rows;
    if (all_rows > INT32_MAX) return cube;
    cube.matrix = alloc_matrix<T>(static_cast<int>(all_rows), cols);
    if (!cube.matrix) return cube;
    cube.plane_table.reset(static_cast<T***>(detail::zeroed_block(planes, sizeof(T**))));
    if (!cube.plane_table) {
        cube.matrix = Matrix<T>{};
        return cube;
    }
    for (std::int64_t p = 0; p < planes; ++p)
        cube.plane_table[p] = cube.matrix.row_table.get() + p * rows;
    cube.planes = planes;
    cube.rows = rows;
    cube.cols = cols;
    return cube;
}

// Planes 1 to 4 hold the spectra of A, C, G and T, plane 0 the combined value.
using SpectrumCube = Cube<float>;

}  // namespace dnaspec
