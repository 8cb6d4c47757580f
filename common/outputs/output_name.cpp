#include "outputs/output_name.hpp"

namespace dnaspec {

std::string output_name(const std::string& input_file, const std::string& tag, const std::vector<std::string>& parts,
                        const std::string& extension) {
    return derived_name(input_file.size() > 4 ? input_file.substr(0, input_file.size() - 4) : std::string(), tag, parts,
                        extension);
}

std::string derived_name(const std::string& stem, const std::string& tag, const std::vector<std::string>& parts,
                         const std::string& extension) {
    std::string name = stem + "_" + tag;
    for (const std::string& part : parts) name += "_" + part;
    return name + extension;
}

}  // namespace dnaspec
