#pragma once
// What every record of a run is drawn with, and the run it makes of a record.

#include "base/thread_pool.hpp"
#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "input/annotation.hpp"
#include "input/record_source.hpp"
#include "program/program.hpp"

namespace dnaspec {

class ViewerDirectory;

// What every record of a run is drawn with.
struct DrawSettings {
    const ProgramDescription& program;
    const Options& options;
    const Positional& positional;
    const Settings& settings;
    EvaluationMode mode;
    ThreadPool& pool;  // the process's workers, started once for every record
    ViewerDirectory* viewer = nullptr;      // --viewer: where every record drawn adds its tiles
    const Annotation* annotation = nullptr;  // --annotation, read before any record
};

// The run that draws record under draw's settings: plot rows raised to at
// least 256, columns too but for a --columns of summarised columns (columns
// below 1: one per position, and at least one), the summary, step and
// taper, a region labelled at its place in the record.
Run run_of(const DrawSettings& draw, const LoadedRecord& record);

// Where the record's first position is labelled, less one: seq_offset plus
// a region's place in the record, in 64 bits.
long long label_offset(const DrawSettings& draw, const LoadedRecord& record);

}  // namespace dnaspec
