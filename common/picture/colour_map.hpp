#pragma once
// The colour maps a picture can be painted with. Each paints a normalised
// value t in [0, 1], 0 the lowest end of the colour scale and 1 the highest:
// hue runs from blue through cyan, green and yellow to red, as the pictures
// always have; viridis and magma are perceptually uniform maps that stay
// readable to colour-blind readers and in greyscale print; grey runs from
// black to white.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dnaspec {

enum class ColourMap { hue, viridis, magma, grey };

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using ColourTable = std::array<Rgb, 256>;

// The 256 entries of a tabled map (viridis, magma, grey); hue is a
// continuous scale with no table and must not be asked for.
const ColourTable& colour_table(ColourMap map);

// The entry a tabled map paints t with, as plotting libraries index a
// 256-entry table: min(255, floor(256 t)), t below 0 taken as 0. A t that is
// no number (NaN) takes entry 255, as the hue scale paints it highest.
int table_entry(double t);

// The map's name as the options and outputs spell it, and back.
std::string_view colour_map_name(ColourMap map);
std::optional<ColourMap> colour_map_named(std::string_view name);

}  // namespace dnaspec
