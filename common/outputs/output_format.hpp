#pragma once
// The formats a run can write its picture, its matrix and its track in.

#include <string_view>

namespace dnaspec {

enum class ImageFormat { bmp, png, svg };
enum class MatrixFormat { npy, tsv, npz };
enum class TrackFormat { bedgraph, bigwig };

// A track named .bw or .bigwig, in any case, is a bigWig; any other a bedGraph.
constexpr TrackFormat track_format(std::string_view path) {
    const auto ends_with = [&](std::string_view extension) {
        if (path.size() < extension.size()) return false;
        for (std::size_t i = 0; i < extension.size(); ++i) {
            char c = path[path.size() - extension.size() + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != extension[i]) return false;
        }
        return true;
    };
    return ends_with(".bw") || ends_with(".bigwig") ? TrackFormat::bigwig : TrackFormat::bedgraph;
}

// ".bmp", ".png" or ".svg".
constexpr const char* image_extension(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return ".png";
        case ImageFormat::svg: return ".svg";
        case ImageFormat::bmp: break;
    }
    return ".bmp";
}

}  // namespace dnaspec
