// Longer than most: one table of every option drives the parser, the checks
// of the values and --help, kept together so that they cannot disagree.

#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <CLI/CLI.hpp>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string extension_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

bool reads_as_negative_integer(const std::string& token) {
    return token.size() > 1 && token[0] == '-' &&
           std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool looks_like_option(const std::string& token) {
    return token.size() > 1 && token[0] == '-' && !reads_as_negative_integer(token);
}

double strict_number(const std::string& text, const std::string& option) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        fail_option("invalid value '" + text + "' for " + option + ": expected a number");
    return value;
}

template <class T>
struct Choice {
    const char* key;
    T value;
};

constexpr Choice<ImageFormat> image_extensions[] = {
    {".bmp", ImageFormat::bmp}, {".png", ImageFormat::png}, {".svg", ImageFormat::svg}};
constexpr Choice<ImageFormat> image_formats[] = {{"bmp", ImageFormat::bmp}, {"png", ImageFormat::png}};
constexpr Choice<MatrixFormat> matrix_extensions[] = {
    {".npy", MatrixFormat::npy}, {".tsv", MatrixFormat::tsv}, {".npz", MatrixFormat::npz}};
constexpr Choice<ColourMap> colour_maps[] = {{"hue", ColourMap::hue},
                                             {"viridis", ColourMap::viridis},
                                             {"magma", ColourMap::magma},
                                             {"grey", ColourMap::grey}};
constexpr Choice<ScaleKind> scales[] = {{"linear", ScaleKind::linear}, {"log", ScaleKind::log}};
constexpr Choice<ColumnSummary> summaries[] = {
    {"mean", ColumnSummary::mean}, {"max", ColumnSummary::max}, {"sample", ColumnSummary::sample}};
constexpr Choice<Taper> tapers[] = {{"raised-cosine", Taper::raised_cosine}, {"hann", Taper::hann}, {"none", Taper::none}};

// The key of value among choices (every value has one).
template <class T, std::size_t N>
const char* key_of(T value, const Choice<T> (&choices)[N]) {
    for (const Choice<T>& choice : choices)
        if (choice.value == value) return choice.key;
    return choices[0].key;
}

// The value of key among choices; otherwise the option failure "<what>: use A, B or C".
template <class T, std::size_t N>
T choose(const std::string& key, const Choice<T> (&choices)[N], const std::string& what) {
    for (const Choice<T>& choice : choices)
        if (key == choice.key) return choice.value;
    std::string keys;
    for (std::size_t i = 0; i < N; ++i) keys += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + choices[i].key;
    fail_option(what + ": use " + keys);
}

// The help text's first line is the usage line the positional form prints,
// then the description, then the options.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "Usage: " + usage_ + " [options]\n\n" + app->get_description() + "\n";
    }

private:
    std::string usage_;
};

// Every option but --help and --version: its names, the name of its value
// (none for a flag), its help text and the default --help shows.
struct OptionEntry {
    const char* names;
    const char* value;
    const char* help;
    const char* shown_default;
};

constexpr OptionEntry option_table[] = {
    {"-o,--output", "FILE",
     "write the image to FILE; its extension, .bmp, .png or .svg (a figure with vector axes, any case), gives the "
     "format (default: beside input_file, named as above)",
     nullptr},
    {"--format", "bmp|png", "the format of a derived image name", "bmp"},
    {"--params", "FILE", "read the settings from FILE (the parameters1.txt format)", nullptr},
    {"--rows", "N", "frequency rows of the picture, as line 8 (below 256: 256)", "256"},
    {"--columns", "N", "position columns, as line 9 (below 1: one per base; then at least 256)", "1000"},
    {"--buffer", "N", "the longest record to read, in bases, as line 7 (default: as large as the record needs)",
     nullptr},
    {"-t,--threads", "N", "threads to use (default: every hardware thread); the picture never depends on it", nullptr},
    {"--matrix", "FILE",
     "also write the combined value of every plot point to FILE: .npy (float32, rows x columns, row 0 the lowest "
     "frequency), .tsv (with the frequency of every row, the position of every column and how it was made in '#' "
     "lines) or .npz (values, frequency, start, end and meta, for numpy.load)",
     nullptr},
    {"--from-matrix", "FILE.npz",
     "draw the picture, figure and track of a saved .npz instead of a sequence (with -o; no sequence file, window "
     "or analysis option): record, axes and program come from its meta",
     nullptr},
    {"--scale", "linear|log", "colour scale: linear (from the lowest to the highest value) or log (in dB)", "linear"},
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
     "also write a bedGraph track of the period's strength along the record: the combined value nearest 1/P over "
     "its column's mean",
     nullptr},
    {"--period", "P", "the period of --track in bases (at least 2; 10.4: the helical repeat)", "3"},
    {"--record", "NAME", "draw the record called NAME (the header's first word)", nullptr},
    {"--region", "[NAME:]START-END",
     "draw window positions START to END (1-based, inclusive; commas allowed) of record NAME, or of the chosen "
     "record; read through a .fai index where one lies beside the file",
     nullptr},
    {"--all-records", nullptr, "draw every record, each its own image named from the record's name (-o DIR/: in DIR)",
     nullptr},
    {"--width", "L", "the SVG figure's width: a number with mm or px (a bare number is px)", "88mm"},
    {"--height", "L", "the SVG figure's height, as --width (default: 0.7 x the width)", nullptr},
    {"--title", "TEXT", "the SVG figure's title ('' for none; default: the record, region, program and settings)",
     nullptr},
    {"--summary", "mean|max|sample",
     "what a column shows: the mean or the largest value of the windows across its stretch (its position up to the "
     "next column's), or the one window at its position, as the positional form draws; windows without a base are "
     "no data (grey, NaN, a gap in the track) under mean and max",
     "mean"},
    {"--step", "K", "positions between the windows a mean or max column summarises (1: every window)",
     "window/2, at least 1"},
    {"--taper", "raised-cosine|hann|none",
     "ft_spectrogram's window weights: the raised cosine with the untapered mean taken off (the positional form's), "
     "the mean taken off and then a periodic Hann taper, or the mean taken off alone",
     "raised-cosine"},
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

// The value of every option given, by its long name ("--rows"); "" for a flag.
class GivenOptions {
public:
    void add(std::string name, std::string value) { values_.emplace_back(std::move(name), std::move(value)); }
    std::optional<std::string> operator()(const std::string& name) const {
        for (const auto& [given, value] : values_)
            if (given == name) return value;
        return std::nullopt;
    }
    bool empty() const { return values_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// The long name of names ("-o,--output": "--output").
std::string long_name(const char* names) {
    const std::string all = names;
    return all.substr(all.rfind(',') == std::string::npos ? 0 : all.rfind(',') + 1);
}

std::string description_of(const ProgramCommandLine& program) {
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

// LOW:HIGH, two numbers with LOW below HIGH.
ColourLimits parse_limits(const std::string& text) {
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
    if (!(limits.low < limits.high)) malformed("LOW must be below HIGH");
    return limits;
}

}  // namespace

int strict_int(const std::string& text, const std::string& option, int least) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end)
        fail_option("invalid value '" + text + "' for " + option + ": expected an integer");
    constexpr int most = std::numeric_limits<int>::max();
    if (ec != std::errc() || value < least || value > most)
        fail_option("invalid value '" + text + "' for " + option + ": expected an integer from " +
                    std::to_string(least) + " to " + std::to_string(most));
    return static_cast<int>(value);
}

ParsedCommandLine parse_command_line(const ProgramCommandLine& program, int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    const std::string path = argc > 0 ? argv[0] : program.name;

    CLI::App app(description_of(program), program.name);
    // --help names the program as the user knows it, not the path it was run by.
    app.formatter(std::make_shared<HelpFormatter>(program.name + std::string(program.usage_arguments)));
    app.allow_extras();
    // An option given twice takes its last value, as command lines usually do.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("-V,--version", std::string(program.name) + " " SPECTROGRAM_VERSION);
    std::vector<std::string> positional;
    app.add_option("arguments", positional)->expected(0, -1)->group("");
    constexpr std::size_t option_count = std::size(option_table);
    std::array<std::string, option_count> values;
    std::array<bool, option_count> flags{};
    std::array<CLI::Option*, option_count> table{};
    std::set<std::string> value_names;
    for (std::size_t i = 0; i < option_count; ++i) {
        const OptionEntry& entry = option_table[i];
        if (entry.value == nullptr) {
            table[i] = app.add_flag(entry.names, flags[i], entry.help);
            continue;
        }
        table[i] = app.add_option(entry.names, values[i], entry.help)->type_name(entry.value);
        if (entry.shown_default != nullptr) table[i]->default_str(entry.shown_default);
        for (const std::string& name : table[i]->get_lnames()) value_names.insert("--" + name);
        for (const std::string& name : table[i]->get_snames()) value_names.insert("-" + name);
    }

    // The options end at "--": what follows is positional, whatever it reads like.
    int option_end = 1;
    while (option_end < argc && std::string(argv[option_end]) != "--") ++option_end;
    // A value option at the end of the options has nothing to take.
    if (option_end > 1 && value_names.count(argv[option_end - 1]) != 0)
        fail_option("option '" + std::string(argv[option_end - 1]) + "' needs a value");
    for (int i = 1; i < option_end; ++i) {
        const std::string token = argv[i];
        if (!token.empty() && token.back() == '=' && value_names.count(token.substr(0, token.size() - 1)) != 0)
            fail_option("option '" + token.substr(0, token.size() - 1) + "' needs a value");
    }

    // A value of --limits may begin with '-' (-20:-5), which would read as an
    // option: it is handed over joined to its name, as --limits=-20:-5.
    std::vector<std::string> joined;
    for (int i = 0; i < option_end; ++i) {
        if (i + 1 < option_end && std::string_view(argv[i]) == "--limits") {
            joined.push_back(std::string("--limits=") + argv[++i]);
            continue;
        }
        joined.emplace_back(argv[i]);
    }
    std::vector<const char*> joined_argv;
    for (const std::string& token : joined) joined_argv.push_back(token.c_str());

    try {
        app.parse(static_cast<int>(joined_argv.size()), joined_argv.data());
    } catch (const CLI::CallForHelp&) {
        parsed.print = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        parsed.print = std::string(version.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        fail_option(error.what());
    }
    for (const std::string& extra : app.remaining())
        if (looks_like_option(extra)) fail_option("unknown option '" + extra + "'");
    options.positional = positional;
    for (const std::string& extra : app.remaining()) options.positional.push_back(extra);
    for (int i = option_end + 1; i < argc; ++i) options.positional.emplace_back(argv[i]);
    GivenOptions given;
    for (std::size_t i = 0; i < option_count; ++i)
        if (table[i]->count() > 0) given.add(long_name(option_table[i].names), values[i]);
    options.any_option = !given.empty();
    // An option not given takes the default the table shows.
    const auto value_of = [&](const std::string& name) {
        if (const auto value = given(name)) return *value;
        for (const OptionEntry& entry : option_table)
            if (long_name(entry.names) == name) return std::string(entry.shown_default);
        return std::string();
    };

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
    if (!options.output || options.output->ends_with('/')) options.output_format = options.derived_format;
    options.params = given("--params");
    if (const auto rows = given("--rows")) options.rows = strict_int(*rows, "--rows");
    if (const auto columns = given("--columns")) options.columns = strict_int(*columns, "--columns");
    if (const auto buffer = given("--buffer")) options.buffer = strict_int(*buffer, "--buffer", 0);
    if (const auto threads = given("--threads")) {
        const int count = strict_int(*threads, "--threads");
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
    const std::string scale = value_of("--scale");
    options.scale.kind = choose(lower(scale), scales, "unknown scale '" + scale + "'");
    const std::string range = value_of("--range");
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
    options.from_matrix = given("--from-matrix");
    if (options.from_matrix) {
        if (!options.output) fail_option("--from-matrix needs -o to name the picture");
        for (const char* analysis_option : {"--params", "--rows", "--columns", "--buffer", "--matrix", "--record",
                                            "--region", "--all-records"})
            if (given(analysis_option))
                fail_option(std::string("--from-matrix repaints a saved matrix: it takes no ") + analysis_option);
        if (!options.positional.empty())
            fail_option("--from-matrix repaints a saved matrix: it takes no sequence file or window");
    }
    options.track = given("--track");
    const std::string period = value_of("--period");
    options.period = strict_number(period, "--period");
    if (!(options.period >= 2.0)) fail_option("invalid value '" + period + "' for --period: at least 2");
    options.record = given("--record");
    if (const auto region = given("--region")) {
        options.region = parse_region(*region);
        if (options.record && options.region->name && *options.region->name != *options.record)
            fail_option("--record '" + *options.record + "' and --region '" + *region + "' name different records");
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
    }
    options.no_image = given("--no-image").has_value();
    options.viewer = given("--viewer");
    options.annotation = given("--annotation");
    if (options.viewer && options.viewer->empty()) fail_option("--viewer needs a directory");
    if (options.viewer && options.from_matrix)
        fail_option("--from-matrix repaints a saved matrix: it takes no --viewer, which needs the sequence");
    if (options.viewer && options.shared_limits)
        fail_option("--viewer paints each record on its own picture's scale: it takes no --limits shared");
    if (options.no_image && !options.matrix && !options.track && !options.viewer)
        fail_option("--no-image writes only --matrix, --track and --viewer: give at least one of them");
    if (options.no_image && (options.output || options.width || options.height || options.title))
        fail_option("--no-image writes no image: it takes no -o, --width, --height or --title");
    // The program by its own name, as a user repeats the command, so that
    // what an output says does not depend on where the program lies.
    options.command.emplace_back(program.name);
    for (int i = 1; i < argc; ++i) options.command.emplace_back(argv[i]);
    return parsed;
}

const char* option_name(ColumnSummary summary) { return key_of(summary, summaries); }
const char* option_name(Taper taper) { return key_of(taper, tapers); }
const char* option_name(ScaleKind kind) { return key_of(kind, scales); }

}  // namespace dnaspec
