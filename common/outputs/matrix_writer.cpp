/*
 * Writes matrices to a ByteSink as NumPy .npy or as tab-separated text. An .npy file is one header
 * followed by exactly the values its shape promises, in the order it names: write_npy does both,
 * while a caller working block by block writes the header itself and then passes the blocks in
 * order. Text numbers go through append_number and binary values through write_little_endian, so
 * neither the locale nor the machine's byte order affects the output.
 */
#include "outputs/matrix_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

namespace dnaspec {
namespace {

// NumPy aligns the data of the arrays it writes to 64 bytes.
constexpr std::size_t npy_alignment = 64;
// The explicit length keeps the final zero byte, where a plain C string would end.
constexpr std::string_view npy_magic("\x93NUMPY\x01\x00", 8);  // magic, then version 1.0

// to_chars gives the shortest text that reads back as the same value; 32 characters hold any
// integer or floating-point value passed here, so the result needs no error check.
template <class Number>
void append_number(std::string& out, Number value) {
    std::array<char, 32> text;
    const std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

// The values go out a block at a time, each turned little-endian.
template <class Value, class Bits>
void write_little_endian(ByteSink& sink, std::span<const Value> values) {
    std::array<std::uint8_t, 4096> block;
    constexpr std::size_t width = sizeof(Bits);
    // 1024 four-byte or 512 eight-byte values; both divide 4096 evenly, so no value is split
    // between blocks.
    constexpr std::size_t per_block = block.size() / width;
    for (std::size_t first = 0; first < values.size(); first += per_block) {
        const std::size_t n = std::min(per_block, values.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            // bit_cast needs Bits to be as wide as Value. The lowest byte goes first: 1.0f,
            // 0x3F800000, is stored as 00 00 80 3F.
            const auto bits = std::bit_cast<Bits>(values[first + i]);
            for (std::size_t b = 0; b < width; ++b) block[width * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        sink.write(std::span<const std::uint8_t>(block.data(), width * n));
    }
}

}  // namespace

void write_npy_header(ByteSink& sink, std::string_view descr, std::span<const std::size_t> shape, NpyOrder order) {
    std::string header = "{'descr': '";
    header += descr;
    header += order == NpyOrder::column_after_column ? "', 'fortran_order': True, 'shape': ("
                                                     : "', 'fortran_order': False, 'shape': (";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) header += ", ";
        append_number(header, shape[i]);
    }
    // A tuple of one needs its comma.
    header += shape.size() == 1 ? ",), }" : "), }";
    // Magic and version, the 2-byte header length, the header and its '\n'.
    const std::size_t unpadded = npy_magic.size() + 2 + header.size() + 1;
    // Example: "<f4" with shape (256, 1000), row order, gives 64 characters of header and 75 bytes
    // unpadded, so 53 spaces bring the total to 128. The outer % adds none when the length already
    // fits.
    header.append((npy_alignment - unpadded % npy_alignment) % npy_alignment, ' ');
    header += '\n';
    sink.write(npy_magic);
    // The stored length counts the padding and the '\n', 118 in that example.
    put_u16le(sink, static_cast<std::uint16_t>(header.size()));
    sink.write(header);
}

void write_npy(ByteSink& sink, const CombinedMatrix& matrix) {
    const std::size_t shape[] = {static_cast<std::size_t>(matrix.rows), static_cast<std::size_t>(matrix.columns)};
    write_npy_header(sink, "<f4", shape);
    write_npy_values(sink, matrix.values);
}

// Needs a header written with NpyOrder::column_after_column; successive blocks then simply
// continue the array.
void write_npy_columns(ByteSink& sink, const CombinedMatrix& block) {
    std::vector<float> column(static_cast<std::size_t>(block.rows));
    for (int c = 0; c < block.columns; ++c) {
        for (int f = 0; f < block.rows; ++f) column[static_cast<std::size_t>(f)] = block.at(f, c);
        write_npy_values(sink, column);
    }
}

void write_npy_values(ByteSink& sink, std::span<const float> values) {
    write_little_endian<float, std::uint32_t>(sink, values);
}

void write_npy_values(ByteSink& sink, std::span<const double> values) {
    write_little_endian<double, std::uint64_t>(sink, values);
}

void write_npy_values(ByteSink& sink, std::span<const long long> values) {
    write_little_endian<long long, std::uint64_t>(sink, values);
}

void write_tsv(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes,
               const std::vector<std::string>& comments) {
    std::string line;
    for (const std::string& comment : comments) {
        line += "# ";
        // Line breaks become spaces, so a comment cannot spill onto a line without its "# ".
        for (const char c : comment) line += c == '\n' || c == '\r' ? ' ' : c;
        line += '\n';
    }
    line += "frequency";
    for (const long long position : axes.column_position) {
        line += '\t';
        append_number(line, position);
    }
    line += '\n';
    sink.write(line);
    for (int r = 0; r < matrix.rows; ++r) {
        line.clear();
        // axes must hold a frequency for every row, and a position for every column if the heading
        // is to line up.
        append_number(line, axes.row_frequency[static_cast<std::size_t>(r)]);
        for (int c = 0; c < matrix.columns; ++c) {
            line += '\t';
            append_number(line, matrix.at(r, c));
        }
        line += '\n';
        sink.write(line);
    }
}

}  // namespace dnaspec
