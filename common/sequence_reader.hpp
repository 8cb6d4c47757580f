#pragma once
// Picks one record of a DNA sequence file, by number or by name, read as
// RecordReader reads it (record_reader.hpp); "-" is standard input. Records
// before the chosen one are skipped, not stored.

#include <cstddef>
#include <string>

#include "common/record_reader.hpp"

namespace dnaspec {

// Record number entry (1-based, at least 1) of the file at path. Throws
// RecordMissing, with the number of records the file holds, when there is no
// such record; an empty record is returned as one of no positions. Throws as
// RecordReader does when the file cannot be opened or read, or the record
// holds more than capacity positions.
SequenceRecord read_record(const std::string& path, long long entry, std::size_t capacity);

// The first record called name in the file at path. Throws NoRecordNamed
// when there is none, and otherwise as read_record does.
SequenceRecord read_named_record(const std::string& path, const std::string& name, std::size_t capacity);

}  // namespace dnaspec
