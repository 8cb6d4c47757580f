#include "picture/geometry.hpp"

#include <cstdint>

#include "base/run_failure.hpp"

namespace dnaspec {

PlotGeometry plot_geometry(int frequency_points, int display_columns, int sequence_length, int seq_offset) {
    PlotGeometry g;
    g.frequency_points = frequency_points;
    g.display_columns = display_columns;
    g.sequence_length = sequence_length;
    g.seq_offset = seq_offset;
    // Summed in 64 bits: an offset near the 32-bit limit must not wrap.
    g.label_digits = static_cast<std::int64_t>(seq_offset) + sequence_length > 9 ? 2 : 1;
    const std::int64_t rows = static_cast<std::int64_t>(frequency_points) + 55;
    std::int64_t columns = static_cast<std::int64_t>(display_columns) + 68 + 8 * (g.label_digits / 2);
    if (columns % 4 != 0) columns += 4 - columns % 4;
    // The BMP size fields hold 32 bits: a larger picture cannot be stored.
    if (rows > INT32_MAX || columns > INT32_MAX || rows * columns > (UINT32_MAX - 54) / 3) fail_memory();
    g.image_rows = static_cast<int>(rows);
    g.image_columns = static_cast<int>(columns);
    return g;
}

}  // namespace dnaspec
