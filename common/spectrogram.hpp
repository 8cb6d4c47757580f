#pragma once
// The last stage of both programs: combines the four base spectra of every
// plot point into one value, maps the values from blue (lowest) to red
// (highest), draws axes, labels and captions, and writes the BMP file.

#include <array>
#include <cstdint>

#include "common/dense_array.hpp"
#include "common/run.hpp"
#include "common/sampling.hpp"

namespace dnaspec {

// The colour of a combined value v as blue, green, red bytes, on the hue
// scale 240 (v = min_value) down to 0; colour_scale is 240 / (max - min), or 0.
std::array<std::uint8_t, 3> value_colour(float v, float min_value, double colour_scale);

// Draws the picture of run from planes 1 to 4 of cube, read where sampling
// says, into plane 0 (plot row x plot column) and the canvas, then writes the
// image beside the sequence file. Plane 0 must hold frequency_points rows and
// display_columns columns. Throws RunFailure when the canvas cannot be
// allocated, the decomposition fails or the file cannot be written.
void render_spectrogram(const Run& run, const SpectrumCube& cube, const PlotSampling& sampling,
                        const Evaluation& evaluation);

}  // namespace dnaspec
