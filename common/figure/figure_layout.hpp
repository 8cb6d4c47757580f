#pragma once
// Where every part of the vector figure stands: the plot, its four axes, the
// colour bar and the title. Pure geometry in CSS pixels (the figure's user
// units), y growing downwards from the figure's top left, so that the
// document writer only prints it and the tests read it without any XML.
// A label's width is estimated as 0.6 em per character; its height as 1 em,
// 0.8 em above the baseline and 0.2 em below.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "figure/figure_size.hpp"
#include "picture/axes.hpp"
#include "picture/colour_map.hpp"

namespace dnaspec {

struct LinearScale {
    double min_value = 0;  // the combined value painted blue
    double max_value = 0;  // painted red
};
struct LogScale {
    double range_db = 40;  // decibels below the largest value painted blue
};
struct LevelScale {  // the log scale between fixed limits
    double low_db = 0;   // 10 log10 of the value painted at the lower end
    double high_db = 0;  // at the upper end
};
using FigureScale = std::variant<LinearScale, LogScale, LevelScale>;

// The colour bar's two ends in its own unit: the combined value, dB below the
// largest value (-range_db to 0), or dB.
struct ScaleEnds {
    double low = 0;
    double high = 0;
};
ScaleEnds scale_ends(const FigureScale& scale);

// The colour bar's caption: what the combined value is (quantity, such as
// "Σ|X|²") and its unit, then the map and the ends ("Σ|X|², dB below max,
// viridis, -24 to 0"); without a quantity "Combined value" or the unit, the
// scale, the map and the ends ("Combined value: linear, viridis, 0 to 5.9").
std::string colour_bar_caption(const FigureScale& scale, ColourMap colours, std::string_view quantity = {});

// The caption's first part alone, which a named quantity's caption is cut
// to where the whole would not stay legible: the quantity and its unit
// ("Σ|X|², dB below max").
std::string colour_bar_unit(const FigureScale& scale, std::string_view quantity);

// A gene of the lane beneath the plot.
enum class LaneStrand { forward, reverse, unknown };
struct LaneFeature {
    long long first = 0;  // the first and last positions covered, as the position axis counts them
    long long last = 0;
    LaneStrand strand = LaneStrand::unknown;
    std::string name;
};

// What the pipeline hands over to draw one figure.
struct FigureContent {
    std::string png;               // the plot, one pixel per point, top row first, PNG encoded
    int columns = 0;               // plot points across: the PNG's width, at least 1
    int rows = 0;                  // frequency points, 0 to 0.5 cycles/base bottom to top: its height
    long long first_position = 0;  // record coordinate of the first plot column
    long long last_position = 0;   // of the last column, not below first_position
    FigureScale scale;
    ColourMap colours = ColourMap::hue;  // the map the plot is painted with
    std::string quantity;  // what the combined value is, for the colour bar ("Σ|X|²"); empty: unnamed
    std::string title;  // plain text (escaped on output), empty for none
    FigureLength width;
    FigureLength height;
    // How the figure was made, for its <metadata> and <desc>; empty for none.
    std::string software;     // program and version
    std::string command;      // the command line, quoted for the shell
    std::string description;  // a sentence on what the figure shows
    // With an annotation, the genes of a lane beneath the plot (none on the record: an empty lane).
    std::optional<std::vector<LaneFeature>> genes;
};

// One tick: offset in px along its axis from the axis' start (the left end,
// or the bottom end of an upright axis).
struct AxisTick {
    double offset = 0;
    std::string label;
};

struct FigureAxis {
    std::vector<AxisTick> ticks;  // by increasing offset
    double font_size = 0;         // of the labels, px
};

// The estimated length of text set in font_size px: 0.6 em per character
// (UTF-8 sequence).
double label_width(std::string_view text, double font_size);

// The step between position ticks, in bases: the smallest 1, 2 or 5 x 10^k
// whose labels, font_size px, leave a gap of one character between
// neighbours on an axis of length px across columns plot points that show
// first to last. Columns are drawn as equal cells, the position of each
// column at its cell's centre.
long long position_label_step(long long first, long long last, int columns, double length, double font_size);

// Every multiple of step from first - 1 to last that falls on the axis
// (within the cells of the first and last columns), labelled in the unit of position_unit with the
// decimals the step needs, the same on the whole axis. A single column or
// first == last gives one tick, at the centre, for first.
FigureAxis position_axis(long long first, long long last, int columns, double length, double font_size, long long step);


// Ticks at 0, 0.1, ... 0.5 cycles/base (0.25 or 0.5 apart where the labels
// would not fit) on an upright axis of length px across rows frequency points.
FigureAxis frequency_axis(int rows, double length, double font_size);

// Ticks at periods 1/f in bases: 2, 3, 4, 5, 10, ... as many as fit, the
// more telling periods first, on the same axis as frequency_axis.
FigureAxis period_axis(int rows, double length, double font_size);

// Ticks at round values of the colour bar, from the value painted blue at
// offset 0 to that painted red at offset length: the combined value, or dB
// from -range_db to 0, or dB between the limits. A scale with no range gives one tick at its bottom.
FigureAxis colour_bar_axis(const FigureScale& scale, double length, double font_size);

enum class TextAnchor { start, middle, end };

struct PlacedText {
    std::string text;
    double x = 0;  // the anchor point on the baseline
    double y = 0;
    double font_size = 0;  // px
    TextAnchor anchor = TextAnchor::start;
    bool upright = false;  // turned a quarter to the left, reading upwards
};

struct Box {
    double x = 0;  // left
    double y = 0;  // top
    double width = 0;
    double height = 0;
};

// The estimated box of a placed text (see the size estimate above).
Box text_box(const PlacedText& text);

struct TickMark {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct FigureLayout {
    double width = 0;   // px; at least the requested size, more only where a
    double height = 0;  // figure too small to hold its text must grow
    Box plot;
    Box colour_bar;
    std::optional<Box> gene_lane;  // beneath the plot, where the content has genes
    FigureAxis position;   // along the plot's bottom edge, from its left
    FigureAxis frequency;  // along its left edge, from its bottom
    FigureAxis period;     // along its right edge, from its bottom
    FigureAxis colour;     // along the colour bar's right edge, from its bottom
    std::vector<TickMark> tick_marks;
    std::vector<PlacedText> texts;  // title, every label and the captions
};

// The layout of content's figure (its png is not read).
FigureLayout figure_layout(const FigureContent& content);

}  // namespace dnaspec
