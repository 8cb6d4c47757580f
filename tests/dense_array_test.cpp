/*
 * Checks that matrices and cubes keep their elements in one contiguous block reached through
 * tables of row and plane pointers, and that an impossible size gives an empty result. The layout
 * tests compare addresses or write through the indices and read back through data(). The failure
 * and empty-dimension tests then separate a refused size from a valid one that holds nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "common/dense_array.hpp"
#include "tests/test_support.hpp"

namespace dnaspec {
namespace {

TEST(AllocMatrix, RowPointersStepThroughOneZeroedBlock) {
    const Matrix<std::int16_t> m = alloc_matrix<std::int16_t>(3, 4);
    ASSERT_TRUE(m);
    const auto* base = reinterpret_cast<const unsigned char*>(m.data());
    // Four 16-bit columns take 8 bytes, so row r starts 8 * r bytes into the block.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(m[r]), base + 8 * r);
    // 3 rows of 8 bytes make the 24 bytes checked.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(base[i], 0) << "byte " << i;
}

TEST(AllocCube, PlaneTablePointsIntoRowTable) {
    const Cube<std::uint8_t> cube = alloc_cube<std::uint8_t>(2, 3, 4);
    ASSERT_TRUE(cube);
    // Plane 0 owns row entries 0 to 2, so plane 1 begins at entry 3.
    EXPECT_EQ(cube.plane_table[1], cube.matrix.row_table.get() + 3);
    // Element (1, 2, 3) is number (1 * 3 + 2) * 4 + 3 = 23, the last of 24. The cube being const
    // does not make its elements const.
    cube[1][2][3] = 77;
    EXPECT_EQ(cube.data()[23], 77);
    EXPECT_EQ(cube[0][0], cube.data());
}

TEST(AllocCube, ElementAddressIsRowMajorOverTheBlock) {
    const SpectrumCube cube = alloc_cube<float>(5, 7, 11);
    ASSERT_TRUE(cube);
    for (int p = 0; p < 5; ++p)
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 11; ++c) cube[p][r][c] = static_cast<float>(p * 1000 + r * 100 + c);
    // Reading starts after all writes, so two indices sharing an element would show as an
    // overwritten value; each value is unique to its indices.
    for (int p = 0; p < 5; ++p)
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 11; ++c)
                ASSERT_EQ(cube.data()[(p * 7 + r) * 11 + c], static_cast<float>(p * 1000 + r * 100 + c));
}

struct BadSize {
    int planes, rows, cols;
};

void PrintTo(const BadSize& s, std::ostream* os) { *os << s.planes << " x " << s.rows << " x " << s.cols; }

class AllocCubeFailure : public ::testing::TestWithParam<BadSize> {};

TEST_P(AllocCubeFailure, ReturnsEmpty) {
    const BadSize s = GetParam();
    const SpectrumCube cube = alloc_cube<float>(s.planes, s.rows, s.cols);
    EXPECT_FALSE(cube);
    // A failure must leave no half-built result: neither the block nor the row table remains.
    EXPECT_EQ(cube.data(), nullptr);
    EXPECT_EQ(cube.matrix.row_table, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AllocCubeFailure,
                         ::testing::Values(BadSize{5, 2147483647, 2147483647},  // byte size overflows
                                           BadSize{5, 1 << 30, 4},              // planes x rows overflows 32 bits
                                           BadSize{5, -1, 10}, BadSize{5, 10, -3},
                                           BadSize{-1, 3, 3}),
                         [](const ::testing::TestParamInfo<BadSize>& test_info) {
                             const BadSize& s = test_info.param;
                             // Test names may hold letters, digits and underscores, so negative
                             // sizes cannot be written with their sign.
                             return "planes" + testing::number_name(s.planes) + "_rows" + testing::number_name(s.rows) +
                                    "_cols" + testing::number_name(s.cols);
                         });

TEST(AllocMatrix, EmptyDimensionsAreValid) {
    const Matrix<double> m = alloc_matrix<double>(0, 5);
    // Zero rows still test true, which lets a caller tell an empty matrix from a failed
    // allocation.
    EXPECT_TRUE(m);
    EXPECT_EQ(m.rows, 0);
}

}  // namespace
}  // namespace dnaspec
