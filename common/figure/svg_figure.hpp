#pragma once
// The figure for papers and web pages: one self-contained SVG document. The
// plot is content's PNG, embedded as a data URI and drawn unsmoothed, one
// cell per plot point; axes, ticks, the colour bar and all text are vectors
// placed by figure_layout, every text carrying its own font size and anchor.

#include <string>

#include "figure/figure_layout.hpp"

namespace dnaspec {

// The document text of content's figure, laid out by figure_layout(content);
// its root element states the size in the user's unit. Needs columns and
// rows of at least 1 and the png to be their picture.
std::string svg_figure(const FigureContent& content);

}  // namespace dnaspec
