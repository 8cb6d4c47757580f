#pragma once
// The records a sequence file holds, as a run would number them.

#include <string>
#include <vector>

#include "input/record_reader.hpp"

namespace dnaspec {

struct RecordEntry {
    std::string name;
    long long length = 0;  // positions
};

// Every record of the file at path in file order: from its index where one
// lies beside it, else by reading the file once without keeping its bases.
// Throws as the readers do when the file cannot be opened or read. between
// is called before each block of a scan of the file.
std::vector<RecordEntry> list_records(const std::string& path, const BetweenBlocks& between = {});

}  // namespace dnaspec
