#include "picture/geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

constexpr std::int64_t least_canvas_columns = 180;

int label_digits_of(int sequence_length, int seq_offset) {
    // Summed in 64 bits: an offset near the 32-bit limit must not wrap.
    return static_cast<std::int64_t>(seq_offset) + sequence_length > 9 ? 2 : 1;
}

}  // namespace

CanvasSize canvas_size(int frequency_points, int display_columns, int sequence_length, int seq_offset) {
    CanvasSize size;
    size.rows = static_cast<std::int64_t>(frequency_points) + 55;
    size.columns =
        static_cast<std::int64_t>(display_columns) + 68 + 8 * (label_digits_of(sequence_length, seq_offset) / 2);
    // A plot narrower than the positional form's least (summarised columns
    // as asked) keeps room beside it for the captions and labels.
    size.columns = std::max<std::int64_t>(size.columns, least_canvas_columns);
    if (size.columns % 4 != 0) size.columns += 4 - size.columns % 4;
    return size;
}

bool fits_bmp(const CanvasSize& size) {
    // The BMP size fields hold 32 bits: a larger picture cannot be stored.
    return size.rows <= INT32_MAX && size.columns <= INT32_MAX && size.rows * size.columns <= (UINT32_MAX - 54) / 3;
}

PlotGeometry plot_geometry(int frequency_points, int display_columns, int sequence_length, int seq_offset) {
    PlotGeometry g;
    g.frequency_points = frequency_points;
    g.display_columns = display_columns;
    g.sequence_length = sequence_length;
    g.seq_offset = seq_offset;
    g.label_digits = label_digits_of(sequence_length, seq_offset);
    const CanvasSize size = canvas_size(frequency_points, display_columns, sequence_length, seq_offset);
    // Must come before the casts below, which lose nothing only because both sizes are known to
    // fit 32 bits.
    if (!fits_bmp(size)) fail_memory();
    g.image_rows = static_cast<int>(size.rows);
    g.image_columns = static_cast<int>(size.columns);
    return g;
}

int largest_fitting_columns(const std::function<bool(int)>& fits) {
    constexpr int least = 256;
    if (!fits(least)) return 0;
    int low = least;  // fits
    int high = std::numeric_limits<int>::max();
    if (fits(high)) return high;
    // Bisection: low always fits and high never does, so when they are neighbours low is the
    // answer. At most 31 halvings are needed.
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

}  // namespace dnaspec
