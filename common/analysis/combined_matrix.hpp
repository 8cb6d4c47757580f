#pragma once
// The combined value of every plot point, the numbers the colours are made
// from: rows x columns single-precision values, row 0 the lowest frequency,
// column 0 the first position shown. The extremes are those the colour scale
// uses: the lowest value starts from 1e8 and the highest from 0, so a picture
// whose values all lie above 1e8 keeps 1e8 as its lowest.

#include <cstddef>
#include <vector>

#include "base/unfilled_vector.hpp"

namespace dnaspec {

struct CombinedMatrix {
    int rows = 0;
    int columns = 0;
    // Row-major, rows x columns. Sized without a zero-fill: whoever sizes it
    // writes every cell.
    UnfilledVector<float> values;
    float min_value = 100000000.0f;
    float max_value = 0.0f;

    float at(int row, int column) const {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
};

// What each row and column of a matrix stands for: the frequency of every
// row in cycles per base, and the position of every column in the record's
// own coordinates, seq_offset included: the window it shows where it shows
// one, the first position of its stretch where it summarises one; a column
// stands for the positions from its own up to the next greater one.
struct MatrixAxes {
    std::vector<double> row_frequency;
    std::vector<long long> column_position;
    long long end_position = 0;  // one past the last position drawn: columns at or beyond it show nothing
};

}  // namespace dnaspec
