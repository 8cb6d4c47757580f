#pragma once
// The gene lane beneath a figure's plot: each feature a box across the
// positions it covers, on the same position scale as the plot's columns,
// forward-strand genes in the upper half, reverse-strand ones in the lower,
// genes of no strand across both; a gene's name inside its box where it fits.

#include <string>
#include <vector>

#include "figure/figure_layout.hpp"

namespace dnaspec {

// The lane's height for labels of font_size px.
double gene_lane_height(double font_size);

// The lane's SVG elements in box, for a plot of columns cells showing
// positions first .. last; features outside them are left out and those
// reaching past them cut at the plot's edges.
std::string gene_lane_svg(const std::vector<LaneFeature>& features, const Box& box, long long first, long long last,
                          int columns, double font_size);

}  // namespace dnaspec
