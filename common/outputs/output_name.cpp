/*
 * Builds output paths by string work alone, without looking at the filesystem. Both ways of naming
 * end in derived_name, which joins stem, tag and parts; they differ in the stem, either a blind
 * cut of 4 characters or a cut of known suffixes. Directories in the input path stay in the stem.
 */
#include "outputs/output_name.hpp"

#include <algorithm>
#include <span>
#include <array>
#include <cctype>
#include <string_view>

namespace dnaspec {
namespace {

// Whether path ends in suffix, letters compared without case, with something before it.
bool ends_in(std::string_view path, std::string_view suffix) {
    // Also keeps the index of the character before the suffix, read below, from going under zero.
    if (path.size() <= suffix.size()) return false;
    const std::string_view end = path.substr(path.size() - suffix.size());
    if (path[path.size() - suffix.size() - 1] == '/') return false;  // a name that is nothing but the suffix
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string without_one_of(const std::string& path, std::span<const std::string_view> suffixes) {
    // At most one suffix goes: x.fa.fa becomes x.fa.
    for (const std::string_view suffix : suffixes)
        if (ends_in(path, suffix)) return path.substr(0, path.size() - suffix.size());
    return path;
}

constexpr std::array<std::string_view, 2> compression_suffixes = {".gz", ".bgz"};
constexpr std::array<std::string_view, 8> fasta_extensions = {".fa",  ".fasta", ".fna", ".fas",
                                                               ".ffn", ".frn",   ".seq", ".txt"};

}  // namespace

std::string output_name(const std::string& input_file, const std::string& tag, const std::vector<std::string>& parts,
                        const std::string& extension) {
    // An input of 4 characters or fewer leaves an empty stem, so a.fa with tag ft gives a name
    // starting with _ft.
    return derived_name(input_file.size() > 4 ? input_file.substr(0, input_file.size() - 4) : std::string(), tag, parts,
                        extension);
}

std::string option_stem(const std::string& input_file) {
    // The compression suffix must go first, since it hides the FASTA extension from a match at the
    // end.
    return without_one_of(without_one_of(input_file, compression_suffixes), fasta_extensions);
}

std::string derived_name(const std::string& stem, const std::string& tag, const std::vector<std::string>& parts,
                         const std::string& extension) {
    std::string name = stem + "_" + tag;
    for (const std::string& part : parts) name += "_" + part;
    return name + extension;
}

}  // namespace dnaspec
