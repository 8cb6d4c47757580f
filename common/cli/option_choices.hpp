#pragma once
// The values an option takes by name (--scale log, --taper hann, an
// output's extension), one constexpr table each, so that parsing a value
// and naming it (in what a file says it was made with) read the same keys.

#include <cstddef>
#include <string>

#include "base/run.hpp"
#include "base/run_failure.hpp"
#include "outputs/output_format.hpp"
#include "picture/colour_scale.hpp"

namespace dnaspec {

template <class T>
struct Choice {
    const char* key;
    T value;
};

constexpr Choice<ImageFormat> image_extensions[] = {
    {".bmp", ImageFormat::bmp}, {".png", ImageFormat::png}, {".svg", ImageFormat::svg}};
constexpr Choice<ImageFormat> image_formats[] = {
    {"bmp", ImageFormat::bmp}, {"png", ImageFormat::png}, {"svg", ImageFormat::svg}};
constexpr Choice<MatrixFormat> matrix_extensions[] = {
    {".npy", MatrixFormat::npy}, {".tsv", MatrixFormat::tsv}, {".npz", MatrixFormat::npz}};
constexpr Choice<ColourMap> colour_maps[] = {{"hue", ColourMap::hue},
                                             {"viridis", ColourMap::viridis},
                                             {"magma", ColourMap::magma},
                                             {"grey", ColourMap::grey}};
constexpr Choice<ScaleKind> scales[] = {{"linear", ScaleKind::linear}, {"log", ScaleKind::log}};
constexpr Choice<ColumnSummary> summaries[] = {
    {"mean", ColumnSummary::mean}, {"max", ColumnSummary::max}, {"sample", ColumnSummary::sample}};
constexpr Choice<Taper> tapers[] = {{"raised-cosine", Taper::raised_cosine}, {"hann", Taper::hann}, {"none", Taper::none}};

// The key of value among choices (every value has one).
template <class T, std::size_t N>
const char* key_of(T value, const Choice<T> (&choices)[N]) {
    for (const Choice<T>& choice : choices)
        if (choice.value == value) return choice.key;
    return choices[0].key;
}

// The value of key among choices; otherwise the option failure "<what>: use A, B or C".
template <class T, std::size_t N>
T choose(const std::string& key, const Choice<T> (&choices)[N], const std::string& what) {
    for (const Choice<T>& choice : choices)
        if (key == choice.key) return choice.value;
    std::string keys;
    for (std::size_t i = 0; i < N; ++i) keys += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + choices[i].key;
    fail_option(what + ": use " + keys);
}

}  // namespace dnaspec
