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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run.hpp"

namespace dnaspec {

// The capacity of a read without a limit.
inline constexpr std::size_t unlimited_capacity = static_cast<std::size_t>(-1);

// The most positions a record may hold, and where that limit was set, so
// that a record beyond it names the setting to raise. A plain count is a
// limit set by line 7 of parameters1.txt, as in the positional form.
struct BufferLimit {
    std::size_t positions = unlimited_capacity;
    bool from_option = false;                        // set by --buffer
    std::string parameter_file = "parameters1.txt";  // else: the file whose line 7 set it

    BufferLimit() = default;
    BufferLimit(std::size_t limit) : positions(limit) {}  // NOLINT: a count is a limit of the parameter file
    BufferLimit(std::size_t limit, bool option, std::string file)
        : positions(limit), from_option(option), parameter_file(std::move(file)) {}
};

// The failure of a record holding more than limit allows.
[[noreturn]] void fail_record_too_long(const BufferLimit& limit);

// Positions to spare beyond the most a record's storage is to hold: the
// reader translates letters into room ahead of the last code, and storage
// had with this much more is filled in place, never moved.
inline constexpr std::size_t reading_room = 17;

struct SequenceRecord {
    std::string name;                   // the header's first word ("" for a bare '>')
    std::vector<NucleotideCode> bases;  // one code per position, 0 where no base occurs
};

// Called before each block of a file's text is read, so that a caller can end
// a long reading (of a pipe, a device, a large file) by throwing from it.
using BetweenBlocks = std::function<void()>;

class RecordReader {
public:
    // Opens path ("-": standard input). Throws the SequenceOpen failure when
    // it cannot be opened. between, where given, is called before each block
    // is read.
    explicit RecordReader(const std::string& path, BetweenBlocks between = {});
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Reads the next record into record and returns true; false at the end
    // of the file. With store false the bases are skipped, not kept. Throws
    // SequenceRead on a read error (a directory, a damaged compressed file)
    // and RecordTooLong when a kept record holds more than limit allows.
    bool next(SequenceRecord& record, const BufferLimit& limit, bool store = true);

    // next in two steps, for a caller that chooses by the name whether to
    // keep the bases: next_header reads up to the next record's header and
    // gives its name (false at the end of the file); read_bases then reads
    // that record's bases into bases, or skips them when bases is null. A
    // record whose bases are not read is skipped by the next next_header.
    bool next_header(std::string& name);
    void read_bases(std::vector<NucleotideCode>* bases, const BufferLimit& limit);

    // Records begun so far.
    long long records_read() const;

    // For a regular file, the bytes of text left (text_left, text_input.hpp):
    // more than the positions still to come of an uncompressed file, and of
    // a gzip file written as one member; empty for pipes and devices.
    std::optional<std::uint64_t> text_left() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace dnaspec
