#pragma once
// Picks one record of a DNA sequence file, by number or by name, read as
// RecordReader reads it (record_reader.hpp); "-" is standard input. Records
// before the chosen one are skipped, not stored.

#include <cstddef>
#include <vector>
#include <string>

#include "input/record_reader.hpp"

namespace dnaspec {

// Storage for capacity positions in bases (and reading_room more), had at
// once. Throws the memory failure when it cannot be had.
void reserve_bases(std::vector<NucleotideCode>& bases, std::size_t capacity);

// Record number entry (1-based, at least 1) of the file at path. Throws
// RecordMissing, with the number of records the file holds, when there is no
// such record; an empty record is returned as one of no positions. Throws as
// RecordReader does when the file cannot be opened or read, or the record
// holds more than limit allows. A limit other than unlimited_capacity is
// reserved before the record is read (so one that cannot be had fails).
// between is called before each block of the file is read.
SequenceRecord read_record(const std::string& path, long long entry, const BufferLimit& limit,
                           const BetweenBlocks& between = {});

// The first record called name in the file at path. Throws NoRecordNamed
// when there is none, and otherwise as read_record does.
SequenceRecord read_named_record(const std::string& path, const std::string& name, const BufferLimit& limit,
                                 const BetweenBlocks& between = {});

}  // namespace dnaspec
