#pragma once
// The records of a genome and their lengths, as a chrom.sizes file lists
// them (name, tab, length on each line) or a .fai index (whose first two
// columns are those): the order of the genome's records, with no sequence
// read.

#include <string>
#include <vector>

namespace dnaspec {

struct RecordSize {
    std::string name;
    long long length = 0;
};

// The records of the file at path, in its order. Throws the SizesFault
// failure naming path and the line (1-based) of the first line without a
// name, a tab and a length, or listing a name a second time; line 0 where
// the file cannot be read.
std::vector<RecordSize> read_record_sizes(const std::string& path);

}  // namespace dnaspec
