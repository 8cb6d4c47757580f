#pragma once
// A spectrogram computed for Python: the call read as the equivalent command
// line, the record read and analysed by the programs' own code.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "input/record_source.hpp"
#include "outputs/provenance.hpp"
#include "picture/geometry.hpp"
#include "program/program.hpp"

namespace dnaspec {

// The arguments of the program's command line equivalent to a call.
struct Call {
    std::string method;
    std::optional<std::string> path;     // a file, else the letters
    std::optional<std::string> letters;  // read as one record's lines
    int window = 0;
    std::optional<int> order;
    std::optional<std::string> record_name;
    std::optional<long long> record_number;
    std::optional<std::string> region;
    int rows = 256;
    int columns = 1000;
    std::string summary = "mean";
    std::optional<int> step;
    std::optional<std::string> taper;  // none: the programs' default for the summary
    unsigned threads = 0;
};

// What spectrogram() computed, and everything its painting and writing
// need: the run's settings as the program took them, the record (without its
// bases), the values and their axes, how they were made.
struct Computed {
    const ProgramDescription* program = nullptr;
    Options options;
    Positional positional;
    Settings settings;
    LoadedRecord record;
    PlotGeometry geometry;
    std::shared_ptr<Analysis> analysis;
    Provenance made;
};

// Reads and analyses what call asks for, on its threads, with the GIL
// released by the caller; Ctrl-C is seen between blocks of columns (throws
// Interrupted). Throws RunFailure as the programs fail.
std::shared_ptr<Computed> compute(const Call& call);

// The command-line options of program for arguments (after the program's
// name), as the program parses them.
Options parse(const ProgramDescription& program, std::vector<std::string> arguments);

// computed's options with the painting the arguments give (scale, colours,
// limits LOW:HIGH, range DB or auto), read by the program's own parser; no
// scale: the programs' default for computed's summary.
Options painting(const Computed& computed, const std::optional<std::string>& scale, const std::string& colours,
                 const std::optional<std::string>& limits, const std::optional<std::string>& range);

}  // namespace dnaspec
