#pragma once
// Reads the records of a DNA sequence file (FASTA: plain, gzip-compressed, or
// standard input for "-") one after another, opening the file once. A record
// is introduced by a line beginning with '>'; its name is the header's first
// word. Lines end at LF, CRLF or a lone CR and are read whole; a UTF-8
// byte-order mark at the start is skipped; lines before the first header are
// ignored. Of every sequence line the first word is read and each of its
// letters is one position: A, C, G, T (either case) give codes 1 to 4, any
// other letter gives 0 (a position where no base occurs); the first character
// that is not a letter ends the line's contribution.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run.hpp"

namespace dnaspec {

struct SequenceRecord {
    std::string name;                   // the header's first word ("" for a bare '>')
    std::vector<NucleotideCode> bases;  // one code per position, 0 where no base occurs
};

class RecordReader {
public:
    // Opens path ("-": standard input). Throws the SequenceOpen failure when
    // it cannot be opened.
    explicit RecordReader(const std::string& path);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Reads the next record into record and returns true; false at the end
    // of the file. With store false the bases are skipped, not kept. Throws
    // SequenceRead on a read error (a directory, a damaged compressed file)
    // and RecordTooLong when a kept record holds more than capacity positions.
    bool next(SequenceRecord& record, std::size_t capacity, bool store = true);

    // next in two steps, for a caller that chooses by the name whether to
    // keep the bases: next_header reads up to the next record's header and
    // gives its name (false at the end of the file); read_bases then reads
    // that record's bases into bases, or skips them when bases is null. A
    // record whose bases are not read is skipped by the next next_header.
    bool next_header(std::string& name);
    void read_bases(std::vector<NucleotideCode>* bases, std::size_t capacity);

    // Records begun so far.
    long long records_read() const;

    // For an uncompressed regular file, a number of positions the rest of
    // the file cannot exceed (its bytes left); empty for other inputs.
    std::optional<std::uint64_t> most_bases_left() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace dnaspec
