#pragma once
// The figure for papers and web pages: one self-contained SVG document. The
// plot is content's PNG, embedded as a data URI and drawn unsmoothed, one
// cell per plot point; axes, ticks, the colour bar and all text are vectors
// placed by figure_layout, every text carrying its own font size and anchor.
// A figure that says how it was made carries a <desc> and a <metadata>.

#include <string>

#include "figure/figure_layout.hpp"

namespace dnaspec {

// The document around the plot's PNG: before_plot ends where the base64
// text of the PNG goes (inside the data URI), after_plot follows it, so that
// the PNG can be streamed into the file without being held.
struct SvgParts {
    std::string before_plot;
    std::string after_plot;
};

// The document text of content's figure, laid out by figure_layout(content);
// its root element states the size in the user's unit. Needs columns and
// rows of at least 1; content.png is not read.
SvgParts svg_figure_parts(const FigureContent& content);

// The whole document with content.png, which must be the plot's picture.
std::string svg_figure(const FigureContent& content);

}  // namespace dnaspec
