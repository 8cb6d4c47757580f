#pragma once
// A derived image path: the sequence file's path less its last 4 characters,
// "_", the program's tag ("ft" or "ar"), then each number after a "_" (the
// window length, the prediction order of the autoregressive program, the
// record number) and the extension, so the image lands beside the sequence file.

#include <string>
#include <vector>

namespace dnaspec {

std::string output_name(const std::string& input_file, const std::string& tag, const std::vector<int>& numbers,
                        const std::string& extension);

}  // namespace dnaspec
