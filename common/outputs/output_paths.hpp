#pragma once
// Where a run writes each record's outputs: the paths the options give, or
// names derived from the sequence file's, the program's tag, the settings
// and the record.

#include <optional>
#include <string>
#include <vector>

#include "outputs/output_format.hpp"

namespace dnaspec {

// What the names are derived from.
struct OutputNaming {
    std::string input_file;
    std::string tag;                         // "ft" or "ar"
    std::vector<std::string> setting_parts;  // the window, and the order where there is one
    ImageFormat format = ImageFormat::bmp;
    std::optional<std::string> output;  // -o: a file, or with --all-records a directory ending in '/'
    std::optional<std::string> matrix;  // --matrix: a file, or with --all-records a directory
    std::vector<std::string> tracks;    // --track: files, or with --all-records a directory and a file
    bool option_run = false;            // names from option_stem; the positional form drops 4 characters
};

// The outputs one drawn record asks for.
struct OutputPaths {
    std::string image;
    std::optional<std::string> matrix;
    std::vector<std::string> tracks;  // the tracks of this record alone (a bedGraph, a bigWig, or both)
};

// A file-name part made of a record's name: characters a path or a shell
// would take specially become '_'; an empty name is "record".
std::string record_name_part(const std::string& name);

// The paths of a run drawing one record. record_part names the record in a
// derived image name: its number, or its name where it was chosen by name,
// then "_START-END" for a region.
OutputPaths single_record_paths(const OutputNaming& naming, const std::string& record_part);

// The paths of one record of an --all-records run: in the -o directory the
// record's name leads, as the file stem would; a --matrix file gains the
// record's name before its extension; a --track directory holds one
// bedGraph a record (a --track file, shared by every record, is not one of
// them).
OutputPaths all_records_paths(const OutputNaming& naming, const std::string& record_name);

// Makes the directory an output goes into where it is missing: path itself
// where it ends in '/', else the directory before its last '/'; one level,
// as mkdir makes it. A directory whose parent is missing is left to fail as
// its first file's open error.
void make_output_directory(const std::string& path);

}  // namespace dnaspec
