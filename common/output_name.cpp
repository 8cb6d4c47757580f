/*
 * Joins the parts as plain text: "dir/seq.fas", "ft", {100, 1} and ".bmp" give
 * "dir/seq_ft_100_1.bmp".
 */
#include "common/output_name.hpp"

namespace dnaspec {

std::string output_name(const std::string& input_file, const std::string& tag, const std::vector<int>& numbers,
                        const std::string& extension) {
    // A path of 4 characters or fewer leaves an empty stem.
    std::string name = input_file.size() > 4 ? input_file.substr(0, input_file.size() - 4) : std::string();
    name += '_';
    name += tag;
    for (const int number : numbers) {
        name += '_';
        name += std::to_string(number);
    }
    return name + extension;
}

}  // namespace dnaspec
