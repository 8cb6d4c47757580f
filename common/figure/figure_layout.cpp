// Longer than most: the figure's layout is one computation, every box, tick
// and caption placed from the sizes of the others.

#include "figure/figure_layout.hpp"
#include "figure/gene_lane.hpp"

#include "picture/axes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dnaspec {

namespace {

// Text sizes in points, chosen to stay readable (journals ask for 6 to 8 pt)
// when the figure is printed one column wide. A narrower figure scales its
// text, gaps and marks with its width, down to a floor that stays legible,
// so that the plot keeps room for its labels.
constexpr double px_per_pt = 96.0 / 72.0;
constexpr double nominal_label_font = 7 * px_per_pt;
constexpr double nominal_caption_font = 8 * px_per_pt;
constexpr double nominal_title_font = 8 * px_per_pt;
constexpr double least_text_scale = 0.6;
// Below this share of its size a colour bar's caption gives only its quantity and unit.
constexpr double least_caption_share = 0.8;

constexpr double em_per_character = 0.6;
constexpr double ascent_em = 0.8;
constexpr double descent_em = 0.2;

// Lengths in px at the nominal text size.
struct FigureMetrics {
    double label_font = nominal_label_font;
    double caption_font = nominal_caption_font;
    double title_font = nominal_title_font;
    double margin = 4;
    double tick_length = 3;
    double label_gap = 2;    // from a tick's end to its label
    double caption_gap = 3;  // from the labels to their caption
    double colour_bar_gap = 8;
    double colour_bar_width = 10;
    double smallest_plot = 16;  // a figure too small for its text keeps at least this much plot
};

// The metrics of a figure width px wide: the nominal ones from the default
// width up, scaled with the width below it.
FigureMetrics metrics_for(double width) {
    const double scale = std::clamp(width / length_px(default_figure_width()), least_text_scale, 1.0);
    FigureMetrics m;
    for (double* length : {&m.label_font, &m.caption_font, &m.title_font, &m.margin, &m.tick_length, &m.label_gap,
                           &m.caption_gap, &m.colour_bar_gap, &m.colour_bar_width})
        *length *= scale;
    return m;
}

// Upright labels sit one above the other: a line of text and a fifth of one between.
constexpr double upright_pitch_em = 1.2;
constexpr int most_colour_intervals = 5;

constexpr long long largest_step = 1000000000000000000LL;

// The offset of value on an axis of length px divided into points equal
// cells, first at the centre of the first cell and last at that of the last.
double cell_offset(double value, double first, double last, int points, double length) {
    if (points < 2 || !(last > first)) return length / 2;
    return ((value - first) / (last - first) * (points - 1) + 0.5) * (length / points);
}

long long next_round_step(long long step) {
    long long power = 1;
    while (step / power >= 10) power *= 10;
    return step / power == 2 ? 5 * power : 2 * step;
}

std::string fixed_label(double value, int decimals) {
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return std::string(digits, result.ptr);
}

std::string scientific_label(double value, int decimals) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, decimals);
    return std::string(digits, result.ptr);
}

std::string general_label(double value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 4);
    return std::string(digits, result.ptr);
}

double label_gap_across(double font_size) { return em_per_character * font_size; }

// Neighbouring labels along a line leave at least one character between them.
bool labels_apart(const FigureAxis& axis) {
    for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
        const double needed =
            (label_width(axis.ticks[i - 1].label, axis.font_size) + label_width(axis.ticks[i].label, axis.font_size)) /
                2 +
            label_gap_across(axis.font_size);
        if (axis.ticks[i].offset - axis.ticks[i - 1].offset < needed) return false;
    }
    return true;
}

bool upright_apart(const FigureAxis& axis) {
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        if (axis.ticks[i].offset - axis.ticks[i - 1].offset < upright_pitch_em * axis.font_size) return false;
    return true;
}

double widest_label(const FigureAxis& axis) {
    double widest = 0;
    for (const AxisTick& tick : axis.ticks) widest = std::max(widest, label_width(tick.label, axis.font_size));
    return widest;
}

// The nominal size, or less so that text fits in room px.
double fitted_size(std::string_view text, double nominal, double room) {
    const double width = label_width(text, nominal);
    return width > room && width > 0 ? nominal * room / width : nominal;
}

struct RoundStep {
    int mantissa;  // 1, 2 or 5
    int exponent;
    double value() const {
        return exponent < 0 ? mantissa / std::pow(10.0, -exponent) : mantissa * std::pow(10.0, exponent);
    }
};

RoundStep round_step_at_least(double least) {
    RoundStep step{1, static_cast<int>(std::floor(std::log10(least)))};
    while (step.value() < least)
        step = step.mantissa == 1   ? RoundStep{2, step.exponent}
               : step.mantissa == 2 ? RoundStep{5, step.exponent}
                                    : RoundStep{1, step.exponent + 1};
    return step;
}

void add_text(FigureLayout& layout, std::string text, double x, double y, double font_size, TextAnchor anchor,
              bool upright = false) {
    layout.texts.push_back({std::move(text), x, y, font_size, anchor, upright});
}

}  // namespace

double label_width(std::string_view text, double font_size) {
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return static_cast<double>(characters) * em_per_character * font_size;
}

FigureAxis position_axis(long long first, long long last, int columns, double length, double font_size,
                         long long step) {
    FigureAxis axis{{}, font_size};
    const int exponent = position_unit_exponent(last);
    const int decimals = position_label_decimals(exponent, step);
    if (columns < 2 || last <= first) {
        axis.ticks.push_back({length / 2, scaled_position_label(first, exponent, exponent)});
        return axis;
    }
    // The axis runs from half a cell before first to half a cell after last.
    const double half_cell = static_cast<double>(last - first) / (columns - 1) / 2;
    const auto lowest =
        static_cast<long long>(std::floor((static_cast<double>(first) - half_cell) / static_cast<double>(step)));
    const auto highest =
        static_cast<long long>(std::ceil((static_cast<double>(last) + half_cell) / static_cast<double>(step)));
    for (long long k = lowest; k <= highest; ++k) {
        const long long position = k * step;
        // No coordinate beyond the record's, save the 0 its count starts from.
        if (position < first - 1 || position > last) continue;
        const double offset =
            cell_offset(static_cast<double>(position - first), 0, static_cast<double>(last - first), columns, length);
        if (offset >= 0 && offset <= length)
            axis.ticks.push_back({offset, scaled_position_label(position, exponent, decimals)});
    }
    return axis;
}

long long position_label_step(long long first, long long last, int columns, double length, double font_size) {
    if (columns < 2 || last <= first) return 1;
    const double px_per_base = length * (columns - 1) / columns / static_cast<double>(last - first);
    // No label is narrower than one character: steps closer than that and
    // the gap need not be tried, which bounds the ticks any try lays out.
    const double narrowest = label_width("0", font_size) + label_gap_across(font_size);
    long long step = 1;
    while (step < largest_step && static_cast<double>(step) * px_per_base < narrowest) step = next_round_step(step);
    while (step < largest_step && !labels_apart(position_axis(first, last, columns, length, font_size, step)))
        step = next_round_step(step);
    return step;
}

FigureAxis frequency_axis(int rows, double length, double font_size) {
    // Steps in hundredths of a cycle per base, with the decimals each needs.
    constexpr std::array<std::array<int, 2>, 3> steps{{{10, 1}, {25, 2}, {50, 1}}};
    FigureAxis axis{{}, font_size};
    for (const auto& [hundredths, decimals] : steps) {
        axis.ticks.clear();
        for (int h = 0; h <= 50; h += hundredths) {
            const double frequency = h / 100.0;
            axis.ticks.push_back({cell_offset(frequency, 0, 0.5, rows, length), fixed_label(frequency, decimals)});
        }
        if (upright_apart(axis)) return axis;
    }
    axis.ticks.resize(1);
    return axis;
}

FigureAxis period_axis(int rows, double length, double font_size) {
    // The periods a reader looks for first (the codon's 3, the helix's 10,
    // the round numbers), then those that fill the gaps between them.
    constexpr std::array<int, 17> periods{2, 3, 4, 5, 10, 20, 50, 100, 200, 500, 1000, 6, 8, 12, 15, 30, 40};
    FigureAxis axis{{}, font_size};
    for (const int period : periods) {
        const double offset = cell_offset(1.0 / period, 0, 0.5, rows, length);
        const bool clear = std::all_of(axis.ticks.begin(), axis.ticks.end(), [&](const AxisTick& tick) {
            return std::abs(tick.offset - offset) >= upright_pitch_em * font_size;
        });
        if (clear && offset >= 0 && offset <= length) axis.ticks.push_back({offset, std::to_string(period)});
    }
    std::sort(axis.ticks.begin(), axis.ticks.end(),
              [](const AxisTick& a, const AxisTick& b) { return a.offset < b.offset; });
    return axis;
}

ScaleEnds scale_ends(const FigureScale& scale) {
    if (const auto* linear = std::get_if<LinearScale>(&scale)) return {linear->min_value, linear->max_value};
    if (const auto* log = std::get_if<LogScale>(&scale)) return {-log->range_db, 0.0};
    const auto& level = std::get<LevelScale>(scale);
    return {level.low_db, level.high_db};
}

std::string colour_bar_unit(const FigureScale& scale, std::string_view quantity) {
    const bool linear = std::holds_alternative<LinearScale>(scale);
    const bool below_largest = std::holds_alternative<LogScale>(scale);
    if (quantity.empty()) return linear ? "Combined value" : below_largest ? "dB relative to maximum" : "dB";
    return std::string(quantity) + (linear ? "" : below_largest ? ", dB below max" : ", dB");
}

std::string colour_bar_caption(const FigureScale& scale, ColourMap colours, std::string_view quantity) {
    const ScaleEnds ends = scale_ends(scale);
    // A named quantity's caption leaves the scale out, short enough to stay
    // legible beside the plot: dB says the scale is the log one.
    std::string caption = colour_bar_unit(scale, quantity);
    if (quantity.empty()) caption += std::holds_alternative<LinearScale>(scale) ? ": linear" : ": log";
    caption += ", " + std::string(colour_map_name(colours));
    return caption + ", " + general_label(ends.low) + " to " + general_label(ends.high);
}

FigureAxis colour_bar_axis(const FigureScale& scale, double length, double font_size) {
    const auto [low, high] = scale_ends(scale);
    FigureAxis axis{{}, font_size};
    if (!(high > low) || !std::isfinite(high - low)) {
        axis.ticks.push_back({0, general_label(low)});
        return axis;
    }
    const int intervals =
        std::clamp(static_cast<int>(length / (upright_pitch_em * font_size)), 1, most_colour_intervals);
    const RoundStep step = round_step_at_least((high - low) / intervals);
    // Fixed decimals while the labels stay short, powers of ten beyond.
    const bool scientific = step.exponent < -4 || step.exponent > 6;
    const double largest = std::max(std::abs(low), std::abs(high));
    const int significant = std::max(0, static_cast<int>(std::floor(std::log10(largest))) - step.exponent);
    const double size = step.value();
    const auto lowest = static_cast<long long>(std::ceil(low / size - 1e-9));
    const auto highest = static_cast<long long>(std::floor(high / size + 1e-9));
    for (long long k = lowest; k <= highest; ++k) {
        const double multiple = static_cast<double>(k * step.mantissa);
        const double value =
            step.exponent < 0 ? multiple / std::pow(10.0, -step.exponent) : multiple * std::pow(10.0, step.exponent);
        const double offset = std::clamp((value - low) / (high - low) * length, 0.0, length);
        axis.ticks.push_back({offset, scientific ? scientific_label(value, significant)
                                                 : fixed_label(value, std::max(0, -step.exponent))});
    }
    if (axis.ticks.empty()) axis.ticks.push_back({0, general_label(low)});
    return axis;
}

Box text_box(const PlacedText& text) {
    const double width = label_width(text.text, text.font_size);
    const double start = text.anchor == TextAnchor::start ? 0 : text.anchor == TextAnchor::middle ? -width / 2 : -width;
    const double ascent = ascent_em * text.font_size;
    const double descent = descent_em * text.font_size;
    if (!text.upright) return {text.x + start, text.y - ascent, width, ascent + descent};
    // Turned a quarter left: the line reads up the page, the glyphs' tops point left.
    return {text.x - ascent, text.y - start - width, ascent + descent, width};
}

FigureLayout figure_layout(const FigureContent& content) {
    FigureLayout layout;
    layout.width = length_px(content.width);
    layout.height = length_px(content.height);
    const FigureMetrics m = metrics_for(layout.width);
    const double label_font = m.label_font;
    const double caption_font = m.caption_font;
    const double margin = m.margin;
    const double tick_length = m.tick_length;
    const double caption_gap = m.caption_gap;
    const double colour_bar_width = m.colour_bar_width;

    // Top to bottom: the title, the plot (whose upright labels reach half a
    // line above and below it), the position labels and caption.
    const double title_size = fitted_size(content.title, m.title_font, layout.width - 2 * margin);
    const double overhang = label_font / 2 + 1;
    layout.plot.y = margin + (content.title.empty() ? 0 : title_size) + overhang;
    // A gene lane lies between the plot and its position axis.
    const double lane = content.genes ? gene_lane_height(label_font) + m.label_gap : 0;
    const double position_labels_top = lane + tick_length + m.label_gap + overhang;
    const double below_plot = position_labels_top + label_font + caption_gap + caption_font + margin;
    layout.plot.height = std::max(m.smallest_plot, layout.height - layout.plot.y - below_plot);
    layout.height = std::max(layout.height, layout.plot.y + layout.plot.height + below_plot);

    layout.frequency = frequency_axis(content.rows, layout.plot.height, label_font);
    layout.period = period_axis(content.rows, layout.plot.height, label_font);
    layout.colour = colour_bar_axis(content.scale, layout.plot.height, label_font);

    // Left to right: frequency caption and labels, the plot, period labels
    // and caption, the colour bar, its labels and caption.
    const double beside_labels = tick_length + m.label_gap;
    const double caption_room = caption_font + caption_gap;
    layout.plot.x = margin + caption_room + widest_label(layout.frequency) + beside_labels;
    const double period_caption_x = beside_labels + widest_label(layout.period) + caption_gap;
    const double colour_bar_x = period_caption_x + caption_font + m.colour_bar_gap;
    const double colour_caption_x =
        colour_bar_x + colour_bar_width + beside_labels + widest_label(layout.colour) + caption_gap;
    const double right_of_plot = colour_caption_x + caption_font + margin;
    layout.plot.width = std::max(m.smallest_plot, layout.width - layout.plot.x - right_of_plot);
    layout.width = std::max(layout.width, layout.plot.x + layout.plot.width + right_of_plot);
    const double plot_right = layout.plot.x + layout.plot.width;
    const double plot_bottom = layout.plot.y + layout.plot.height;
    layout.colour_bar = {plot_right + colour_bar_x, layout.plot.y, colour_bar_width, layout.plot.height};
    if (content.genes)
        layout.gene_lane = Box{layout.plot.x, plot_bottom + m.label_gap, layout.plot.width, gene_lane_height(label_font)};
    const double axis_top = plot_bottom + lane;

    const long long first = content.first_position;
    const long long last = content.last_position;
    layout.position = position_axis(first, last, content.columns, layout.plot.width, label_font,
                                    position_label_step(first, last, content.columns, layout.plot.width, label_font));
    // A label at either end may not leave the figure.
    std::erase_if(layout.position.ticks, [&](const AxisTick& tick) {
        const double half = label_width(tick.label, label_font) / 2;
        const double x = layout.plot.x + tick.offset;
        return x - half < margin || x + half > layout.width - margin;
    });

    if (!content.title.empty())
        add_text(layout, content.title, layout.width / 2, margin + ascent_em * title_size, title_size,
                 TextAnchor::middle);

    const double label_lift = (ascent_em - descent_em) / 2 * label_font;  // centres a label's box on its tick
    for (const AxisTick& tick : layout.position.ticks) {
        const double x = layout.plot.x + tick.offset;
        layout.tick_marks.push_back({x, axis_top, x, axis_top + tick_length});
        add_text(layout, tick.label, x, plot_bottom + position_labels_top + ascent_em * label_font, label_font,
                 TextAnchor::middle);
    }
    const auto upright_axis = [&](const FigureAxis& axis, double edge, double direction, TextAnchor anchor) {
        for (const AxisTick& tick : axis.ticks) {
            const double y = plot_bottom - tick.offset;
            layout.tick_marks.push_back({edge, y, edge + direction * tick_length, y});
            add_text(layout, tick.label, edge + direction * beside_labels, y + label_lift, label_font, anchor);
        }
    };
    upright_axis(layout.frequency, layout.plot.x, -1, TextAnchor::end);
    upright_axis(layout.period, plot_right, 1, TextAnchor::start);
    upright_axis(layout.colour, layout.colour_bar.x + colour_bar_width, 1, TextAnchor::start);

    const double middle_y = layout.plot.y + layout.plot.height / 2;
    const auto upright_caption = [&](std::string text, double left) {
        const double size = fitted_size(text, caption_font, layout.plot.height);
        add_text(layout, std::move(text), left + ascent_em * size, middle_y, size, TextAnchor::middle, true);
    };
    upright_caption("Frequency (cycles/base)", margin);
    upright_caption("Period (bp)", plot_right + period_caption_x);
    // A caption too long to stay legible beside the bar names only its quantity and unit.
    std::string colour_caption = colour_bar_caption(content.scale, content.colours, content.quantity);
    if (!content.quantity.empty() &&
        fitted_size(colour_caption, caption_font, layout.plot.height) < least_caption_share * caption_font)
        colour_caption = colour_bar_unit(content.scale, content.quantity);
    upright_caption(std::move(colour_caption), plot_right + colour_caption_x);

    const std::string position_caption = "Position (" + std::string(position_unit(last)) + ")";
    const double centre_x = layout.plot.x + layout.plot.width / 2;
    const double room = 2 * std::min(centre_x - margin, layout.width - margin - centre_x);
    const double size = fitted_size(position_caption, caption_font, room);
    add_text(layout, position_caption, centre_x,
             plot_bottom + position_labels_top + label_font + caption_gap + ascent_em * size, size, TextAnchor::middle);
    return layout;
}

}  // namespace dnaspec
