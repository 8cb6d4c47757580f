#include "figure/svg_figure.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf8.hpp"
#include "figure/base64.hpp"
#include "figure/gene_lane.hpp"
#include "figure/xml_text.hpp"
#include "picture/colour_scale.hpp"

namespace dnaspec {

namespace {

// Bands the colour bar is drawn in, each the hue map's colour at its centre.
constexpr int colour_bar_bands = 120;
constexpr std::string_view line_width = "0.75";

// A coordinate to a hundredth of a pixel, without trailing zeros.
std::string number(double value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    std::string text(digits, result.ptr);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}


std::string_view anchor_name(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::start: return "start";
        case TextAnchor::middle: return "middle";
        default: return "end";
    }
}

// ' name="value"', the value already fit for an attribute.
std::string attribute(std::string_view name, std::string_view value) {
    std::string text = " ";
    text += name;
    text += "=\"";
    text += value;
    text += '"';
    return text;
}

std::string box_attributes(const Box& box) {
    return attribute("x", number(box.x)) + attribute("y", number(box.y)) + attribute("width", number(box.width)) +
           attribute("height", number(box.height));
}

// The colour of band i of bands, counted from the bottom: the hue map at the
// band's centre value, as the picture paints it; a tabled map's entry i.
Colour band_colour(const FigureContent& content, int i, int bands) {
    if (content.colours != ColourMap::hue) return map_colour(content.colours, (i + 0.5) / bands);
    const auto [low, high] = scale_ends(content.scale);
    const double value = low + (i + 0.5) / bands * (high - low);
    return value_colour(static_cast<float>(value), static_cast<float>(low), hue_step(low, high));
}

void add_colour_bar(std::string& svg, const FigureContent& content, const Box& bar) {
    // A tabled map shows each of its entries once.
    const int bands = content.colours == ColourMap::hue ? colour_bar_bands : 256;
    const double band = bar.height / bands;
    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int i = 0; i < bands; ++i) {
        const Colour bgr = band_colour(content, i, bands);
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%02x%02x%02x", bgr[2], bgr[1], bgr[0]);
        // Band i counts from the bottom; each reaches up to the bar's top
        // edge, under the bands above it, so that no seam shows between them.
        svg += "<rect" + box_attributes({bar.x, bar.y, bar.width, bar.height - i * band}) + attribute("fill", fill) +
               "/>\n";
    }
    svg += "</g>\n";
}

std::string frame(const Box& box) {
    return "<rect" + box_attributes(box) + attribute("fill", "none") + attribute("stroke", "black") +
           attribute("stroke-width", line_width) + "/>\n";
}

// What the figure is and how it was made: a <desc> for readers of the
// document, a <metadata> for programs, in a namespace of its own.
std::string provenance(const FigureContent& content) {
    std::string text;
    if (!content.description.empty()) text += "<desc>" + escaped(content.description) + "</desc>\n";
    if (content.software.empty() && content.command.empty()) return text;
    text += "<metadata>\n<provenance xmlns=\"urn:dna-spectrogram:provenance\">\n";
    text += "<software>" + escaped(content.software) + "</software>\n";
    text += "<description>" + escaped(content.command) + "</description>\n";
    text += "</provenance>\n</metadata>\n";
    return text;
}

}  // namespace

SvgParts svg_figure_parts(const FigureContent& content) {
    const FigureLayout layout = figure_layout(content);
    const std::string width = number(layout.width);
    const std::string height = number(layout.height);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg" + attribute("xmlns", "http://www.w3.org/2000/svg") +
           attribute("xmlns:xlink", "http://www.w3.org/1999/xlink") + attribute("version", "1.1") +
           attribute("width", length_attribute(content.width)) + attribute("height", length_attribute(content.height)) +
           attribute("viewBox", "0 0 " + width + " " + height) + ">\n";
    if (!content.title.empty()) svg += "<title>" + escaped(content.title) + "</title>\n";
    svg += provenance(content);
    svg += "<rect" + attribute("width", width) + attribute("height", height) + attribute("fill", "white") + "/>\n";
    // optimizeSpeed first for readers that predate "pixelated", which the
    // later declaration gives to those that know it.
    svg += "<image" + box_attributes(layout.plot) + attribute("preserveAspectRatio", "none") +
           attribute("image-rendering", "optimizeSpeed") +
           attribute("style", "image-rendering:optimizeSpeed;image-rendering:pixelated") +
           " xlink:href=\"data:image/png;base64,";
    SvgParts parts{std::move(svg), "\"/>\n"};
    std::string& rest = parts.after_plot;
    rest += frame(layout.plot);
    if (layout.gene_lane)
        rest += gene_lane_svg(*content.genes, *layout.gene_lane, content.first_position, content.last_position,
                              content.columns, layout.position.font_size);
    add_colour_bar(rest, content, layout.colour_bar);
    rest += frame(layout.colour_bar);

    std::string path;
    for (const TickMark& mark : layout.tick_marks) {
        path += 'M';
        path += number(mark.x1) + " " + number(mark.y1) + "L" + number(mark.x2) + " " + number(mark.y2);
    }
    rest += "<path" + attribute("fill", "none") + attribute("stroke", "black") + attribute("stroke-width", line_width) +
           attribute("d", path) + "/>\n";

    rest += "<g" + attribute("font-family", "sans-serif") + attribute("fill", "black") + ">\n";
    for (const PlacedText& text : layout.texts) {
        const std::string x = number(text.x);
        const std::string y = number(text.y);
        rest += "<text" + attribute("x", x) + attribute("y", y) + attribute("font-size", number(text.font_size)) +
               attribute("text-anchor", anchor_name(text.anchor));
        if (text.upright) rest += attribute("transform", "rotate(-90 " + x + " " + y + ")");
        rest += '>';
        rest += escaped(text.text) + "</text>\n";
    }
    rest += "</g>\n</svg>\n";
    return parts;
}

std::string svg_figure(const FigureContent& content) {
    const SvgParts parts = svg_figure_parts(content);
    return parts.before_plot + base64_encode(content.png) + parts.after_plot;
}

}  // namespace dnaspec
