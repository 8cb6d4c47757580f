#pragma once
// Which spectrum row and which window position each point of the plot shows.
// The plot reads row trunc(f x row_ratio) and position trunc(p x column_ratio),
// the ratios rounded to single precision; a row or position outside the
// computed data (the ratio rounding up past the end, or an empty record)
// reads as all-zero spectra. The drivers and the renderer share this rule.
// Summarised columns (mean, max) instead share out the positions exactly,
// in integers: each column stands for a stretch of them.

#include <vector>

namespace dnaspec {

inline constexpr int no_source = -1;

// For each of the plot_count plot lines, the source index in [0, source_count)
// it reads, or no_source. ratio = (source_count - 1) / (plot_count - 1) in
// single precision; plot_count is at least 2.
std::vector<int> plot_sources(int source_count, int plot_count);

// The source index every plot line stands for, truncated from the same
// product as plot_sources but without its bounds: the index it reads where
// it reads one, and the one it would read otherwise.
std::vector<long long> plot_positions(int source_count, int plot_count);

// Positions first .. end - 1.
struct PositionStretch {
    long long first = 0;
    long long end = 0;
};

// The stretches summarised columns stand for. Column c of columns lies on
// the axis at c (positions - 1) / (columns - 1), the first column on the
// first position and the last on the last; each column stands for the
// positions nearer to it than to any other column (one half-way between two
// goes to the later), so the stretches partition the positions, the first
// and last half as long as the others. Where columns outnumber positions, a
// column no position is nearer to stands for the one position nearest to it
// (half-way: the later). A single column stands for every position; no
// positions give empty stretches.
std::vector<PositionStretch> column_partition(int positions, int columns);

// Columns first .. first + count - 1 of column_partition(positions,
// columns), their positions counted from position from.
std::vector<PositionStretch> column_partition_part(int positions, int columns, int first, int count, long long from);

// The column nearest to position under column_partition's placing of the
// columns (half-way: the later); a position before the first or after the
// last is nearest to the first or the last column.
long long column_nearest(long long position, int positions, int columns);

}  // namespace dnaspec
