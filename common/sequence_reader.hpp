#pragma once
// Reads one record of a DNA sequence file (plain or gzip-compressed text):
// records start at lines beginning with '>', and of every other line only the
// leading run of A, C, G, T (either case) of its first word is kept.

#include <span>
#include <string>

#include "common/record_reader.hpp"
#include "common/run.hpp"

namespace dnaspec {

// Stores record number `entry` (1-based, at least 1) of input_file into
// buffer as NucleotideCode bytes and returns how many were stored. A file
// with fewer records gives 0. Throws RunFailure when the file cannot be opened
// or read, or when the record holds more bases than the buffer.
int read_sequence(const std::string& input_file, std::span<NucleotideCode> buffer, int entry);

// Record number entry (1-based) of path, at most capacity positions.
SequenceRecord read_record(const std::string& path, long long entry, std::size_t capacity);

}  // namespace dnaspec
