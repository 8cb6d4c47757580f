#pragma once
// The data of one analysis run, after the settings' defaults and lower bounds
// are applied: what the drivers, the combination and the renderer read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dnaspec {

class ThreadPool;

// The three integers of lines 7, 8 and 9 of a parameter file.
struct RunParameters {
    int sequence_buffer_bytes = 0;
    int frequency_points = 0;
    int display_columns = 0;
};

// The window at position j covers positions j - half_window(L) ..
// j + half_window(L) - 1 of a window of length L: the rule by which the
// windows see the sequence and by which a region's flanks are fetched.
constexpr int half_window(int window_length) { return window_length / 2; }

// One position a byte: 1 = A, 2 = C, 3 = G, 4 = T, 0 = a position where no base occurs.
using NucleotideCode = std::uint8_t;

// What a plot column's value is made of. sample: the one window at the
// column's position, as the positional form draws it. mean and max: the
// whole windows of the column's stretch (the positions nearer to it than to
// any other column, column_partition), step positions apart from the
// stretch's first whole window, reduced to their mean or their largest
// value; a window reaching past either end of the record, or holding no
// base, is left out, and a column without any window is no data (NaN).
enum class ColumnSummary { sample, mean, max };

// How the Fourier program weights a window. raised_cosine: the positional
// form's taper, its mean taken off the tapered window; hann: the mean taken
// off first, then a periodic Hann taper; none: the mean taken off, no weights.
enum class Taper { raised_cosine, hann, none };

// Where a piece of a record drawn on the whole record's columns lies in
// them: the record's positions, the whole grid's columns (a run over the
// whole record's), and the index of the piece's first column.
struct RecordGrid {
    long long length = 0;
    int columns = 0;
    int first = 0;
    bool operator==(const RecordGrid&) const = default;
};

// A run laid out on its whole record's grid: its columns are those of the
// grid from grid.first on, each standing for its stretch of the whole
// record (column_partition(length, columns)), and its track's windows are
// computed in the calls a run over the whole record makes, so that every
// value is the whole run's to the bit. shown_from is the record's position
// (0-based) of the run's first position shown.
struct RecordColumns {
    RecordGrid grid;
    long long shown_from = 0;
};

struct Run {
    // The record's bases the windows may see. The picture shows the window
    // positions first_position .. first_position + positions - 1 of it; a
    // window reaching past either end of the span sees no base there, so the
    // span must hold every base of the record such a window covers.
    std::span<const NucleotideCode> sequence;
    std::size_t first_position = 0;
    int positions = 0;
    int window_length = 0;
    int prediction_order = 0;    // 0 in the Fourier program
    int frequency_points = 256;  // plot rows, at least 256
    int display_columns = 256;   // plot columns, at least 256
    int seq_offset = 0;          // added to positions in the axis labels
    ColumnSummary summary = ColumnSummary::sample;
    int step = 1;                        // at least 1: positions between a mean or max column's windows
    Taper taper = Taper::raised_cosine;  // the Fourier program's
    std::optional<RecordColumns> record_columns;  // a piece of the record on the whole record's columns

    // The length the run reports and the axis spaces its labels by.
    int sequence_length() const { return positions; }
};

// A run over the whole of sequence: every position shown.
inline Run whole_record_run(std::span<const NucleotideCode> sequence) {
    Run run;
    run.sequence = sequence;
    run.positions = static_cast<int>(sequence.size());
    return run;
}

// How the drivers evaluate a run. The sampled evaluation computes only what
// the picture shows, on every hardware thread; the reference evaluation
// transforms every window position on one thread, straightforwardly, and
// combines every plot point through the whole decomposition: the picture the
// sampled one must match to the byte (docs/byte-exactness.md).
enum class EvaluationMode { sampled, reference };

struct Evaluation {
    EvaluationMode mode = EvaluationMode::sampled;
    unsigned threads = 0;        // 0: one per hardware thread
    ThreadPool* pool = nullptr;  // the run's workers; null: a pool of threads for this evaluation alone
};

}  // namespace dnaspec
