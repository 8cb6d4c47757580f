#pragma once
// What every record of a run is drawn with, and the run it makes of a record.

#include <optional>

#include "analysis/sampling.hpp"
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
// taper, a region labelled at its place in the record; under
// --record-columns the piece's columns of the whole record's grid.
Run run_of(const DrawSettings& draw, const LoadedRecord& record);

// A region drawn under --record-columns, as the whole record's run lays it
// out (0-based record positions): grid the whole record's columns, grid.first
// the first of the columns drawn, those whose stretch begins in the region;
// shown the positions they stand for, from the first one's first to the
// next column's first (or the record's end); track the positions of the
// track's bins that begin in the region, each whole (empty where none
// does); kept the record's bases every window of them sees, and every
// window of the first track call the whole record's run makes there.
struct RecordPiece {
    RecordGrid grid;
    int columns = 0;
    PositionStretch shown;
    PositionStretch track;
    PositionStretch kept;
};

// The piece that positions region_first .. region_end - 1 of a record of
// record_length positions make under draw's settings. Throws the Option
// failure of a region in which no column begins.
RecordPiece record_piece(const DrawSettings& draw, long long record_length, long long region_first,
                         long long region_end);

// Under --record-columns the piece record makes (a region run); else nothing.
std::optional<RecordPiece> record_piece_of(const DrawSettings& draw, const LoadedRecord& record);

// The run of record's period track: run_of's, but for a piece of a record
// the positions of its bins.
Run track_run_of(const DrawSettings& draw, const LoadedRecord& record);

// Where the record's first position is labelled, less one: seq_offset plus
// a region's place in the record, in 64 bits.
long long label_offset(const DrawSettings& draw, const LoadedRecord& record);

}  // namespace dnaspec
