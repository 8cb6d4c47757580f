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
// and track files (each in its format) where asked, and a track shared by
// every record.
struct RecordSinks {
    ByteSink* image = nullptr;
    ByteSink* matrix = nullptr;
    std::vector<TrackFile> tracks;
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

// The matrix (a .npy) of a run without a picture, written as the columns
// are computed, a block at a time, so that it never needs the whole matrix.
void stream_npy_matrix(const DrawSettings& draw, const Run& run, const Evaluation& evaluation, ByteSink& matrix);

// sinks less the record's track files and the shared track.
RecordSinks without_track(RecordSinks sinks);

// How the track of run is binned: --track-bin bases (default: the step), the
// mean of the windows, or their largest under --summary max.
TrackBinning track_binning(const DrawSettings& draw, const Run& run);
// The bases an interval of draw's track spans: --track-bin, or the step.
long long track_bin(const DrawSettings& draw);

// The period track of record's run, computed from the run's own windows
// (never read off a matrix) and written into sinks' track files and shared
// track as it is made, in memory of one block of windows and intervals.
void write_period_track(const DrawSettings& draw, const LoadedRecord& record, const Run& run, const Provenance& made,
                        const RecordSinks& sinks);

// A track made earlier (points, of a record whose positions end at
// end_position), written as write_period_track writes one.
void write_track_points(const DrawSettings& draw, const LoadedRecord& record, std::span<const TrackPoint> points,
                        long long end_position, const Provenance& made, const RecordSinks& sinks);

}  // namespace dnaspec
