/*
 * Holds the options of the command line as one constant table, with the functions that read it and
 * the text printed above the options in --help. parse_command_line walks the table by index,
 * registers each row with CLI11 and, after parsing, files the values given under the name
 * long_name extracts from the row. shown_default goes the other way, from such a name back to the
 * default text of its row. description_of does not read the table: its text becomes the
 * description of the CLI11 app, which the help formatter prints below the usage line. The
 * functions share no state but the constant table, so they can be called in any order.
 */
#include "cli/option_table.hpp"

#include <iterator>

namespace dnaspec {
namespace {

// Each row fills OptionEntry by position: names, value name, help, shown default and, where it is
// not left out, the values kept. Null pointers carry meaning for parse_command_line: a null value
// name registers a flag, as for --all-records, and a null default leaves the option without
// default text in --help. A row that omits the last member gets OptionValues::last, so only an
// option that keeps more than one value, such as --track or --from-matrix, has to say so. In names
// the long form must come last, because long_name takes what follows the last comma.
constexpr OptionEntry option_entries[] = {
    {"-o,--output", "FILE",
     "write the image to FILE; its extension, .bmp, .png or .svg (a figure with vector axes, any case), gives the "
     "format (default: beside input_file, named as above)",
     nullptr},
    {"--format", "bmp|png|svg", "the format of a derived image name (svg: a figure)", "bmp"},
    {"--params", "FILE", "read the settings from FILE (the parameters1.txt format)", nullptr},
    {"--rows", "N", "frequency rows of the picture, as line 8 (below 256: 256)", "256"},
    {"--columns", "N", "position columns, as line 9 (below 1: one per base; then at least 256, but as asked under mean and max)", "1000"},
    {"--bases-per-column", "N",
     "at most one column for every N positions: a record or region of L positions gets min(--columns, "
     "ceil(L / N)) columns, so a short one is not spread over many (N at least 1)",
     nullptr},
    {"--buffer", "N", "the longest record to read, in bases, as line 7 (default: as large as the record needs)",
     nullptr},
    {"-t,--threads", "N", "threads to use (default: every hardware thread); the picture never depends on it", nullptr},
    {"--matrix", "FILE",
     "also write the combined value of every plot point to FILE: .npy (float32, rows x columns, row 0 the lowest "
     "frequency), .tsv (with the frequency of every row, the position of every column and how it was made in '#' "
     "lines) or .npz (values, frequency, start, end and meta, for numpy.load)",
     nullptr},
    {"--from-matrix", "FILE.npz",
     "draw the picture, figure and track of a saved .npz instead of a sequence (with -o, or --no-image with "
     "--matrix; no sequence file, window or analysis option): record, axes and program come from its meta; several "
     "files: pieces of one record's columns (--record-columns), in order, gathered into the matrix of the columns "
     "they cover (the whole run's, for them all), which --matrix writes",
     nullptr, OptionValues::several},
    {"--from-track", "FILE.bw",
     "gather bigWig pieces (the programs' own --track FILE.bw of records or of regions of a record, one or more "
     "files) into one bigWig, --track OUT.bw, equal to one run's over all of them: the records of --chrom-sizes "
     "some piece lists, in its order, each record's intervals from the pieces in the order given (no sequence file, "
     "window or other option)",
     nullptr, OptionValues::several},
    {"--chrom-sizes", "FILE",
     "the records --from-track gathers, in order, with their lengths: name, tab, length on each line (a "
     "chrom.sizes file, or a .fai index)",
     nullptr},
    {"--scale", "linear|log", "colour scale: linear (from the lowest to the highest value) or log (in dB)",
     "log; linear with --summary sample"},
    {"--range", "DB|auto",
     "the log scale's span in dB below the highest value; auto: down to the 1st percentile of the values, rounded "
     "up to a whole dB, at least 10",
     "auto"},
    {"--colours", "hue|viridis|magma|grey",
     "the colour map: hue (blue to red), viridis or magma (perceptually uniform, readable when colour-blind or "
     "printed grey), grey (black to white)",
     "hue"},
    {"--limits", "LOW:HIGH|shared",
     "fix the colour scale's ends, in the scale's unit (the combined value, or 10 log10 of it in dB), values "
     "outside painted at the ends; shared (with --all-records): the limits of all records together, every "
     "record's matrix kept until all are read (rows x columns x 4 bytes a record)",
     nullptr},
    {"--track", "FILE",
     "also write a track of the period's strength along the record, a bedGraph (FILE.bw or .bigwig: a bigWig, "
     "every record drawn listed whole, zoom levels): each whole window's combined value at exactly 1/P over its "
     "mean over frequency (ft: sum over letters of |X(1/P)|^2 over the tapered, mean-free window's energy; ar: sum "
     "of the squared model spectra at 1/P over their mean), binned by --track-bin; given twice, a bedGraph (or "
     "with --all-records a bedGraph directory) and a bigWig, the same track in both from one computation",
     nullptr, OptionValues::each},
    {"--track-bin", "N",
     "bases an interval of --track spans, aligned to multiples of N in the record's coordinates: the mean (or under "
     "--summary max the largest) of the windows whose positions fall in it; 1: one value a base",
     "the step"},
    {"--period", "P", "the period of --track in bases (at least 2; 10.4: the helical repeat)", "3"},
    {"--record", "NAME", "draw the record called NAME (the header's first word)", nullptr},
    {"--region", "[NAME:]START-END",
     "draw window positions START to END (1-based, inclusive; commas allowed) of record NAME, or of the chosen "
     "record; read through a .fai index where one lies beside the file",
     nullptr},
    {"--record-columns", nullptr,
     "with --region and --summary mean or max: draw the region on the columns of a run over the whole record, "
     "those whose stretch begins in the region, each over its whole stretch, and the --track bins that begin in "
     "it, each whole, so that the pieces of a record drawn apart join into the whole record's run; the .npz meta "
     "says where in the record's columns they lie (record_grid)",
     nullptr},
    {"--all-records", nullptr, "draw every record, each its own image named from the record's name (-o DIR/: in DIR)",
     nullptr},
    {"--min-length", "N", "with --all-records, draw only the records of at least N positions; the others are passed over",
     nullptr},
    {"--max-length", "N", "with --all-records, draw only the records of at most N positions; the others are passed over",
     nullptr},
    {"--width", "L", "the SVG figure's width: a number with mm or px (a bare number is px)", "88mm"},
    {"--height", "L", "the SVG figure's height, as --width (default: 0.7 x the width)", nullptr},
    {"--title", "TEXT", "the SVG figure's title ('' for none; default: the record, region, program and settings)",
     nullptr},
    {"--summary", "mean|max|sample",
     "what a column shows: the mean or the largest value of the whole windows across its stretch (the positions "
     "nearest it), or the one window at its position, as the positional form draws; windows without a base, and "
     "columns without a whole window, are no data (grey, NaN) under mean and max",
     "mean"},
    {"--step", "K", "positions between the windows a mean or max column summarises (1: every window)",
     "window/2, at least 1"},
    {"--taper", "raised-cosine|hann|none",
     "ft_spectrogram's window weights: the raised cosine with the untapered mean taken off (the positional form's), "
     "the mean taken off and then a periodic Hann taper, or the mean taken off alone",
     "hann; raised-cosine with --summary sample"},
    {"--no-image", nullptr, "write no image: only the --matrix, --track and --viewer asked for (one is needed)",
     nullptr},
    {"--viewer", "DIR/",
     "also write a viewer into DIR (made as -o DIR/ is): index.html with its scripts, every record's spectrogram "
     "as tiles to zoom from the whole record down to one column per --step windows, its period track and its "
     "genes; opened from disk in a browser, with no server and no network",
     nullptr},
    {"--annotation", "FILE",
     "genes to draw beneath the viewer's spectrogram and the SVG figure's plot: GFF3 (gene and CDS features) or "
     "BED; features of other records are left out",
     nullptr},
};

}  // namespace

// The span views an array with static storage, so the span and the strings its entries point to
// stay valid for the whole run. parse_command_line calls this anew for each index and keeps its
// values, flags and CLI11 options in arrays numbered alike, which works because the order of the
// rows is fixed.
std::span<const OptionEntry> option_table() { return option_entries; }

// Gives the key under which parse_command_line adds an option to GivenOptions and by which
// shown_default finds a row. A value given as -o is therefore filed under "--output", and a lookup
// by the short name would find nothing.
std::string long_name(const char* names) {
    const std::string all = names;
    // In "-o,--output" the last comma is at index 2, so the name starts at 3; "--rows" has no
    // comma and is taken whole, from 0. Spaces are not trimmed, so names are written without one
    // after the comma.
    return all.substr(all.rfind(',') == std::string::npos ? 0 : all.rfind(',') + 1);
}

// The result is the text --help shows, which is not always a value that could be parsed: "--rows"
// gives "256", but "--track-bin" gives "the step" and "--scale" gives "log; linear with --summary
// sample". Rewording a default in the table therefore changes what callers of this function
// receive, not just the help.
std::string shown_default(const std::string& name) {
    // A linear search comparing whole long names, dashes included: "--rows" matches its row,
    // "rows" does not.
    for (const OptionEntry& entry : option_entries)
        if (long_name(entry.names) == name) return std::string(entry.shown_default);
    // A name that no row has is not a failure here but gives an empty string, so a misspelt name
    // goes unreported.
    return std::string();
}

std::string description_of(const ProgramCommandLine& program) {
    // Starting from a std::string makes each + that follows a string concatenation. The
    // conditional parts need their parentheses, since + binds tighter than ?:. A least window
    // length of 4 adds " (at least 4)", while 0 or less adds nothing.
    return std::string("Draws the spectrogram of one record of a DNA sequence file, ") + program.estimator +
           "\n\n"
           "  input_file        sequence file (FASTA, plain or gzip-compressed)\n"
           "  window_length     bases in the sliding window" +
           (program.least_window_length > 0 ? " (at least " + std::to_string(program.least_window_length) + ")" : "") +
           "\n" + (program.takes_prediction_order ? "  prediction_order  order of the autoregressive model\n" : "") +
           "  seq_offset        added to positions in the axis labels (default 0)\n"
           "  entry             1-based number of the record to draw (default 1)\n\n"
           "Without options the settings come from parameters1.txt in the current directory: six free\n"
           "lines, then line 7 the sequence buffer size in bases, line 8 the frequency rows of the picture\n"
           "(at least 256), line 9 the position columns (below 1: one per base; at least 256). With any\n"
           "option, --params FILE or else parameters1.txt where it exists, else the defaults below.\n"
           "The image is written beside input_file as <stem>_" +
           program.tag + "_<window>" + (program.takes_prediction_order ? "_<order>" : "") +
           "_<entry>.bmp,\nthe stem being input_file less its last 4 characters; with options it is input_file\n"
           "less its FASTA extension and compression suffix (chr1.fa.gz: chr1), and -o FILE writes it elsewhere.\n"
           "PNG, SVG, .tsv, .npz and track outputs say which program, version and command made them.\n";
}

}  // namespace dnaspec
