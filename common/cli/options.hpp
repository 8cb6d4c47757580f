#pragma once
// The command line of both programs: the positional arguments, as they have
// always been read, and the options, which may stand before, between or
// after them ("--" ends them; a token that reads as a negative integer is
// always a positional value). One table of options parses the command line
// and writes --help.

#include <optional>
#include <string>
#include <vector>

#include "cli/program_command_line.hpp"
#include "figure/figure_size.hpp"
#include "input/region.hpp"
#include "base/run.hpp"
#include "outputs/output_format.hpp"
#include "picture/colour_scale.hpp"

namespace dnaspec {

struct Options {
    std::vector<std::string> positional;  // as given, converted later
    bool any_option = false;              // false: the positional form, exactly as it always ran

    std::optional<std::string> output;  // -o: the image's path
    ImageFormat output_format = ImageFormat::bmp;
    ImageFormat derived_format = ImageFormat::bmp;  // --format: the format of a derived name
    std::optional<std::string> params;
    std::optional<int> rows;
    std::optional<int> columns;
    std::optional<int> bases_per_column;  // --bases-per-column: columns at most ceil(positions / N)
    std::optional<int> buffer;
    unsigned threads = 0;  // 0: every hardware thread
    std::optional<std::string> matrix;
    MatrixFormat matrix_format = MatrixFormat::npy;
    ColourScale scale;          // --scale, --range, --colours and --limits LOW:HIGH
    bool scale_given = false;   // --scale given; else the summary's default_scale
    bool shared_limits = false;  // --limits shared: every record of --all-records on the limits of all
    std::vector<std::string> from_matrix;    // --from-matrix: repaint a saved .npz, or gather its pieces
    std::vector<std::string> from_track;     // --from-track: bigWig pieces to gather into --track
    std::optional<std::string> chrom_sizes;  // --chrom-sizes: the records they are gathered in, in order
    // --track: a track of the period's strength, a bedGraph or a bigWig, or
    // one of each, in the order given
    std::vector<std::string> tracks;
    double period = 3.0;
    std::optional<int> track_bin;  // --track-bin (default: the step)
    std::optional<std::string> record;  // --record NAME
    std::optional<Region> region;       // --region [NAME:]START-END, as given (not yet clipped)
    bool record_columns = false;        // --record-columns: the region on the whole record's columns and bins
    bool all_records = false;
    std::optional<int> min_length;  // --min-length: --all-records draws the records of at least this many positions
    std::optional<int> max_length;  // --max-length: and of at most this many
    std::optional<FigureLength> width;  // the SVG figure's size
    std::optional<FigureLength> height;
    std::optional<std::string> title;  // the SVG figure's title; "" for none
    ColumnSummary summary = ColumnSummary::sample;  // --summary; an option run's default is mean
    std::optional<int> step;                        // --step (default: half the window, at least 1)
    Taper taper = Taper::raised_cosine;             // --taper, the Fourier program's (default_taper)
    bool no_image = false;                          // --no-image: only the matrix and the track
    std::optional<std::string> viewer;              // --viewer DIR/: a zoomable viewer of every record drawn
    std::optional<std::string> annotation;          // --annotation: genes for the viewer and the figure
    std::vector<std::string> command;  // the program's name, then every argument as given
};

// What parsing asks of the program: a run, or a text to print with status 0.
struct ParsedCommandLine {
    Options options;
    std::optional<std::string> print;  // --help or --version
};

// Parses argv. Throws the Option failure of the first option error: an
// unknown option, a missing or malformed value, an unknown extension, format
// or scale.
ParsedCommandLine parse_command_line(const ProgramCommandLine& program, int argc, const char* const* argv);

// A value as its option spells it (--summary, --taper, --scale), so that
// what a file says it was made with reads as the command line that made it.
const char* option_name(ColumnSummary summary);
const char* option_name(Taper taper);
const char* option_name(ScaleKind kind);

}  // namespace dnaspec
