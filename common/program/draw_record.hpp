#pragma once
// The draw of one record: its run, analysis, picture and outputs.

#include <string>

#include "base/thread_pool.hpp"
#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "input/record_source.hpp"
#include "outputs/byte_sink.hpp"
#include "outputs/output_paths.hpp"
#include "program/program.hpp"

namespace dnaspec {

// What every record of a run is drawn with.
struct DrawSettings {
    const ProgramDescription& program;
    const Options& options;
    const Positional& positional;
    const Settings& settings;
    EvaluationMode mode;
    ThreadPool& pool;  // the process's workers, started once for every record
};

// The derived-name parts that say how the picture was made: the window, and the order.
std::vector<std::string> setting_parts(const DrawSettings& draw);

// How a run's outputs are named, from its options and positional arguments.
OutputNaming output_naming(const DrawSettings& draw);

// The track line of a track of record (of every record, where record is empty).
void write_track_line(ByteSink& sink, const DrawSettings& draw, const std::string& record);

// Analyses record, renders it and writes its outputs (the image, and the
// matrix and track where asked), all appearing together, or none. shared_track,
// where given, receives this record's track lines too. Throws RunFailure.
void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 ByteSink* shared_track);

}  // namespace dnaspec
