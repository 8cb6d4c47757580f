#pragma once
// The one place where failures become the user's text.

#include <optional>
#include <string>
#include <string_view>

#include "base/run_failure.hpp"

namespace dnaspec {

// The usage line of a program: its name, then its positional arguments.
struct UsageText {
    std::string_view name;       // the program's own name, first on every option error
    std::string_view program;    // argument 0 as given
    std::string_view arguments;  // "  input_file  window_length  [seq_offset]  [entry]"
};

// The exact text of failure, line end included where it has one.
std::string failure_text(const Failure& failure, const UsageText& usage);

// The lines a run prints besides its failures, each ending in a line end
// but the progress line, which a later one overwrites ('\r' first).
std::string sequence_length_line(long long positions);
std::string help_pointer_line(std::string_view program_name);
std::string record_skipped_line(std::string_view program_name, const std::string& record, const Failure& failure,
                                const UsageText& usage);
std::string index_set_aside_line(std::string_view program_name, const failure::IndexMismatch& mismatch,
                                 const UsageText& usage);
// drawn_to: the image of the earlier record, or nothing where it failed.
std::string repeated_record_line(std::string_view program_name, const std::string& record,
                                 const std::optional<std::string>& drawn_to);
std::string progress_line(long long records, long long bases, double seconds);
// A record whose summarised columns are all no data, as it is shorter than
// a window: a notice, not a failure.
std::string no_whole_window_line(std::string_view program_name, const std::string& record, long long positions,
                                 int window_length);

// Whether the failure's text goes to standard error (only options cause
// those) rather than standard output.
bool reported_on_standard_error(const Failure& failure);

// Whether a line pointing to --help follows the failure's text (an option
// error's; a picture too large names its way out itself).
bool points_to_help(const Failure& failure);

}  // namespace dnaspec
