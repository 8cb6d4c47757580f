#pragma once
// Which spectrum row and which window position each point of the plot shows.
// The plot reads row trunc(f x row_ratio) and position trunc(p x column_ratio),
// the ratios rounded to single precision; a row or position outside the
// computed data (the ratio rounding up past the end, or an empty record)
// reads as all-zero spectra. The drivers and the renderer share this rule.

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

}  // namespace dnaspec
