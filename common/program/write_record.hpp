#pragma once
// What a drawn record writes: its picture, figure, matrix and track, each
// saying how it was made.

#include <string>

#include "analysis/analysis.hpp"
#include "outputs/byte_sink.hpp"
#include "outputs/output_files.hpp"
#include "outputs/output_paths.hpp"
#include "outputs/provenance.hpp"
#include "outputs/track_sink.hpp"
#include "picture/colour_scale.hpp"
#include "picture/geometry.hpp"
#include "program/draw_settings.hpp"

namespace dnaspec {

// The label of a track of record (of every record, where record is empty):
// its name, and a description saying how the track was made.
TrackLabel track_label(const DrawSettings& draw, const std::string& record, const Provenance& made);
// Where one record's outputs go: the image (absent for none), the matrix
// and track file (in track_format) where asked, and a track shared by every
// record.
struct RecordSinks {
    ByteSink* image = nullptr;
    ByteSink* matrix = nullptr;
    PatchableSink* track = nullptr;
    TrackFormat track_format = TrackFormat::bedgraph;
    TrackSink* shared_track = nullptr;
};

// The sinks of paths, pending in outputs; no image sink without with_image.
RecordSinks open_sinks(PendingOutputs& outputs, const OutputPaths& paths, TrackSink* shared_track,
                       bool with_image = true);
// How record's analysis was made: program, version, record, region, window,
// order or taper, rows, columns, summary and the command line; the painting
// (scale, colours, limits) is write_record's to fill in.
Provenance analysis_provenance(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry);
// Paints analysis under scale (its automatic range settled from the matrix)
// where sinks holds an image, and writes every output sinks holds, each saying how it was made (made,
// with the painting filled in).
void write_record(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry,
                  const Analysis& analysis, const ColourScale& scale, Provenance made, const RecordSinks& sinks);

// The matrix (a .npy) and track of a run without a picture, written as the
// columns are computed, a block at a time, so that neither needs the whole
// matrix.
void stream_record_outputs(const DrawSettings& draw, const LoadedRecord& record, const Run& run,
                           const Evaluation& evaluation, const Provenance& made, const RecordSinks& sinks);

}  // namespace dnaspec
