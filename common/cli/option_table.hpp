#pragma once
// The table of every option both programs take, which drives the parser,
// the defaults of the values not given and --help, so that they cannot
// disagree, and the description --help prints above it.

#include <span>
#include <string>

#include "cli/program_command_line.hpp"

namespace dnaspec {

// The values an option keeps: the last given (an option given twice takes
// its last value, as command lines usually do); one each time it is given
// (--track a.bedgraph --track a.bw); or every value up to the next option
// (--from-matrix a.npz b.npz), which so takes no positional argument after it.
enum class OptionValues { last, each, several };

// Every option but --help and --version: its names, the name of its value
// (none for a flag), its help text, the default --help shows, and the values
// it keeps.
struct OptionEntry {
    const char* names;
    const char* value;
    const char* help;
    const char* shown_default;
    OptionValues values = OptionValues::last;
};

// Every option but --help and --version, in the order --help lists them.
std::span<const OptionEntry> option_table();

// The long name of names ("-o,--output": "--output").
std::string long_name(const char* names);

// The default the table shows for the option of long name name ("--scale").
std::string shown_default(const std::string& name);

// What --help says of the program above its options: the positional form's
// arguments, the parameter file and the names of the outputs.
std::string description_of(const ProgramCommandLine& program);

}  // namespace dnaspec
