#pragma once
// The draw of one record: its run, analysis, picture and outputs.

#include <string>

#include "base/thread_pool.hpp"
#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "input/record_source.hpp"
#include "outputs/byte_sink.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_files.hpp"
#include "outputs/output_paths.hpp"
#include "outputs/provenance.hpp"
#include "picture/geometry.hpp"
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

// The run that draws record under draw's settings: plot rows and columns
// raised to at least 256 (columns below 1: one per position), the summary,
// step and taper, a region labelled at its place in the record.
Run run_of(const DrawSettings& draw, const LoadedRecord& record);

// The derived-name parts that say how the picture was made: the window, and the order.
std::vector<std::string> setting_parts(const DrawSettings& draw);

// How a run's outputs are named, from its options and positional arguments.
OutputNaming output_naming(const DrawSettings& draw);

// Positions are labelled and written as 32-bit integers: with options, throws
// the Option failure of a record whose last position (seq_offset plus the
// region's start) lies beyond them. The positional form, which cannot place
// a region, labels as it always has.
void refuse_unwritable_positions(const DrawSettings& draw, const LoadedRecord& record);

// What a run reads and an output must not replace: the sequence file (not
// standard input), its index files and the parameter file.
std::vector<RunPath> run_inputs(const DrawSettings& draw);

// The files one record is drawn to, each named by the option that set it.
std::vector<RunPath> record_outputs(const DrawSettings& draw, const OutputPaths& paths);

// The track line of a track of record (of every record, where record is
// empty), its description saying how the track was made.
void write_track_line(ByteSink& sink, const DrawSettings& draw, const std::string& record, const Provenance& made);

// Where one record's outputs go: the image (absent for none), the matrix
// and track where asked, and a track shared by every record.
struct RecordSinks {
    ByteSink* image = nullptr;
    ByteSink* matrix = nullptr;
    ByteSink* track = nullptr;
    ByteSink* shared_track = nullptr;
};

// The sinks of paths, pending in outputs; no image sink without with_image.
RecordSinks open_sinks(PendingOutputs& outputs, const OutputPaths& paths, ByteSink* shared_track,
                       bool with_image = true);

// The canvas geometry of record as the settings draw it. Throws the memory
// failure for a picture too large to draw.
PlotGeometry record_geometry(const DrawSettings& draw, const LoadedRecord& record);

// How record's analysis was made: program, version, record, region, window,
// order or taper, rows, columns, summary and the command line; the painting
// (scale, colours, limits) is write_record's to fill in.
Provenance analysis_provenance(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry);

// Paints analysis under scale (its automatic range settled from the matrix)
// where sinks holds an image, and writes every output sinks holds, each saying how it was made (made,
// with the painting filled in).
void write_record(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry,
                  const Analysis& analysis, const ColourScale& scale, Provenance made, const RecordSinks& sinks);

// A record analysed and waiting to be painted, its bases let go.
struct AnalysedRecord {
    std::string name;  // as the file's header names it
    LoadedRecord record;
    OutputPaths paths;
    PlotGeometry geometry;
    Analysis analysis;
};

// Analyses record for paths, keeping its matrix rather than its bases.
AnalysedRecord analyse_record(const DrawSettings& draw, LoadedRecord record, const OutputPaths& paths);

// Writes the outputs of an analysed record painted under scale, all
// appearing together, or none; shared_track receives its track lines too.
void paint_record(const DrawSettings& draw, const AnalysedRecord& analysed, const ColourScale& scale,
                  ByteSink* shared_track);

// Analyses record, renders it and writes its outputs (the image, and the
// matrix and track where asked), all appearing together, or none. shared_track,
// where given, receives this record's track lines once its own files are in
// place. Throws RunFailure.
void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 ByteSink* shared_track);

}  // namespace dnaspec
