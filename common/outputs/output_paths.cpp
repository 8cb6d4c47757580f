/*
 * Turns a run's settings and a record's name into the paths of its image, matrix and tracks, and
 * makes the directory an output goes into. A run drawing one record takes given paths as they
 * stand and derives just a missing image name; a run over all records works the record's cleaned
 * name into them. Only the directory step touches the disk.
 */
#include "outputs/output_paths.hpp"

#include <cctype>
#include <sys/stat.h>

#include "outputs/output_name.hpp"

namespace dnaspec {
namespace {

std::vector<std::string> with(std::vector<std::string> parts, const std::string& last) {
    parts.push_back(last);
    return parts;
}

// path with part inserted before its extension: m.npy, chr2 -> m_chr2.npy.
std::string with_part(const std::string& path, const std::string& part) {
    // A dot starts an extension only inside the last path component and not as its first
    // character: out.d/m becomes out.d/m_chr2, and .npy becomes .npy_chr2.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 || path[dot - 1] == '/')
        return path + "_" + part;
    return path.substr(0, dot) + "_" + part + path.substr(dot);
}

// The derived name of the image of the input file: after its stem as the
// form of the run takes it.
std::string image_name(const OutputNaming& naming, const std::string& record_part, const char* extension) {
    const std::vector<std::string> parts = with(naming.setting_parts, record_part);
    if (naming.option_run) return derived_name(option_stem(naming.input_file), naming.tag, parts, extension);
    return output_name(naming.input_file, naming.tag, parts, extension);
}

}  // namespace

std::string record_name_part(const std::string& name) {
    std::string part = name.empty() ? std::string("record") : name;
    // std::isalnum is undefined for negative values, which a plain char above 127 may have.
    for (char& c : part)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
    return part;
}

OutputPaths single_record_paths(const OutputNaming& naming, const std::string& record_part) {
    OutputPaths paths;
    paths.image = naming.output.value_or(image_name(naming, record_part, image_extension(naming.format)));
    paths.matrix = naming.matrix;
    paths.tracks = naming.tracks;
    return paths;
}

OutputPaths all_records_paths(const OutputNaming& naming, const std::string& record_name) {
    const std::string part = record_name_part(record_name);
    const char* extension = image_extension(naming.format);
    OutputPaths paths;
    // With -o out/, record chr2, tag ft and window 128 this gives out/chr2_ft_128.bmp; without -o
    // the record's part comes last, after the settings.
    paths.image = naming.output
                      ? derived_name(*naming.output + part, naming.tag, naming.setting_parts, extension)
                      : image_name(naming, part, extension);
    if (naming.matrix)
        paths.matrix = naming.matrix->ends_with('/') ? *naming.matrix + part + ".npy" : with_part(*naming.matrix, part);
    for (const std::string& track : naming.tracks)
        if (track.ends_with('/')) paths.tracks.push_back(track + part + ".bedgraph");
    return paths;
}

void make_output_directory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The working directory and the root need no making. mkdir's result is ignored, so a directory
    // that already exists is no error.
    if (slash == std::string::npos || slash == 0) return;
    ::mkdir(path.substr(0, slash).c_str(), 0777);
}

}  // namespace dnaspec
