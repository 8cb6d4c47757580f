#pragma once
// A spectrogram computed for Python: the call read as the equivalent command
// line, the record read and analysed by the programs' own code.

#include <atomic>
#include <chrono>
#include <functional>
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
    std::optional<std::string> letters;  // one record's letters, or FASTA text where fasta
    bool fasta = false;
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
    bool analyse = true;  // false: the record alone, for its track, no spectrum computed
};

// What spectrogram() computed, and everything its painting and writing
// need: the run's settings as the program took them, the record (with its
// bases, which its track is computed from), the values and their axes (none
// where the call asked for no analysis), how they were made.
struct Computed {
    const ProgramDescription* program = nullptr;
    Options options;
    Positional positional;
    Settings settings;
    LoadedRecord record;
    std::optional<std::string> sequence_path;  // the file read, where one was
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

// options ("--name=value", so that no value is read as an option), then
// computed's positional arguments after "--", so that none is either.
std::vector<std::string> with_positionals(const Computed& computed, std::vector<std::string> options);

// Checks the interpreter's signals at most every few tens of milliseconds,
// on the thread holding the call; throws Interrupted when one ended it.
class SignalCheck {
public:
    void operator()();

private:
    std::chrono::steady_clock::time_point next_{};
};

// Runs work on a thread of its own while the calling thread, the GIL
// released, looks for the interpreter's signals; on one, stop is set and work
// is to throw Interrupted at its next look at it. work's exception, or
// Interrupted, is thrown here once work has ended.
void run_stoppable(const std::function<void(const std::atomic<bool>& stop)>& work);

// computed's options with the painting the arguments give (scale, colours,
// limits LOW:HIGH, range DB or auto), read by the program's own parser; no
// scale: the programs' default for computed's summary.
Options painting(const Computed& computed, const std::optional<std::string>& scale, const std::string& colours,
                 const std::optional<std::string>& limits, const std::optional<std::string>& range);

}  // namespace dnaspec
