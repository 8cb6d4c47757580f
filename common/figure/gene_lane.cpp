/*
 * Draws features as coloured boxes in one SVG group, over a thin line through the middle of the
 * lane. Each feature's ends are mapped to pixels on the plot's column scale and cut at the box,
 * and its strand then picks the half and the colour. The name goes into the box's title, and also
 * onto the box where there is room.
 */
#include "figure/gene_lane.hpp"

#include <algorithm>
#include <cstdio>

#include "figure/xml_text.hpp"

namespace dnaspec {
namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// Two halves of font_size + 2 and a margin of 1 px above and below: a font of 10 gives 26, from
// which gene_lane_svg gets back halves of 12, tall enough for a label.
double gene_lane_height(double font_size) { return 2 * (font_size + 2) + 2; }

std::string gene_lane_svg(const std::vector<LaneFeature>& features, const Box& box, long long first, long long last,
                          int columns, double font_size) {
    // Position p lies at its column's cell centre, as the axis places its ticks.
    const double cell = box.width / std::max(1, columns);
    const double span = static_cast<double>(std::max(1LL, last - first));
    // Positions 1 to 5 in 5 columns of 20 px put position 1 at 10 and position 5 at 90. With a
    // single column or position there is no scale, and everything falls on the middle.
    const auto x_of = [&](double p) {
        if (columns <= 1 || last <= first) return box.x + box.width / 2;
        return box.x + ((p - static_cast<double>(first)) / span * (columns - 1) + 0.5) * cell;
    };
    const double half = (box.height - 2) / 2;
    std::string svg = "<g class=\"genes\" font-family=\"sans-serif\" font-size=\"" + number(font_size) + "\">\n";
    svg += "<line x1=\"" + number(box.x) + "\" x2=\"" + number(box.x + box.width) + "\" y1=\"" +
           number(box.y + box.height / 2) + "\" y2=\"" + number(box.y + box.height / 2) +
           "\" stroke=\"#999\" stroke-width=\"0.5\"/>\n";
    for (const LaneFeature& feature : features) {
        if (feature.last < first || feature.first > last) continue;
        // Half a position more on either side makes the box cover whole cells: in that example a
        // feature at position 1 alone runs from 0 to 20.
        const double left = std::max(box.x, x_of(static_cast<double>(feature.first) - 0.5));
        const double right = std::min(box.x + box.width, x_of(static_cast<double>(feature.last) + 0.5));
        // A gene far narrower than a pixel still leaves a visible sliver.
        const double width = std::max(0.5, right - left);
        const double top = feature.strand == LaneStrand::reverse ? box.y + 1 + half : box.y + 1;
        const double height = feature.strand == LaneStrand::unknown ? 2 * half : half;
        const char* fill = feature.strand == LaneStrand::forward   ? "#2a9d5c"
                           : feature.strand == LaneStrand::reverse ? "#c8553d"
                                                                   : "#777777";
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(width) +
               "\" height=\"" + number(height) + "\" fill=\"" + fill + "\"><title>" + escaped(feature.name) +
               "</title></rect>\n";
        // The label needs 2 px to spare across the box. SVG places text by its baseline, so 0.35
        // of the font size below the middle centres it by eye.
        if (!feature.name.empty() && label_width(feature.name, font_size) + 2 <= width && height >= font_size)
            svg += "<text x=\"" + number(left + width / 2) + "\" y=\"" + number(top + height / 2 + 0.35 * font_size) +
                   "\" text-anchor=\"middle\" fill=\"white\">" + escaped(feature.name) + "</text>\n";
    }
    return svg + "</g>\n";
}

}  // namespace dnaspec
