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
constexpr std::string_view npy_magic("\x93NUMPY\x01\x00", 8);  // magic, then version 1.0

template <class Number>
void append_number(std::string& out, Number value) {
    std::array<char, 32> text;
    const std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

}  // namespace

void write_npy_header(ByteSink& sink, int rows, int columns, NpyOrder order) {
    std::string header = std::string("{'descr': '<f4', 'fortran_order': ") +
                         (order == NpyOrder::column_after_column ? "True" : "False") + ", 'shape': (";
    append_number(header, rows);
    header += ", ";
    append_number(header, columns);
    header += "), }";
    // Magic and version, the 2-byte header length, the header and its '\n'.
    const std::size_t unpadded = npy_magic.size() + 2 + header.size() + 1;
    header.append((npy_alignment - unpadded % npy_alignment) % npy_alignment, ' ');
    header += '\n';
    sink.write(npy_magic);
    put_u16le(sink, static_cast<std::uint16_t>(header.size()));
    sink.write(header);
}

namespace {

// count values, value(i) the i-th, out a block at a time, each turned little-endian.
template <class Value>
void write_float32(ByteSink& sink, std::size_t count, Value value) {
    std::array<std::uint8_t, 4096> block;
    constexpr std::size_t per_block = block.size() / 4;
    for (std::size_t first = 0; first < count; first += per_block) {
        const std::size_t n = std::min(per_block, count - first);
        for (std::size_t i = 0; i < n; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(value(first + i));
            for (std::size_t b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        sink.write(std::span<const std::uint8_t>(block.data(), 4 * n));
    }
}

}  // namespace

void write_npy(ByteSink& sink, const CombinedMatrix& matrix) {
    write_npy_header(sink, matrix.rows, matrix.columns, NpyOrder::row_after_row);
    write_float32(sink, matrix.values.size(), [&](std::size_t i) { return matrix.values[i]; });
}

void write_npy_columns(ByteSink& sink, const CombinedMatrix& block) {
    const auto rows = static_cast<std::size_t>(block.rows);
    write_float32(sink, block.values.size(), [&](std::size_t i) {
        return block.at(static_cast<int>(i % rows), static_cast<int>(i / rows));
    });
}

void write_tsv(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes) {
    std::string line = "frequency";
    for (const long long position : axes.column_position) {
        line += '\t';
        append_number(line, position);
    }
    line += '\n';
    sink.write(line);
    for (int r = 0; r < matrix.rows; ++r) {
        line.clear();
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
