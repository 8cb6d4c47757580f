#pragma once
// The levels of a zoomable spectrogram. Level 0 has one column a window, the
// windows step positions apart; each coarser level has one column for two of
// the finer level's, up to the first level that fits in one tile. A column
// of level k stands for windows c 2^k .. (c + 1) 2^k - 1 and its value is
// their mean (their sum in increasing position order, in double precision,
// over their count) or their largest value, the windows without a value left
// out: the value the picture gives a column of those windows, so that a level
// reads as the picture drawn at its many columns, and its columns are the
// means (maxima) of the finer level's, weighted by their windows. A level is
// handed out a tile at a time as its columns complete, so that no level is
// ever held whole.

#include <functional>
#include <span>
#include <vector>

#include "analysis/combined_matrix.hpp"

namespace dnaspec {

enum class LevelReduction { mean, max };

// The columns of every level over windows windows (at least 1), finest first.
std::vector<long long> pyramid_level_columns(long long windows, int tile_columns);

// Columns first_column .. first_column + values.columns - 1 of a level, the
// tile's index being first_column / tile_columns; values is rows x columns,
// row 0 the lowest frequency, NaN where no window of a column has a value.
struct PyramidTile {
    int level = 0;
    long long index = 0;
    long long first_column = 0;
    CombinedMatrix values;
};

class TilePyramid {
public:
    TilePyramid(int rows, long long windows, int tile_columns, LevelReduction reduction,
                std::function<void(const PyramidTile&)> tile_done);

    // The rows values of the next window in position order; NaN values: a
    // window without a value (all of its rows are).
    void add(std::span<const float> window);

    // Hands out the last tile of every level; every window must have come.
    void finish();

    const std::vector<long long>& level_columns() const { return columns_; }

private:
    struct Level {
        std::vector<double> sum;
        std::vector<float> largest;
        long long count = 0;   // windows with a value in the open column
        long long column = 0;  // the open column
        PyramidTile tile;
    };
    void close_column(int k);

    int rows_;
    long long windows_;
    int tile_columns_;
    LevelReduction reduction_;
    std::function<void(const PyramidTile&)> tile_done_;
    std::vector<long long> columns_;
    std::vector<Level> levels_;
    long long added_ = 0;
};

}  // namespace dnaspec
