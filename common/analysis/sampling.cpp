/*
 * Relates the rows and columns of a plot to the source rows and positions behind them. One pair of
 * functions scales by a single-precision ratio and truncates, giving one source per plot point;
 * the others split the positions among columns in exact integer arithmetic and find the column
 * nearest a position. In both schemes the first and last plot points stand for the two ends of the
 * source, up to the ratio's rounding.
 */
#include "analysis/sampling.hpp"

#include <algorithm>

namespace dnaspec {

namespace {

float source_ratio(int source_count, int plot_count) {
    // The rounding to float is part of the result: 8 sources on 11 points give 0.7f, slightly
    // below 0.7, so point 10 scales to 6.9999999 and truncates to 6.
    return static_cast<float>(static_cast<double>(source_count - 1) / static_cast<double>(plot_count - 1));
}

// ceil(numerator / denominator). The products passed stay below 2^63:
// factors below 2^32 and 2^31.
unsigned long long ceil_quotient(unsigned long long numerator, unsigned long long denominator) {
    return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

}  // namespace

std::vector<int> plot_sources(int source_count, int plot_count) {
    const float ratio = source_ratio(source_count, plot_count);
    std::vector<int> source(static_cast<std::size_t>(plot_count), no_source);
    for (int p = 0; p < plot_count; ++p) {
        const double scaled = static_cast<double>(p) * static_cast<double>(ratio);
        // Bounds are tested on the double, so the truncation below stays in range.
        if (scaled > -1.0 && scaled < static_cast<double>(source_count)) {
            const int s = static_cast<int>(scaled);
            if (s >= 0 && s < source_count) source[static_cast<std::size_t>(p)] = s;
        }
    }
    return source;
}

std::vector<long long> plot_positions(int source_count, int plot_count) {
    const float ratio = source_ratio(source_count, plot_count);
    std::vector<long long> positions(static_cast<std::size_t>(plot_count));
    for (int p = 0; p < plot_count; ++p)
        positions[static_cast<std::size_t>(p)] =
            static_cast<long long>(static_cast<double>(p) * static_cast<double>(ratio));
    return positions;
}

std::vector<PositionStretch> column_partition(int positions, int columns) {
    std::vector<PositionStretch> stretches(static_cast<std::size_t>(std::max(0, columns)));
    if (positions <= 0 || columns <= 0) return stretches;
    // Handled apart because d below would be 0.
    if (columns == 1) {
        stretches[0] = {0, positions};
        return stretches;
    }
    // Column c lies at c n / d; the boundary before it, half-way from the
    // column before, at (2c - 1) n / 2d, belongs to c.
    const auto n = static_cast<unsigned long long>(positions - 1);
    const auto d = static_cast<unsigned long long>(columns - 1);
    // With 10 positions and 4 columns, n = 9 and d = 3: the boundaries are 2, 5 and 8, and the
    // stretches [0, 2), [2, 5), [5, 8) and [8, 10).
    const auto boundary = [&](unsigned long long c) { return static_cast<long long>(ceil_quotient((2 * c - 1) * n, 2 * d)); };
    long long first = 0;
    for (int c = 0; c < columns; ++c) {
        const auto at = static_cast<unsigned long long>(c);
        const long long end = c + 1 < columns ? boundary(at + 1) : positions;
        if (first < end) {
            stretches[static_cast<std::size_t>(c)] = {first, end};
        } else {
            // With more columns than positions some stretches come out empty; such a column shows
            // its nearest position, which another column also holds. For 3 positions and 5
            // columns, column 1 gets [1, 2), the same as column 2.
            const auto nearest = static_cast<long long>((2 * at * n + d) / (2 * d));
            stretches[static_cast<std::size_t>(c)] = {nearest, nearest + 1};
        }
        first = end;
    }
    return stretches;
}

// Columns outside the plot are dropped, so fewer than count may return. Subtracting from makes the
// stretches relative to that position.
std::vector<PositionStretch> column_partition_part(int positions, int columns, int first, int count, long long from) {
    const std::vector<PositionStretch> all = column_partition(positions, columns);
    std::vector<PositionStretch> part;
    for (int c = std::max(0, first); c < std::min(columns, first + count); ++c)
        part.push_back({all[static_cast<std::size_t>(c)].first - from, all[static_cast<std::size_t>(c)].end - from});
    return part;
}

long long column_nearest(long long position, int positions, int columns) {
    if (columns <= 1 || positions <= 1 || position <= 0) return 0;
    if (position >= positions - 1) return columns - 1;
    // Position v is nearest to column v d / n, rounded half up.
    const auto n = static_cast<unsigned long long>(positions - 1);
    const auto d = static_cast<unsigned long long>(columns - 1);
    // Rounding half up matches the boundaries of column_partition: of 10 positions on 4 columns,
    // position 2 gives 21 / 18, column 1, whose stretch starts at 2.
    return static_cast<long long>((2 * static_cast<unsigned long long>(position) * d + n) / (2 * n));
}

}  // namespace dnaspec
