/*
 * Loads a whole .npy file, checks its header text and copies the values into a matrix held row
 * after row, transposing when the file is in column order. A bad signature or missing shape ends
 * the load early, while other mismatches fail the test and let reading go on.
 */
#include "npy_matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.hpp"

namespace dnaspec::testing {

NpyMatrix load_npy(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    NpyMatrix m;
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "\x93NUMPY\x01\x00", 8) != 0) {
        ADD_FAILURE() << "not a version 1.0 .npy file";
        return m;
    }
    // The length is stored low byte first: bytes 118 and 0 mean 118, which puts the values at 128,
    // a multiple of 64.
    const std::size_t header_length = bytes[8] | (bytes[9] << 8);
    const std::string header(bytes.begin() + 10, bytes.begin() + 10 + static_cast<std::ptrdiff_t>(header_length));
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos) << header;
    const bool column_order = header.find("'fortran_order': True") != std::string::npos;
    EXPECT_TRUE(column_order || header.find("'fortran_order': False") != std::string::npos) << header;
    const std::size_t shape = header.find("'shape': (");
    EXPECT_NE(shape, std::string::npos) << header;
    if (shape == std::string::npos) return m;
    std::sscanf(header.c_str() + shape, "'shape': (%d, %d)", &m.rows, &m.columns);
    const std::size_t data = 10 + header_length;
    EXPECT_EQ(data % 64, 0u);
    EXPECT_EQ(bytes.size() - data, static_cast<std::size_t>(m.rows) * m.columns * 4);
    m.values.resize(static_cast<std::size_t>(m.rows) * m.columns);
    // The smaller size bounds the copy, so values the file lacks stay at the zero resize gave
    // them.
    std::memcpy(m.values.data(), bytes.data() + data, std::min(bytes.size() - data, m.values.size() * 4));
    if (column_order) {
        std::vector<float> by_rows(m.values.size());
        // For 2 rows and 3 columns, row 0 of column 1 moves from index 2 to index 1.
        for (std::size_t c = 0; c < static_cast<std::size_t>(m.columns); ++c)
            for (std::size_t r = 0; r < static_cast<std::size_t>(m.rows); ++r)
                by_rows[r * m.columns + c] = m.values[c * m.rows + r];
        m.values = std::move(by_rows);
        m.column_order = true;
    }
    return m;
}

}  // namespace dnaspec::testing
