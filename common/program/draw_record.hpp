#pragma once
// The draw of one record: its run, its analysis, and its outputs written
// together; how a run's files are named and checked against its inputs.

#include <string>

#include "outputs/byte_sink.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_paths.hpp"
#include "picture/geometry.hpp"
#include "program/draw_settings.hpp"
#include "program/write_record.hpp"

namespace dnaspec {

// The derived-name parts that say how the picture was made: the window, and the order.
std::vector<std::string> setting_parts(const DrawSettings& draw);

// How a run's outputs are named, from its options and positional arguments.
OutputNaming output_naming(const DrawSettings& draw);

// Positions are labelled and written as 32-bit integers: with options, throws
// the Option failure of a record whose last position (seq_offset plus the
// region's start) lies beyond them. The positional form, which cannot place
// a region, labels as it always has.
void refuse_unwritable_positions(const DrawSettings& draw, const LoadedRecord& record);

// With options, throws the EmptyRecord failure of a record of no positions:
// there is nothing to draw. The positional form draws it as it always has.
void refuse_empty_record(const DrawSettings& draw, const LoadedRecord& record);

// Under --record-columns, throws the Option failure of a region in which no
// column of the whole record's begins (a region read through the index
// meets it as it is read).
void refuse_columnless_piece(const DrawSettings& draw, const LoadedRecord& record);

// Whether record, as draw draws it, has summarised columns and no whole
// window among its positions, so that every column is no data.
bool lacks_whole_window(const DrawSettings& draw, const LoadedRecord& record);

// What a run reads and an output must not replace: the sequence file (not
// standard input), its index files and the parameter file.
std::vector<RunPath> run_inputs(const DrawSettings& draw);

// The files one record is drawn to, each named by the option that set it.
std::vector<RunPath> record_outputs(const DrawSettings& draw, const OutputPaths& paths);

// An option run's picture is checked against its format's limits before any
// window is computed (the positional form keeps its memory failure): throws
// PictureTooLarge for one beyond them. The canvas of every format is held in
// memory within a BMP's 4 GiB.
void check_picture_size(const Options& options, const Run& run);

// The canvas geometry of run, or of record as the settings draw it,
// labelled as figures are for an option run's summarised columns. Throws
// the memory failure for a picture too large to draw.
PlotGeometry run_geometry(const DrawSettings& draw, const Run& run);
PlotGeometry record_geometry(const DrawSettings& draw, const LoadedRecord& record);

// A record analysed and waiting to be painted, its bases let go.
struct AnalysedRecord {
    std::string name;  // as the file's header names it
    LoadedRecord record;
    OutputPaths paths;
    PlotGeometry geometry;
    Analysis analysis;
    std::vector<TrackPoint> track;  // where a track is asked for
};

// Analyses record for paths, keeping its matrix rather than its bases.
AnalysedRecord analyse_record(const DrawSettings& draw, LoadedRecord record, const OutputPaths& paths);

// Writes the outputs of an analysed record painted under scale, all
// appearing together, or none; shared_track receives its track lines too.
void paint_record(const DrawSettings& draw, const AnalysedRecord& analysed, const ColourScale& scale,
                  TrackSink* shared_track);

// Analyses record, renders it and writes its outputs into outputs, to be put
// in place by the caller; shared_lines, where given, receives this record's
// lines of the shared track. Throws RunFailure.
void draw_record_files(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                       PendingOutputs& outputs, TrackSink* shared_lines);

// Analyses record, renders it and writes its outputs (the image, and the
// matrix and track where asked), all appearing together, or none. shared_track,
// where given, receives this record's track lines once its own files are in
// place. Throws RunFailure.
void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 TrackSink* shared_track);

}  // namespace dnaspec
