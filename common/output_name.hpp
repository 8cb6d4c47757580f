#pragma once
// The image's path: the sequence file's path less its last 4 characters, the
// tag "_ft_" or "_ar_", then the window length, the prediction order (AR only)
// and the record number, so the image lands beside the sequence file.

#include <string>

#include "common/run.hpp"

namespace dnaspec {

std::string output_name(const std::string& input_file, AnalysisMode mode, int window_length,
                        int prediction_order, int entry);

}  // namespace dnaspec
