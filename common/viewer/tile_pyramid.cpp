/*
 * Builds every zoom level in a single pass over the windows. add folds a window into the open
 * column of each level, and close_column turns that column's sums or maxima into tile values,
 * handing the tile to tile_done_ once it is full or its level ends. Exactly windows_ windows must
 * be added, in position order, before finish, which only checks the count.
 */
#include "viewer/tile_pyramid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace dnaspec {

// Halves, rounding up, until a level fits one tile: 1000 windows with 256-column tiles give 1000,
// 500, 250. tile_columns must be at least 1, since one column halves to one and the loop would not
// end.
std::vector<long long> pyramid_level_columns(long long windows, int tile_columns) {
    std::vector<long long> columns = {std::max(1LL, windows)};
    while (columns.back() > tile_columns) columns.push_back((columns.back() + 1) / 2);
    return columns;
}

TilePyramid::TilePyramid(int rows, long long windows, int tile_columns, LevelReduction reduction,
                         std::function<void(const PyramidTile&)> tile_done)
    : rows_(rows),
      windows_(std::max(1LL, windows)),
      tile_columns_(tile_columns),
      reduction_(reduction),
      tile_done_(std::move(tile_done)),
      columns_(pyramid_level_columns(windows, tile_columns)),
      levels_(columns_.size()) {
    const auto r = static_cast<std::size_t>(rows);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        Level& level = levels_[k];
        level.sum.assign(r, 0.0);
        level.largest.assign(r, 0.0f);
        level.tile.level = static_cast<int>(k);
        level.tile.values.rows = rows;
        level.tile.values.columns = static_cast<int>(std::min<long long>(tile_columns, columns_[k]));
        level.tile.values.values.resize(r * static_cast<std::size_t>(level.tile.values.columns));
    }
}

void TilePyramid::add(std::span<const float> window) {
    if (window.size() != static_cast<std::size_t>(rows_) || added_ >= windows_)
        throw std::logic_error("a pyramid window of the wrong size, or past the last");
    const bool valued = !std::isnan(window[0]);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        Level& level = levels_[k];
        if (valued) {
            for (std::size_t f = 0; f < window.size(); ++f) {
                level.sum[f] += static_cast<double>(window[f]);
                // largest is not cleared when a column closes; the count of 0 makes the column's
                // first valued window overwrite what is left there.
                if (level.count == 0 || window[f] > level.largest[f]) level.largest[f] = window[f];
            }
            ++level.count;
        }
    }
    ++added_;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const long long span = 1LL << k;
        // The last window closes a partly filled column: with 5 windows, level 1 closes after 2, 4
        // and 5, giving its 3 columns.
        if (added_ % span == 0 || added_ == windows_) close_column(static_cast<int>(k));
    }
}

void TilePyramid::close_column(int k) {
    Level& level = levels_[static_cast<std::size_t>(k)];
    CombinedMatrix& values = level.tile.values;
    const long long in_tile = level.column % tile_columns_;
    for (std::size_t f = 0; f < level.sum.size(); ++f) {
        const float value = level.count == 0 ? std::numeric_limits<float>::quiet_NaN()
                            : reduction_ == LevelReduction::mean
                                ? static_cast<float>(level.sum[f] / static_cast<double>(level.count))
                                : level.largest[f];
        values.values[f * static_cast<std::size_t>(values.columns) + static_cast<std::size_t>(in_tile)] = value;
        level.sum[f] = 0.0;
    }
    level.count = 0;
    ++level.column;
    const long long level_columns = columns_[static_cast<std::size_t>(k)];
    if (level.column % tile_columns_ != 0 && level.column != level_columns) return;
    // column already points past the one just closed, hence the - 1.
    level.tile.index = (level.column - 1) / tile_columns_;
    level.tile.first_column = level.tile.index * tile_columns_;
    // The tile's buffer is reused for the next tile, so its values hold only during this call.
    tile_done_(level.tile);
    const long long left = level_columns - level.column;
    // The last tile may be narrower, and its width is also the row stride, so it shrinks before
    // the next column is stored: 600 columns leave 88 after two tiles of 256.
    if (left > 0 && left < values.columns) {
        values.columns = static_cast<int>(left);
        values.values.resize(static_cast<std::size_t>(values.rows) * static_cast<std::size_t>(left));
    }
}

void TilePyramid::finish() {
    if (added_ != windows_) throw std::logic_error("a pyramid finished before its last window");
}

}  // namespace dnaspec
