/*
 * Turns the argument list into a Positional by checking its length, then walking it left to right.
 */
#include "cli/positional.hpp"

#include "base/run_failure.hpp"
#include "input/line_reader.hpp"

namespace dnaspec {

int argument_to_int(const char* argument) { return scan_leading_int(argument).value_or(0); }

Positional positional_arguments(const ProgramCommandLine& program, const std::vector<std::string>& arguments) {
    const std::size_t required = program.takes_prediction_order ? 3 : 2;
    // Two to four arguments pass, or three to five with a prediction order; the unchecked indexing
    // below relies on this.
    if (arguments.size() < required || arguments.size() > required + 2) fail(failure::Usage{});
    Positional p;
    p.input_file = arguments[0];
    p.window_length = argument_to_int(arguments[1].c_str());
    std::size_t next = 2;
    if (program.takes_prediction_order) p.prediction_order = argument_to_int(arguments[next++].c_str());
    if (arguments.size() > next) p.seq_offset = argument_to_int(arguments[next].c_str());
    // Moves past the offset's slot even when it is absent: two arguments give next 3, hence no
    // entry.
    ++next;
    p.entry_given = arguments.size() > next;
    if (p.entry_given) p.entry = argument_to_int(arguments[next].c_str());
    if (p.entry < 1) p.entry = 1;
    return p;
}

}  // namespace dnaspec
