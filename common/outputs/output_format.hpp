#pragma once
// The formats a run can write its picture and its matrix in.

namespace dnaspec {

enum class ImageFormat { bmp, png, svg };
enum class MatrixFormat { npy, tsv, npz };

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
