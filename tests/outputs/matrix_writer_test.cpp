/*
 * Checks that a matrix survives being written as .npy and as tab-separated text, down to the bits
 * of each float that is not a NaN. The matrices come from one repeatable generator, are written
 * into a string sink, and are then decoded by code independent of the writers: by hand for the
 * .npy bytes, by numpy where it is installed, and by strtod and strtof for the text. The text
 * tests also pin the layout, with positions across the header and frequencies down the first
 * column.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/matrix_writer.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Values that a careless print would not read back: long decimal forms,
// the extremes of float, subnormals, negative zero, infinities and NaN.
constexpr float awkward_values[] = {0.1f,
                                    1.0f / 3.0f,
                                    16777217.0f,
                                    3.4028235e38f,
                                    1.17549435e-38f,
                                    1.4e-45f,
                                    8.0e-44f,
                                    -0.0f,
                                    0.0f,
                                    -2.7182817f,
                                    123456.79f,
                                    1e8f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    9.9999994e-9f};

// Fills the cells row after row, first with the 16 awkward values and then with generated bit
// patterns. The state starts at 99 in each call, so a shape gives the same matrix every time. A
// matrix of fewer than 16 cells holds just the first of the awkward values, which the tests of
// exact text rely on.
CombinedMatrix matrix_of(int rows, int columns) {
    CombinedMatrix matrix;
    matrix.rows = rows;
    matrix.columns = columns;
    std::uint32_t state = 99u;
    for (int i = 0; i < rows * columns; ++i) {
        constexpr std::size_t awkward = std::size(awkward_values);
        if (static_cast<std::size_t>(i) < awkward) {
            matrix.values.push_back(awkward_values[i]);
        } else {
            // Unsigned arithmetic wraps at 32 bits, which is what keeps this sequence well
            // defined.
            state = state * 1664525u + 1013904223u;
            matrix.values.push_back(std::bit_cast<float>(state));  // any bit pattern
        }
    }
    return matrix;
}

// Any NaN matches any other, because text cannot be relied on to carry a NaN's payload bits.
// Everything else is compared by its bits, since == would take -0.0 for 0.0.
bool same_float(float a, float b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

std::string npy_bytes(const CombinedMatrix& matrix) {
    StringSink sink;
    write_npy(sink, matrix);
    return sink.take();
}

struct Shape {
    int rows, columns;
};

// Test names may hold letters and digits but no comma or space, hence "311x7".
std::string shape_name(const ::testing::TestParamInfo<Shape>& test_info) {
    return std::to_string(test_info.param.rows) + "x" + std::to_string(test_info.param.columns);
}

class Npy : public ::testing::TestWithParam<Shape> {};

// The magic, version and length take 10 bytes, and the dictionary, spaces and a line end must
// bring the start of the data to a multiple of 64. For a 1 by 1 matrix the dictionary has 59
// characters, so 58 spaces and the line end give a header of 118 and data from byte 128.
TEST_P(Npy, HeaderIsVersionOneWithTheShapePaddedTo64Bytes) {
    const Shape shape = GetParam();
    const std::string file = npy_bytes(matrix_of(shape.rows, shape.columns));
    ASSERT_GE(file.size(), 10u);
    // The length is given because the version ends in a zero byte, at which a plain literal would
    // be cut short.
    EXPECT_EQ(file.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t header_length =
        static_cast<unsigned char>(file[8]) | static_cast<std::size_t>(static_cast<unsigned char>(file[9])) << 8;
    const std::size_t data_start = 10 + header_length;
    EXPECT_EQ(data_start % 64, 0u);
    // With no cells, as in the 0 by 0 shape, the file ends where the header does.
    ASSERT_EQ(file.size(), data_start + 4u * static_cast<std::size_t>(shape.rows) * shape.columns);
    const std::string header = file.substr(10, header_length);
    const std::string dictionary = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(shape.rows) +
                                   ", " + std::to_string(shape.columns) + "), }";
    EXPECT_EQ(header.substr(0, dictionary.size()), dictionary);
    EXPECT_EQ(header.back(), '\n');
    // The last 1 leaves out the line end, so that what remains must be spaces alone.
    const std::string padding = header.substr(dictionary.size(), header.size() - dictionary.size() - 1);
    EXPECT_EQ(padding, std::string(padding.size(), ' '));
    EXPECT_LT(padding.size(), 64u);
}

TEST_P(Npy, ValuesAreLittleEndianFloat32RowAfterRow) {
    const Shape shape = GetParam();
    const CombinedMatrix matrix = matrix_of(shape.rows, shape.columns);
    const std::string file = npy_bytes(matrix);
    // Found from the end of the file, four bytes per value, so this test does not depend on the
    // header's length field.
    const std::size_t data_start = file.size() - 4u * matrix.values.size();
    for (int r = 0; r < shape.rows; ++r)
        for (int c = 0; c < shape.columns; ++c) {
            const std::size_t at = data_start + 4u * (static_cast<std::size_t>(r) * shape.columns + c);
            std::uint32_t bits = 0;
            // Taking the highest byte first builds the number in the same way on any machine: 0.1f
            // is stored as CD CC CC 3D and becomes 0x3DCCCCCD.
            for (int b = 3; b >= 0; --b) bits = bits << 8 | static_cast<unsigned char>(file[at + b]);
            EXPECT_TRUE(same_float(std::bit_cast<float>(bits), matrix.at(r, c))) << r << "," << c;
        }
}

// Shapes whose dictionaries need every amount of padding, and a matrix larger
// than the writer's block of values.
INSTANTIATE_TEST_SUITE_P(Shapes, Npy,
                         ::testing::Values(Shape{1, 1}, Shape{2, 3}, Shape{0, 0}, Shape{4, 1000}, Shape{311, 7},
                                           Shape{123456, 1}, Shape{1, 1234567}),
                         shape_name);

// The first Python with numpy: the one on the path, else the system's own
// (where the path leads to another installation); "" when there is none.
std::string python_with_numpy() {
    // The import itself is tried, so a missing interpreter and one without numpy both fail the
    // command and lead on to the next candidate.
    for (const std::string python : {"python3", "/usr/bin/python3"})
        if (std::system((python + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) return python;
    return "";
}

TEST(Npy, NumpyLoadsTheValues) {
    const std::string python = python_with_numpy();
    if (python.empty()) GTEST_SKIP() << "no python3 with numpy is installed";
    testing::ScratchDir dir;
    // The script below repeats this shape as literals, so the two must change together.
    const CombinedMatrix matrix = matrix_of(5, 7);
    testing::write_file(dir / "m.npy", npy_bytes(matrix));
    // The raw bits, as numpy's own reference.
    std::string raw(matrix.values.size() * 4, '\0');
    // The copy keeps the machine's byte order while the script reads '<u4', so the comparison
    // presumes a little-endian machine.
    std::memcpy(raw.data(), matrix.values.data(), raw.size());
    testing::write_file(dir / "m.raw", raw);
    // The values are compared as unsigned integers, because the NaN among them would not equal
    // itself as a float. The result reaches the test as the exit status, and an exception in numpy
    // also gives a status other than 0.
    const std::string script =
        "import numpy, sys\n"
        "a = numpy.load(sys.argv[1])\n"
        "b = numpy.fromfile(sys.argv[2], dtype='<u4').reshape(5, 7)\n"
        "ok = a.dtype == numpy.dtype('<f4') and a.shape == (5, 7) and a.flags['C_CONTIGUOUS']\n"
        "ok = ok and (a.view('<u4') == b).all()\n"
        "sys.exit(0 if ok else 1)\n";
    testing::write_file(dir / "check.py", script);
    const std::string command =
        python + " " + (dir / "check.py").string() + " " + (dir / "m.npy").string() + " " + (dir / "m.raw").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Splits text into lines and lines into fields. Empty fields are kept, so "a", two tabs and "b"
// give three fields, and a stray tab at a line's end would show as one field too many. The line
// end that closes the text adds no empty line.
std::vector<std::vector<std::string>> tsv_fields(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    return lines;
}

struct TsvCase {
    CombinedMatrix matrix;
    MatrixAxes axes;
    std::string text;
};

// rows x columns values; frequencies 0 to 0.5 in even steps, every other one
// moved to the next double so that its shortest form is long; positions
// every third base from first_position.
TsvCase tsv_of(int rows, int columns, long long first_position) {
    // At least two rows are needed, since the step between frequencies divides by rows - 1. Four
    // rows give 0, the double after 1/6, 1/3 and the double after 0.5.
    TsvCase c{matrix_of(rows, columns), {}, {}};
    for (int r = 0; r < rows; ++r) {
        const double even = 0.5 * r / (rows - 1);
        c.axes.row_frequency.push_back(r % 2 == 1 ? std::nextafter(even, 1.0) : even);
    }
    for (int p = 0; p < columns; ++p) c.axes.column_position.push_back(first_position + 3LL * p);
    StringSink sink;
    write_tsv(sink, c.matrix, c.axes);
    c.text = sink.take();
    return c;
}

TEST(Tsv, HeaderNamesTheFrequencyColumnThenEveryPosition) {
    const TsvCase c = tsv_of(3, 4, -2);
    EXPECT_EQ(c.text.substr(0, c.text.find('\n') + 1), "frequency\t-2\t1\t4\t7\n");
    EXPECT_EQ(c.text.back(), '\n');
}

TEST(Tsv, EveryNumberReadsBackToTheSameValue) {
    // The 99 cells go well past the 16 awkward values, and the positions start beyond the range of
    // 32 bits.
    const TsvCase c = tsv_of(9, 11, 40000000000LL);
    const auto lines = tsv_fields(c.text);
    ASSERT_EQ(lines.size(), 10u);
    for (int r = 0; r < 9; ++r) {
        const std::vector<std::string>& fields = lines[static_cast<std::size_t>(r) + 1];
        ASSERT_EQ(fields.size(), 12u) << "row " << r;
        char* end = nullptr;
        const double frequency = std::strtod(fields[0].c_str(), &end);
        // The parse must stop at the field's end, or trailing characters would go unnoticed.
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(frequency, c.axes.row_frequency[static_cast<std::size_t>(r)]) << fields[0];
        for (int col = 0; col < 11; ++col) {
            const std::string& field = fields[static_cast<std::size_t>(col) + 1];
            // Parsed straight to float: going through double could round twice and miss the last
            // bit.
            const float value = std::strtof(field.c_str(), &end);
            EXPECT_EQ(*end, '\0') << field;
            EXPECT_TRUE(same_float(value, c.matrix.at(r, col))) << "row " << r << " column " << col << ": " << field;
        }
    }
    EXPECT_EQ(lines[0][1], "40000000000");
}

TEST(Tsv, RowZeroTheLowestFrequencyComesFirstAsInTheNpy) {
    const TsvCase c = tsv_of(4, 2, 1);
    const auto lines = tsv_fields(c.text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1][0], "0");
    EXPECT_EQ(lines[2][0], "0.16666666666666669");  // the double after 1/6
    EXPECT_EQ(lines[3][0], "0.3333333333333333");
    EXPECT_EQ(lines[4][0], "0.5000000000000001");  // the double after 0.5
    EXPECT_EQ(lines[1][1], "0.1");
    EXPECT_EQ(lines[1][2], "0.33333334");
    EXPECT_EQ(lines[2][1], "16777216");  // 16777217 is no float
}

// With no columns the header has no tab after its first name.
TEST(Tsv, EmptyMatrixIsTheHeaderAlone) {
    StringSink sink;
    write_tsv(sink, CombinedMatrix{}, MatrixAxes{});
    EXPECT_EQ(sink.bytes(), "frequency\n");
}

}  // namespace
}  // namespace dnaspec
