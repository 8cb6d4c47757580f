/*
 * Turns failures and run notices into the text the user reads. failure_text visits the Failure
 * variant and hands the wordier kinds to helpers, which return a bare phrase without program name
 * or line end. The lines for a skipped record or an index set aside reuse these phrases or the
 * finished text, and trim its ending to fit their own sentence. Two predicates tell the caller
 * which stream the text belongs on and whether a pointer to the help follows. The code here only
 * builds strings; printing them is left to the callers.
 */
#include "program/messages.hpp"

#include <cstdio>

#include "base/one_line.hpp"

namespace dnaspec {
namespace {

// Inherits the call operators of several lambdas, so that std::visit picks one by the type of the
// alternative. An alternative that none of them accepts is a compile error, which keeps the
// failure texts complete.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// one_line comes first, so that a path or record name holding a line end does not split the
// message.
std::string quoted(const std::string& path) { return "'" + one_line(path) + "'"; }

// Why an index does not match its file: what the line (or record) it names holds.
std::string index_fault_text(const failure::IndexMismatch& f) {
    const std::string line = "line " + std::to_string(f.line);
    const std::string record = "record " + quoted(f.record);
    // Each phrase completes the sentence "Index ... does not match ...: ", so "it" in them means
    // the index. There is no default case, which lets a compiler warn of an enumerator without a
    // text; a value outside the cases gives an empty phrase.
    switch (f.fault) {
        case failure::IndexFault::fields: return line + " does not hold a name and four numbers";
        case failure::IndexFault::line_width: return line + " gives lines of no bases";
        case failure::IndexFault::line_end: return line + " gives line bytes other than its line width and a line end";
        case failure::IndexFault::no_bases: return line + " lists a record of no bases";
        case failure::IndexFault::beyond_file: return line + " places " + record + " past the end of the file";
        case failure::IndexFault::out_of_order:
            return line + " places " + record + " before the end of the record above it";
        case failure::IndexFault::repeated_name: return line + " lists " + record + " a second time";
        case failure::IndexFault::older: return "it is older than the file";
        case failure::IndexFault::blocks: return "its block offsets are not those of a bgzip file";
        case failure::IndexFault::not_bgzip: return "the file is not bgzip-compressed";
        case failure::IndexFault::header: return "the header before " + record + "'s first base does not name it";
        case failure::IndexFault::line_length: return "a line of " + record + " is not as long as it says";
        case failure::IndexFault::file_ends: return "the file ends inside " + record;
        case failure::IndexFault::unlisted_bases: return record + " holds bases that it does not list";
        // Here f.line is the number of a record, not of a line in the index as in the cases above
        // that print it.
        case failure::IndexFault::left_out:
            return "record " + std::to_string(f.line) + " (" + quoted(f.record) + ") is left out of it";
    }
    return {};
}

// What a picture too large says after the program's name.
std::string too_large_text(const failure::PictureTooLarge& f) {
    // A set archive means the picture is of that saved matrix, and the text gives the limit alone.
    // Otherwise it adds what to change: the largest --columns that fits, or, where largest_columns
    // is 0, that none fits these rows.
    if (!f.archive.empty()) return "the picture of " + quoted(f.archive) + " is too large: " + f.limit;
    return "the picture is too large: " + f.limit + "; " +
           (f.largest_columns > 0 ? "--columns " + std::to_string(f.largest_columns) + " is the most that fits"
                                  : "no --columns fits these --rows") +
           " (--no-image writes the matrix and track alone)";
}

// What a bigWig that cannot be written says after the program's name.
std::string track_unwritable_text(const failure::TrackUnwritable& f) {
    // The limit is the largest unsigned 32-bit number, as a bigWig stores positions in 32 bits.
    // Any other fault falls through to the text about order below.
    if (f.fault == failure::TrackFault::too_long)
        return "a bigWig track holds records of at most 4294967295 positions; record " + quoted(f.record) +
               " has " + std::to_string(f.length) + " (a .bedgraph track holds it)";
    return "a bigWig track takes each record's intervals together and in order; those of record " +
           quoted(f.record) + " are not (a .bedgraph track takes them)";
}

// What a bigWig piece that cannot be gathered says after the program's name.
std::string piece_unfit_text(const failure::PieceUnfit& f) {
    const std::string piece = "--from-track " + quoted(f.path);
    const std::string record = "record " + quoted(f.record);
    // f.at and f.given change meaning with the fault: the two lengths of a record for
    // other_length, a start and the end before it for overlap, and counts of bases for cut_short.
    // The code that raises the failure must fill them in that order. A piece whose intervals cover
    // 900 bases under a header counting 1000 has at 900 and given 1000.
    switch (f.fault) {
        case failure::PieceFault::not_bigwig: return piece + " is not a bigWig track";
        case failure::PieceFault::unlisted:
            return piece + " lists " + record + ", which --chrom-sizes " + quoted(f.sizes) + " does not";
        case failure::PieceFault::other_length:
            return piece + " lists " + record + " of " + std::to_string(f.at) + " positions; --chrom-sizes " +
                   quoted(f.sizes) + " gives " + std::to_string(f.given);
        case failure::PieceFault::overlap:
            return piece + " holds " + record + " from " + std::to_string(f.at) + ", before " +
                   std::to_string(f.given) +
                   ", where the pieces before it end: give the pieces in order, without overlap";
        case failure::PieceFault::cut_short:
            return piece + " is cut short: its intervals cover " + std::to_string(f.at) + " bases, its header counts " +
                   std::to_string(f.given);
    }
    return {};
}

}  // namespace

// The wording of a kind belongs here or in the helper it calls. The kinds whose text starts with
// usage.name are those reported_on_standard_error lists, so a change to one needs the same change
// to the other.
std::string failure_text(const Failure& failure, const UsageText& usage) {
    using namespace failure;
    // std::visit needs the same return type from every lambda, which is why plain literals are
    // wrapped in std::string.
    return std::visit(
        Overloaded{
            [&](const Usage&) { return one_line(std::string(usage.program)) + std::string(usage.arguments) + "\n"; },
            [](const WindowTooShort&) { return std::string("window_length must be at least 1.\n"); },
            [](const ParameterFileMissing&) {
                return std::string("Make sure 'parameters1.txt' exists in the current directory.\n");
            },
            [](const ParameterFileUnreadable& f) { return "Read error on " + quoted(f.path) + ".\n"; },
            [](const ParameterFileShort& f) {
                return quoted(f.path) + " ends before line " + std::to_string(f.line) +
                       ": it needs six free lines, then three integer lines.\n";
            },
            [](const ParameterLineNotInteger& f) {
                return "Line " + std::to_string(f.line) + " of " + quoted(f.path) +
                       " does not begin with an integer.\n";
            },
            [](const SequenceOpen&) { return std::string("i/p open error.\n"); },
            [](const SequenceRead& f) { return "Read error on " + quoted(f.path) + ".\n"; },
            [](const RecordTooLong& f) {
                // The advice names the setting that set the limit: the option if it was given,
                // else the line of the parameter file.
                return "The record holds more than " + std::to_string(f.capacity) + " bases: raise " +
                       (f.option_buffer ? std::string("--buffer")
                                        : "sequence_buffer_bytes (line 7 of " + quoted(f.parameter_file) + ")") +
                       ".\n";
            },
            [](const RecordMissing& f) {
                // Only a count of 1 takes the singular, so an input without records reads "holds 0
                // records."
                return "Record " + std::to_string(f.entry) + " not found: " + quoted(f.path) + " holds " +
                       std::to_string(f.records) + (f.records == 1 ? " record.\n" : " records.\n");
            },
            [](const NoRecordNamed& f) {
                return "No record named " + quoted(f.name) + " in " + quoted(f.path) + ".\n";
            },
            [](const NoRecords& f) { return "No records in " + quoted(f.path) + ".\n"; },
            [](const IndexMismatch& f) {
                // One line whatever the index and the headers hold.
                return one_line("Index " + quoted(f.index) + " does not match " + quoted(f.path) + ": " +
                                index_fault_text(f)) +
                       ".\n";
            },
            [](const Memory&) { return std::string(memory_error_message); },
            [](const NoConvergence&) { return std::string("no convergence in 100 svdcmp iterations"); },
            [](const OutputOpen& f) { return one_line(f.path) + " open error.\n"; },
            [](const OutputWrite& f) { return one_line(f.path) + " write error.\n"; },
            [](const DirectoryLocked& f) {
                return "Directory " + quoted(f.directory) + " stayed locked by another process for " +
                       std::to_string(f.seconds) + " s: the outputs were not put in place.\n";
            },
            [&](const Option& f) { return std::string(usage.name) + ": " + one_line(f.text) + "\n"; },
            [&](const PictureTooLarge& f) { return std::string(usage.name) + ": " + too_large_text(f) + "\n"; },
            [&](const TrackUnwritable& f) {
                return std::string(usage.name) + ": " + track_unwritable_text(f) + "\n";
            },
            [&](const EmptyRecord& f) {
                return std::string(usage.name) + ": record " + quoted(f.record) + " holds no bases: nothing is drawn\n";
            },
            [&](const PieceUnfit& f) { return std::string(usage.name) + ": " + one_line(piece_unfit_text(f)) + "\n"; },
            [&](const SizesFault& f) {
                // A line of 0 marks a fault with no single line to point to, and the line number
                // is then left out. The whole text goes through one_line, as the fault's wording
                // may quote what the file holds.
                return std::string(usage.name) + ": " +
                       one_line("--chrom-sizes " + quoted(f.path) +
                                (f.line > 0 ? " line " + std::to_string(f.line) : std::string()) + ": " + f.fault) +
                       "\n";
            },
            [&](const AnnotationFault& f) {
                // Built as for the sizes file: the line number appears only when it is above 0.
                return std::string(usage.name) + ": " +
                       one_line("annotation " + quoted(f.path) +
                                (f.line > 0 ? " line " + std::to_string(f.line) : std::string()) + ": " + f.fault) +
                       "\n";
            },
        },
        failure);
}

std::string sequence_length_line(long long positions) {
    return "Sequence length = " + std::to_string(positions) + " bp\n";
}

std::string help_pointer_line(std::string_view program_name) {
    return "Try '" + std::string(program_name) + " --help' for more information.\n";
}

std::string record_skipped_line(std::string_view program_name, const std::string& record, const Failure& failure,
                                const UsageText& usage) {
    // The line already names the program: an option's text stands alone.
    const auto* option = std::get_if<failure::Option>(&failure);
    // A variant holds one alternative, so at most one of these pointers is set and the order of
    // the choices below does not matter.
    const auto* too_large = std::get_if<failure::PictureTooLarge>(&failure);
    const auto* track = std::get_if<failure::TrackUnwritable>(&failure);
    const bool empty = std::holds_alternative<failure::EmptyRecord>(failure);
    // An empty record gets a shorter reason than in failure_text, because the line already names
    // the record: "NAME: record 'chr2' skipped: it holds no bases".
    std::string reason = option      ? one_line(option->text)
                         : too_large ? too_large_text(*too_large)
                         : track     ? track_unwritable_text(*track)
                         : empty     ? "it holds no bases"
                                     : failure_text(failure, usage);
    // Some texts end in a line end and others, such as the one for no convergence, do not, so it
    // is removed only where present. The test for empty must come first, as back() on an empty
    // string is undefined.
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return std::string(program_name) + ": record " + quoted(record) + " skipped: " + reason + "\n";
}

std::string index_set_aside_line(std::string_view program_name, const failure::IndexMismatch& mismatch,
                                 const UsageText& usage) {
    // The mismatch converts to a Failure, so the notice and the failure share one wording.
    std::string reason = failure_text(mismatch, usage);
    // Drops the full stop and the line end, two characters, so that the sentence can go on after a
    // semicolon.
    if (reason.ends_with(".\n")) reason.resize(reason.size() - 2);
    return std::string(program_name) + ": " + reason + "; the record is read without it\n";
}

std::string repeated_record_line(std::string_view program_name, const std::string& record,
                                 const std::optional<std::string>& drawn_to) {
    // An earlier record of the same name blocks this one even where it failed; the text then says
    // that it was not drawn instead of naming an image.
    return std::string(program_name) + ": record " + quoted(record) + " skipped: an earlier record of that name " +
           (drawn_to ? "was drawn to " + quoted(*drawn_to) : std::string("was not drawn")) + "\n";
}

std::string progress_line(long long records, long long bases, double seconds) {
    // Two counts of at most 20 characters and 21 fixed ones leave 34 for the seconds before the
    // closing null. snprintf cuts a longer text instead of writing past the end.
    char text[96];
    std::snprintf(text, sizeof text, "\r%lld records, %lld bases, %.1f s", records, bases, seconds);
    return text;
}

// A kind of failure not listed here goes to standard output. Unlike a missing text in
// failure_text, a missing entry here does not stop the build, so a new kind whose text starts with
// the program's name must be added by hand.
bool reported_on_standard_error(const Failure& failure) {
    return std::holds_alternative<failure::Option>(failure) ||
           std::holds_alternative<failure::PictureTooLarge>(failure) ||
           std::holds_alternative<failure::TrackUnwritable>(failure) ||
           std::holds_alternative<failure::EmptyRecord>(failure) ||
           std::holds_alternative<failure::AnnotationFault>(failure) ||
           std::holds_alternative<failure::PieceUnfit>(failure) || std::holds_alternative<failure::SizesFault>(failure);
}

// For a record of 120 bases and a window of 200 the line reads "record 'x' of 120 bases holds no
// whole 200-base window".
std::string no_whole_window_line(std::string_view program_name, const std::string& record, long long positions,
                                 int window_length) {
    return std::string(program_name) + ": record " + quoted(record) + " of " + std::to_string(positions) +
           " bases holds no whole " + std::to_string(window_length) + "-base window: its columns are no data\n";
}

// The pointer line is printed on standard error, so a kind named here must also be in
// reported_on_standard_error, or its two lines would go to different streams.
bool points_to_help(const Failure& failure) { return std::holds_alternative<failure::Option>(failure); }

}  // namespace dnaspec
