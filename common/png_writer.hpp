/*
 * Declares the writer that sends an Image to a ByteSink.
 */
#pragma once
#include "common/byte_sink.hpp"
#include "common/image.hpp"
namespace dnaspec {
void write_png(ByteSink& sink, const Image& image);
}
