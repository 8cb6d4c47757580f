#pragma once
// A run that cannot go on is a typed value carrying its data; failure_text
// (messages.cpp) turns it into the user's text in one place. Most failures
// print on standard output exactly as worded; those only options can cause
// print one line on standard error, the program's name first.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

namespace dnaspec {

namespace failure {
struct Usage {};                 // the positional argument count is wrong
struct WindowTooShort {};        // the autoregressive window holds no base
struct ParameterFileMissing {};  // parameters1.txt cannot be opened
struct ParameterFileUnreadable {
    std::string path;
};
struct ParameterFileShort {
    std::string path;
    int line;
};
struct ParameterLineNotInteger {
    std::string path;
    int line;
};
struct SequenceOpen {
    std::string path;
};
struct SequenceRead {
    std::string path;
};
struct RecordTooLong {
    long long capacity;
    bool option_buffer;          // set by --buffer
    std::string parameter_file;  // else: the parameter file whose line 7 set it
};
struct RecordMissing {
    std::string path;
    long long entry;
    long long records;
};
struct NoRecordNamed {
    std::string name;
    std::string path;
};
struct NoRecords {  // --all-records found no record in the file
    std::string path;
};
// What of an index does not hold (its wording: messages.cpp).
enum class IndexFault {
    fields,          // a .fai line without a name and four numbers
    line_width,      // lines of no bases
    line_end,        // line bytes other than the width and a one- or two-byte line end
    no_bases,        // a record of no bases
    beyond_file,     // a record reaching past the end of the file
    out_of_order,    // a record not after the end of the one above it
    repeated_name,   // a name listed twice
    older,           // the index older than the FASTA file
    blocks,          // a .gzi whose size or offsets are not those of a bgzip file
    not_bgzip,       // a .gzi beside a file that is not bgzip-compressed
    header,          // the header before a record's first base not naming it
    line_length,     // a line of the record not of the index's width
    file_ends,       // the file ending inside the record
    unlisted_bases,  // bases of a record the index neither lists nor leaves out by its name
    left_out,        // the record chosen holds bases the index leaves out
};
struct IndexMismatch {
    std::string index;  // the .fai or .gzi
    std::string path;   // the FASTA file
    IndexFault fault;
    long long line = 0;  // the .fai line (1-based), or the record's number, where the fault has one
    std::string record;  // the record's name, where the fault has one
};
struct Memory {};
struct NoConvergence {};
struct OutputOpen {
    std::string path;
};
struct OutputWrite {
    std::string path;
};
// Only an option can cause these: one line on standard error.
struct Option {
    std::string text;
};  // the text after "<program>: "
// An option run's picture exceeds a limit of its format, found before any
// window is computed: one line on standard error, the program's name first.
struct PictureTooLarge {
    std::string limit;    // "a PNG is at most 1000000 pixels a side"
    int largest_columns;  // the most --columns that fit, 0 where none does
    std::string archive;  // the .npz repainted, whose columns are its own; "" for an analysis run
};
// A bigWig track cannot hold what the run gives it; only --track FILE.bw
// causes these: one line on standard error, the program's name first.
enum class TrackFault {
    too_long,      // a record longer than the format's 32-bit positions
    out_of_order,  // a record's intervals not together, in order and within it
};
struct TrackUnwritable {
    TrackFault fault;
    std::string record;
    long long length = 0;  // the record's, for too_long
};
// A run with options met a record without any position to draw.
struct EmptyRecord {
    std::string record;
};
// A directory outputs are put in place in stayed locked by another process
// for as long as a commit waits.
struct DirectoryLocked {
    std::string directory;
    long long seconds;
};
// A --annotation file that cannot be read (line 0) or whose line does not hold.
struct AnnotationFault {
    std::string path;
    long long line = 0;
    std::string fault;
};
// bigWig pieces (--from-track) that cannot be gathered into one bigWig;
// only options cause these: one line on standard error.
enum class PieceFault {
    not_bigwig,    // the piece is not a bigWig, or cannot be read as one
    unlisted,      // it lists a record the sizes file does not
    other_length,  // it lists a record at another length than the sizes file
    overlap,       // its intervals of a record begin before the end of those before them
    cut_short,     // its intervals cover fewer bases than its header counts
};
struct PieceUnfit {
    PieceFault fault;
    std::string path;   // the piece
    std::string sizes;  // the --chrom-sizes file
    std::string record;
    long long at = 0;     // the piece's length of the record, where its interval begins, or the bases read
    long long given = 0;  // the sizes file's length, where the intervals before it end, or the bases counted
};
// A --chrom-sizes file that cannot be read (line 0) or whose line does not hold.
struct SizesFault {
    std::string path;
    long long line = 0;
    std::string fault;
};
}  // namespace failure

using Failure =
    std::variant<failure::Usage, failure::WindowTooShort, failure::ParameterFileMissing,
                 failure::ParameterFileUnreadable, failure::ParameterFileShort, failure::ParameterLineNotInteger,
                 failure::SequenceOpen, failure::SequenceRead, failure::RecordTooLong, failure::RecordMissing,
                 failure::NoRecordNamed, failure::NoRecords, failure::IndexMismatch, failure::Memory,
                 failure::NoConvergence, failure::OutputOpen, failure::OutputWrite, failure::Option,
                 failure::PictureTooLarge, failure::TrackUnwritable, failure::EmptyRecord,
                 failure::DirectoryLocked, failure::AnnotationFault, failure::PieceUnfit, failure::SizesFault>;

struct RunFailure : std::exception {
    Failure failure;
    explicit RunFailure(Failure f) : failure(std::move(f)) {}
    const char* what() const noexcept override { return "run failure"; }
};

inline constexpr const char* memory_error_message = "Memory allocation error.\n";

// The failure an exception stands for: a RunFailure's own, and running out
// of memory (std::bad_alloc, wherever it was thrown) as the memory failure;
// any other exception is rethrown. The one place out of memory becomes a
// failure.
inline Failure failure_of(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const RunFailure& failure) {
        return failure.failure;
    } catch (const std::bad_alloc&) {
        return failure::Memory{};
    }
}

[[noreturn]] inline void fail(Failure f) { throw RunFailure(std::move(f)); }
[[noreturn]] inline void fail_memory() { fail(failure::Memory{}); }
[[noreturn]] inline void fail_option(std::string text) { fail(failure::Option{std::move(text)}); }

}  // namespace dnaspec
