#include "common/output_name.hpp"

namespace dnaspec {

std::string output_name(const std::string& input_file, AnalysisMode mode, int window_length,
                        int prediction_order, int entry) {
    std::string name = input_file.size() > 4 ? input_file.substr(0, input_file.size() - 4) : std::string();
    if (mode == AnalysisMode::autoregressive) {
        name += "_ar_" + std::to_string(window_length) + "_" + std::to_string(prediction_order) + "_" +
                std::to_string(entry) + ".bmp";
    } else {
        name += "_ft_" + std::to_string(window_length) + "_" + std::to_string(entry) + ".bmp";
    }
    return name;
}

}  // namespace dnaspec
