/*
 * Maps plot lines to source indices by truncating the line number times one ratio. Both functions
 * take that ratio from the same helper, so their indices agree wherever plot_sources gives one.
 */
#include "analysis/sampling.hpp"

namespace dnaspec {

namespace {

float source_ratio(int source_count, int plot_count) {
    return static_cast<float>(static_cast<double>(source_count - 1) / static_cast<double>(plot_count - 1));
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

}  // namespace dnaspec
