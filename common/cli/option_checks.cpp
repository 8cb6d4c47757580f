/*
 * Turns the options given on the command line into checked values in Options, or stops at the
 * first one that is malformed or clashes with another. Small parsers turn text into numbers,
 * limits and file extensions, and check_options runs them option by option, filling Options as it
 * goes. Later checks read fields that earlier ones set, so the order of the blocks matters: the
 * all-records flag comes before the file names, and the summary before the taper and scale that
 * default from it. The positional arguments and any_option are read here but not set, so they must
 * be in place before the call. The code after a refusal relies on fail_option not returning.
 */
#include "cli/option_checks.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/run_failure.hpp"
#include "cli/option_choices.hpp"
#include "cli/option_table.hpp"

namespace dnaspec {
namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The result keeps its dot and is in lower case, so "a.tar.PNG" gives ".png". A dot before the
// last slash belongs to a directory: "run.2/plot" gives an empty string, as does a name with no
// dot.
std::string extension_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

// The whole text must be one finite number. std::from_chars skips no leading blanks, takes no
// leading '+' and ignores the locale; comparing ptr with end refuses trailing text such as "60dB",
// and isfinite refuses "inf" and "nan", which from_chars itself accepts.
double strict_number(const std::string& text, const std::string& option) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        fail_option("invalid value '" + text + "' for " + option + ": expected a number");
    return value;
}

// LOW:HIGH, two numbers with LOW below HIGH.
ColourLimits parse_limits(const std::string& text) {
    // The search starts at index 1, so a colon in first place does not count as the separator and
    // ":5" is refused here. In "1:2:3" the split is at the first colon, and the second part "2:3"
    // then fails in number because parsing stops before its end.
    const std::size_t colon = text.find(':', 1);
    const auto malformed = [&](const std::string& reason) {
        fail_option("invalid value '" + text + "' for --limits: " + reason);
    };
    if (colon == std::string::npos) malformed("expected LOW:HIGH or shared");
    const auto number = [&](const std::string& part) {
        double value = 0.0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        if (part.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
            malformed("expected LOW:HIGH or shared");
        return value;
    };
    const ColourLimits limits{number(text.substr(0, colon)), number(text.substr(colon + 1))};
    // Equal ends are refused too: "3:3" fails while "-5:5" gives low -5 and high 5.
    if (!(limits.low < limits.high)) malformed("LOW must be below HIGH");
    return limits;
}

}  // namespace

// Parses into a long long first, so that a value too large for int can be told apart from text
// that is no integer. Both least and the largest int are themselves accepted.
int strict_int(const std::string& text, const std::string& option, int least) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading '+' is stepped over by
    // hand. A lone "+" leaves nothing to parse and is refused by the begin == end test.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // An out-of-range result is let through here because the text is still an integer: from_chars
    // has then consumed its digits, so ptr equals end, and the next check answers with the
    // permitted range instead.
    if (begin == end || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end)
        fail_option("invalid value '" + text + "' for " + option + ": expected an integer");
    constexpr int most = std::numeric_limits<int>::max();
    // ec has to be tested beside value, since from_chars leaves value at 0 on overflow and 0 could
    // pass the bounds. A 20-digit number is caught by ec, 3000000000 by the comparison with most.
    if (ec != std::errc() || value < least || value > most)
        fail_option("invalid value '" + text + "' for " + option + ": expected an integer from " +
                    std::to_string(least) + " to " + std::to_string(most));
    return static_cast<int>(value);
}

// Logarithmic only when options are in use and the summary is not sample; the positional form
// stays linear whatever summary is passed.
ScaleKind default_scale(bool any_option, ColumnSummary summary) {
    return any_option && summary != ColumnSummary::sample ? ScaleKind::log : ScaleKind::linear;
}

// Splits on the same condition as default_scale, so a summarised column gets hann together with
// the log scale, and a sampled one raised_cosine together with the linear scale. Change the two
// conditions together to keep them paired.
Taper default_taper(bool any_option, ColumnSummary summary) {
    return any_option && summary != ColumnSummary::sample ? Taper::hann : Taper::raised_cosine;
}

void check_options(const ProgramCommandLine& program, const GivenOptions& given, Options& options) {
    // An option not given takes the default the table shows.
    const auto value_of = [&](const std::string& name) {
        // A default comes back as text and so passes through the same parsing and checks as a
        // value that was typed.
        if (const auto value = given(name)) return *value;
        return shown_default(name);
    };

    // Gathering reads bigWigs alone: nothing else of a run applies.
    options.from_track = given.all("--from-track");
    // Read ahead of the branch because both sides need it: gathering requires it, and any other
    // run refuses it.
    options.chrom_sizes = given("--chrom-sizes");
    if (!options.from_track.empty()) {
        // This is a list of what is permitted, so an option added to the program later is refused
        // with --from-track until it is named here.
        for (const std::string& name : given.names())
            if (name != "--from-track" && name != "--chrom-sizes" && name != "--track")
                fail_option("--from-track gathers bigWig pieces into --track FILE.bw: it takes no " + name);
        if (!options.positional.empty())
            fail_option("--from-track gathers bigWig pieces: it takes no sequence file or window");
        if (!options.chrom_sizes)
            fail_option("--from-track needs --chrom-sizes FILE (a chrom.sizes or .fai) to list the records in order");
        options.tracks = given.all("--track");
        // The size is tested first, which keeps front() from being called on an empty list.
        if (options.tracks.size() != 1 || track_format(options.tracks.front()) != TrackFormat::bigwig)
            fail_option("--from-track gathers bigWig pieces into one bigWig: give one --track FILE.bw");
        // Leaving here skips the rest of the function, so the remaining fields of options keep the
        // values they came in with.
        return;
    }
    if (options.chrom_sizes) fail_option("--chrom-sizes lists the records --from-track gathers: give --from-track too");

    // Set before the file names are looked at, since it decides whether a trailing '/' is allowed
    // to skip the extension check; --limits and the length bounds depend on it as well.
    options.all_records = given("--all-records").has_value();
    if (const auto output = given("--output")) {
        options.output = *output;
        // With --all-records a name ending in '/' is the directory of every image.
        if (!(options.all_records && output->ends_with('/')))
            options.output_format =
                choose(extension_of(*output), image_extensions, "unknown image extension of '" + *output + "'");
    }
    const std::string format = value_of("--format");
    options.derived_format = choose(lower(format), image_formats, "unknown format '" + format + "'");
    // A single named picture keeps the format of its extension. With no -o, or with a directory,
    // there is no extension to go by and --format decides.
    if (!options.output || options.output->ends_with('/')) options.output_format = options.derived_format;
    options.params = given("--params");
    if (const auto rows = given("--rows")) options.rows = strict_int(*rows, "--rows");
    if (const auto columns = given("--columns")) options.columns = strict_int(*columns, "--columns");
    if (const auto per = given("--bases-per-column")) {
        options.bases_per_column = strict_int(*per, "--bases-per-column");
        if (*options.bases_per_column < 1) fail_option("invalid value '" + *per + "' for --bases-per-column: at least 1");
    }
    if (const auto buffer = given("--buffer")) options.buffer = strict_int(*buffer, "--buffer", 0);
    if (const auto threads = given("--threads")) {
        const int count = strict_int(*threads, "--threads");
        // The check must precede the cast, because a negative count would wrap to a huge unsigned
        // one.
        if (count < 1) fail_option("invalid value '" + *threads + "' for --threads: at least 1");
        options.threads = static_cast<unsigned>(count);
    }
    if (const auto matrix = given("--matrix")) {
        options.matrix = *matrix;
        // With --all-records a name ending in '/' is the directory of every matrix, in NumPy's format.
        if (!(options.all_records && matrix->ends_with('/')))
            options.matrix_format =
                choose(extension_of(*matrix), matrix_extensions, "unknown matrix extension of '" + *matrix + "'");
    }
    // Without --scale the scale follows the summary, settled below.
    if (const auto scale = given("--scale")) {
        options.scale.kind = choose(lower(*scale), scales, "unknown scale '" + *scale + "'");
        options.scale_given = true;
    }
    const std::string range = value_of("--range");
    // With auto, in any letter case, range_db is left as it was; otherwise the text must be a
    // number above 0.
    options.scale.auto_range = lower(range) == "auto";
    if (!options.scale.auto_range) {
        options.scale.range_db = strict_number(range, "--range");
        if (!(options.scale.range_db > 0.0)) fail_option("invalid value '" + range + "' for --range: above 0");
    }
    const std::string colours = value_of("--colours");
    options.scale.colours = choose(lower(colours), colour_maps, "unknown colour map '" + colours + "'");
    if (const auto limits = given("--limits")) {
        if (lower(*limits) == "shared") {
            if (!options.all_records) fail_option("--limits shared needs --all-records");
            options.shared_limits = true;
        } else {
            options.scale.limits = parse_limits(*limits);
        }
    }
    options.from_matrix = given.all("--from-matrix");
    // Refusing --all-records in this block also shuts out what depends on it: --limits shared was
    // accepted above only with that flag, and --min-length and --max-length are refused below
    // without it.
    if (!options.from_matrix.empty()) {
        // Without a picture a repaint writes the matrix or track alone (checked with --no-image below).
        if (!options.output && !given("--no-image")) fail_option("--from-matrix needs -o to name the picture");
        // The analysis is the saved one: an option that would change it is refused, not ignored.
        for (const char* analysis_option : {"--params", "--rows", "--columns", "--bases-per-column", "--buffer",
                                            "--record", "--region", "--all-records", "--summary",
                                            "--step", "--taper", "--track-bin"})
            if (given(analysis_option))
                fail_option(std::string("--from-matrix repaints a saved matrix: it takes no ") + analysis_option);
        if (!options.positional.empty())
            fail_option("--from-matrix repaints a saved matrix: it takes no sequence file or window");
    }
    options.tracks = given.all("--track");
    // Twice, the one track in two formats: a file of each.
    if (options.tracks.size() > 2)
        fail_option("--track is given " + std::to_string(options.tracks.size()) +
                    " times: it takes one bedGraph and one bigWig");
    // Two tracks may come in either order; only a pair of the same format is refused.
    if (options.tracks.size() == 2 && track_format(options.tracks[0]) == track_format(options.tracks[1]))
        fail_option("--track '" + options.tracks[0] + "' and --track '" + options.tracks[1] + "' are both " +
                    (track_format(options.tracks[0]) == TrackFormat::bigwig ? "bigWigs" : "bedGraphs") +
                    ": --track twice takes one bedGraph and one bigWig");
    if (const auto bin = given("--track-bin")) {
        options.track_bin = strict_int(*bin, "--track-bin");
        if (*options.track_bin < 1) fail_option("invalid value '" + *bin + "' for --track-bin: at least 1");
        if (options.tracks.empty()) fail_option("--track-bin sets the intervals of --track: give --track too");
    }
    const std::string period = value_of("--period");
    options.period = strict_number(period, "--period");
    if (!(options.period >= 2.0)) fail_option("invalid value '" + period + "' for --period: at least 2");
    options.record = given("--record");
    if (const auto region = given("--region")) {
        options.region = parse_region(*region);
        // A region without a record name goes with any --record, and one that carries a name must
        // match it exactly.
        if (options.record && options.region->name && *options.region->name != *options.record)
            fail_option("--record '" + *options.record + "' and --region '" + *region + "' name different records");
    }
    // Each name is paired with a pointer to its field, so both bounds share one body. 0 is
    // accepted as a length.
    for (auto [name, bound] : {std::pair{"--min-length", &options.min_length}, std::pair{"--max-length", &options.max_length}})
        if (const auto value = given(name)) {
            if (!options.all_records) fail_option(std::string(name) + " needs --all-records");
            *bound = strict_int(*value, name, 0);
        }
    if (options.all_records && (options.record || options.region))
        fail_option("--all-records draws every record: it takes no --record or --region");
    if (const auto width = given("--width")) {
        options.width = parse_figure_length("--width", *width);
        refuse_figure_below("--width", *width, *options.width, smallest_figure_width_mm);
    }
    if (const auto height = given("--height")) {
        options.height = parse_figure_length("--height", *height);
        refuse_figure_below("--height", *height, *options.height, smallest_figure_height_mm);
    }
    options.title = given("--title");
    // The positional form draws one window a column, as it always has.
    const std::string summary = value_of("--summary");
    // Settled before the taper, the scale and the --record-columns checks, which all read it.
    // Without options the table's default is passed over for sample.
    options.summary = options.any_option ? choose(lower(summary), summaries, "unknown summary '" + summary + "'")
                                         : ColumnSummary::sample;
    if (const auto step = given("--step")) {
        options.step = strict_int(*step, "--step");
        if (*options.step < 1) fail_option("invalid value '" + *step + "' for --step: at least 1");
    }
    if (const auto taper = given("--taper")) {
        if (!program.takes_taper) fail_option("--taper weights the Fourier program's windows: " +
                                              std::string(program.name) + " takes none");
        options.taper = choose(lower(*taper), tapers, "unknown taper '" + *taper + "'");
    } else {
        // The default is filled in for a program that takes no taper as well; only an explicit
        // --taper is refused there.
        options.taper = default_taper(options.any_option, options.summary);
    }
    // Has to wait until the summary is known. scale_given keeps an explicit --scale linear from
    // being replaced by log when the summary is not sample.
    if (!options.scale_given) options.scale.kind = default_scale(options.any_option, options.summary);
    options.no_image = given("--no-image").has_value();
    options.viewer = given("--viewer");
    options.annotation = given("--annotation");
    if (options.viewer && options.viewer->empty()) fail_option("--viewer needs a directory");
    if (options.viewer && !options.from_matrix.empty())
        fail_option("--from-matrix repaints a saved matrix: it takes no --viewer, which needs the sequence");
    if (options.viewer && options.shared_limits)
        fail_option("--viewer paints each record on its own picture's scale: it takes no --limits shared");
    // This completes the --from-matrix check above, which lets a repaint go without -o when
    // --no-image is given: such a run must still name a matrix or a track, as --viewer has just
    // been refused for it.
    if (options.no_image && !options.matrix && options.tracks.empty() && !options.viewer)
        fail_option("--no-image writes only --matrix, --track and --viewer: give at least one of them");
    if (options.no_image && (options.output || options.width || options.height || options.title))
        fail_option("--no-image writes no image: it takes no -o, --width, --height or --title");
    options.record_columns = given("--record-columns").has_value();
    // Needing a region also rules out --all-records and --from-matrix, which were both refused
    // together with --region above.
    if (options.record_columns && !options.region)
        fail_option("--record-columns lays a region out on its whole record's columns: give --region too");
    if (options.record_columns && options.summary == ColumnSummary::sample)
        fail_option("--record-columns needs --summary mean or max: a sampled column stands for no stretch");
    if (options.record_columns && options.viewer)
        fail_option("--record-columns draws a piece of a record to be joined to the others: it takes no --viewer");
}

}  // namespace dnaspec
