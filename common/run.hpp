#pragma once
// The values one run carries from the front end through the driver to the
// renderer, after the front end's defaults and lower bounds are applied.

#include <cstdint>
#include <span>
#include <string>

namespace dnaspec {

// Selects the output name pattern: "_ft_" or "_ar_".
enum class AnalysisMode { fourier = 1, autoregressive = 2 };

// The three integers of lines 7, 8 and 9 of parameters1.txt.
struct RunParameters {
    int sequence_buffer_bytes = 0;
    int frequency_points = 0;
    int display_columns = 0;
};

// One base a byte: 1 = A, 2 = C, 3 = G, 4 = T.
using NucleotideCode = std::uint8_t;

struct Run {
    std::string input_file;               // the sequence file, as given
    AnalysisMode mode = AnalysisMode::fourier;
    std::span<const NucleotideCode> sequence;  // sequence_length codes
    int window_length = 0;
    int prediction_order = 0;             // 0 in the Fourier program
    int frequency_points = 256;           // plot rows, at least 256
    int display_columns = 256;            // plot columns, at least 256
    int seq_offset = 0;                   // added to positions in the axis labels
    int entry = 1;                        // 1-based record number

    int sequence_length() const { return static_cast<int>(sequence.size()); }
};

// How the drivers evaluate a run. The sampled evaluation computes only what
// the picture shows, on every hardware thread; the full one transforms every
// window position on one thread and serves as the reference it must match.
struct Evaluation {
    bool full = false;
    unsigned threads = 0;  // 0: one per hardware thread
};

}  // namespace dnaspec
