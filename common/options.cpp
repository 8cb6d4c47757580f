/*
 * Turns argv into checked Options, or into text to print when help or the version is asked for.
 * parse_command_line declares the options to CLI11, which stores their values as plain text in one
 * RawValues; the conversions happen here afterwards, so a bad number or name is reported in this
 * program's own words. The order is fixed: look for value options left without a value, let CLI11
 * parse, gather the positional arguments, then convert the values and check them against each
 * other. The first problem found ends the parse through fail_option.
 */
#include "common/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include <CLI/CLI.hpp>

#include "common/run_failure.hpp"

namespace dnaspec {
namespace {

std::string lower(std::string text) {
    // tolower takes only values of an unsigned char, so each byte passes through one; a negative
    // char from a non-ASCII name would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension with its dot, in lower case, or "" when the last path component has none:
// "a/b.PNG" gives ".png", while in "out.d/plot" the dot comes before the last slash and does not
// count.
std::string extension_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

// True for "-5" and "-120"; false for "-", "-1.5" and "-t", which have no digits or something
// besides digits after the sign.
bool reads_as_negative_integer(const std::string& token) {
    return token.size() > 1 && token[0] == '-' &&
           std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A negative integer is let through because seq_offset may be one; a lone "-" is not an option
// either.
bool looks_like_option(const std::string& token) {
    return token.size() > 1 && token[0] == '-' && !reads_as_negative_integer(token);
}

// The whole text must be one finite number. from_chars ignores the locale and takes no leading
// space or '+'; comparing ptr with end refuses trailing text such as "3bp", and isfinite refuses
// "inf" and "nan", which from_chars does read.
double strict_number(const std::string& text, const std::string& option) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        fail_option("invalid value '" + text + "' for " + option + ": expected a number");
    return value;
}

// One accepted word and what it stands for. Keys are in lower case because callers pass text
// through lower or extension_of first, which is what makes the match ignore case.
template <class T>
struct Choice {
    const char* key;
    T value;
};

// SVG is chosen only by the extension of -o; image_formats below leaves it out, so a derived name
// can be .bmp or .png only.
constexpr Choice<ImageFormat> image_extensions[] = {
    {".bmp", ImageFormat::bmp}, {".png", ImageFormat::png}, {".svg", ImageFormat::svg}};
constexpr Choice<ImageFormat> image_formats[] = {{"bmp", ImageFormat::bmp}, {"png", ImageFormat::png}};
constexpr Choice<MatrixFormat> matrix_extensions[] = {{".npy", MatrixFormat::npy}, {".tsv", MatrixFormat::tsv}};
constexpr Choice<ScaleKind> scales[] = {{"linear", ScaleKind::linear}, {"log", ScaleKind::log}};

// The value of key among choices; otherwise the option failure "<what>: use A, B or C".
template <class T, std::size_t N>
T choose(const std::string& key, const Choice<T> (&choices)[N], const std::string& what) {
    // A linear search is enough for these short tables; key is a std::string, so == compares the
    // characters and not the pointers.
    for (const Choice<T>& choice : choices)
        if (key == choice.key) return choice.value;
    std::string keys;
    // The separator goes before each key: nothing before the first, " or " before the last, ", "
    // before those between. Three keys read ".bmp, .png or .svg", two read "bmp or png".
    for (std::size_t i = 0; i < N; ++i) keys += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + choices[i].key;
    fail_option(what + ": use " + keys);
}

// The help text's first line is the usage line the positional form prints,
// then the description, then the options.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}
    // Empty because make_usage already places the description after the usage line; returning it
    // here too would print it twice.
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "Usage: " + usage_ + " [options]\n\n" + app->get_description() + "\n";
    }

private:
    std::string usage_;
};

// The option values as typed. A member with initial text is converted even when its option is
// absent, so that text is the real default; the default_str calls below only show a default in the
// help and must be kept in step with it. The other members are read only when their option was
// given.
struct RawValues {
    std::string output, format = "bmp", params, rows, columns, buffer, threads, matrix, scale = "linear", range = "40", track, period = "3", record, region, width, height, title;
};

// The help body, fitted to the program: a least window length of 0 drops the "at least" clause,
// and the prediction order appears both in the argument list and in the image name only for a
// program that takes one. The name pattern shown here has to agree with what output_name builds.
std::string description_of(const ProgramDescription& program) {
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
           "_<entry>.bmp,\nthe stem being input_file less its last 4 characters (-o FILE writes it elsewhere).\n";
}

}  // namespace

// The whole text must be an integer that fits an int. from_chars does not accept a '+', so one is
// stepped over first: "+5" gives 5 and "+" alone fails. "12x" fails because ptr stops short of
// end, and "3000000000" fails through ec instead of being clamped.
int strict_int(const std::string& text, const std::string& option) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end)
        fail_option("invalid value '" + text + "' for " + option + ": expected an integer");
    return value;
}

// When help or the version is asked for, only print is filled and the return comes before any
// option is converted; callers must look at print before using options.
ParsedCommandLine parse_command_line(const ProgramDescription& program, int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    const std::string path = argc > 0 ? argv[0] : program.name;

    CLI::App app(description_of(program), program.name);
    app.formatter(std::make_shared<HelpFormatter>(path + program.usage_arguments));
    // Tokens CLI11 does not recognise are kept in remaining() instead of ending the parse, so that
    // the loop after the parse can decide which are unknown options and which are arguments.
    app.allow_extras();
    // An option given twice takes its last value, as command lines usually do.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("-V,--version", std::string(program.name) + " " SPECTROGRAM_VERSION);
    RawValues raw;
    std::vector<std::string> positional;
    // Takes any number of plain arguments; the empty group name keeps this entry out of the help's
    // option list.
    app.add_option("arguments", positional)->expected(0, -1)->group("");
    CLI::Option* output = app.add_option("-o,--output", raw.output,
                       "write the image to FILE; its extension, .bmp, .png or .svg (a figure with vector axes, "
                       "any case), gives the format (default: beside input_file, named as above)")->type_name("FILE");
    CLI::Option* format = app.add_option("--format", raw.format, "the format of a derived image name: bmp or png")
            ->type_name("bmp|png")->default_str("bmp");
    CLI::Option* params = app.add_option("--params", raw.params, "read the settings from FILE (the parameters1.txt format)")
            ->type_name("FILE");
    CLI::Option* rows = app.add_option("--rows", raw.rows, "frequency rows of the picture, as line 8 (below 256: 256)")
            ->type_name("N")->default_str("256");
    CLI::Option* columns = app.add_option("--columns", raw.columns, "position columns, as line 9 (below 1: one per base; then at least 256)")
            ->type_name("N")->default_str("1000");
    CLI::Option* buffer = app.add_option("--buffer", raw.buffer,
                       "the longest record to read, in bases, as line 7 (default: as large as the record needs)")
            ->type_name("N");
    CLI::Option* threads = app.add_option("-t,--threads", raw.threads,
                       "threads to use (default: every hardware thread); the picture never depends on it")
            ->type_name("N");
    CLI::Option* matrix = app.add_option("--matrix", raw.matrix,
                       "also write the combined value of every plot point to FILE: .npy (float32, rows x columns, "
                       "row 0 the lowest frequency) or .tsv")->type_name("FILE");
    CLI::Option* scale = app.add_option("--scale", raw.scale, "colour scale: linear (from the lowest to the highest value) or log")
            ->type_name("linear|log")->default_str("linear");
    CLI::Option* range = app.add_option("--range", raw.range, "the log scale's span in dB below the highest value (blue at -DB)")
            ->type_name("DB")->default_str("40");
    CLI::Option* track = app.add_option("--track", raw.track,
                       "also write a bedGraph track of the period's strength along the record: the combined value "
                       "nearest 1/P over its column's mean")->type_name("FILE");
    CLI::Option* period = app.add_option("--period", raw.period, "the period of --track in bases (at least 2; 10.4: the helical repeat)")
            ->type_name("P")->default_str("3");
    CLI::Option* record = app.add_option("--record", raw.record, "draw the record called NAME (the header's first word)")
            ->type_name("NAME");
    CLI::Option* region = app.add_option("--region", raw.region,
                       "draw window positions START to END (1-based, inclusive; commas allowed) of record NAME, "
                       "or of the chosen record; read through a .fai index where one lies beside the file")
            ->type_name("[NAME:]START-END");
    bool all_records = false;
    CLI::Option* all = app.add_flag("--all-records", all_records,
                       "draw every record, each its own image named from the record's name (-o DIR/: in DIR)");
    CLI::Option* width = app.add_option("--width", raw.width,
                       "the SVG figure's width: a number with mm or px (a bare number is px)")->type_name("L")->default_str("88mm");
    CLI::Option* height = app.add_option("--height", raw.height, "the SVG figure's height, as --width (default: 0.7 x the width)")
            ->type_name("L");
    CLI::Option* title = app.add_option("--title", raw.title,
                       "the SVG figure's title ('' for none; default: the record, region, program and settings)")
            ->type_name("TEXT");
    // Every option declared above except the version flag and the hidden positional entry. The
    // missing-value checks and any_option both walk this list, so a new option has to be added
    // here to take part in them.
    const std::vector<CLI::Option*> table = {output, format, params, rows,   columns, buffer, threads, matrix, scale,
                                             range,  track,  period, record, region,  all,    width,   height, title};

    // The options end at "--": what follows is positional, whatever it reads like.
    int option_end = 1;
    while (option_end < argc && std::string(argv[option_end]) != "--") ++option_end;
    // A value option at the end of the options has nothing to take.
    std::set<std::string> value_names;
    for (const CLI::Option* option : table) {
        if (option == all) continue;  // a flag takes no value
        // CLI11 keeps names without their dashes; they are put back so that the set can be
        // compared with argv directly.
        for (const std::string& name : option->get_lnames()) value_names.insert("--" + name);
        for (const std::string& name : option->get_snames()) value_names.insert("-" + name);
    }
    // With option_end at 1 the token before it would be the program's own name, hence the first
    // test. This catches both "prog seq.fa -o" and "prog seq.fa -o -- x", naming the option as it
    // was typed.
    if (option_end > 1 && value_names.count(argv[option_end - 1]) != 0)
        fail_option("option '" + std::string(argv[option_end - 1]) + "' needs a value");
    for (int i = 1; i < option_end; ++i) {
        const std::string token = argv[i];
        // "--rows=" has the name of a value option and nothing after the '='. An empty argument of
        // its own, as in --title '', does not match and stays a usable value.
        if (!token.empty() && token.back() == '=' && value_names.count(token.substr(0, token.size() - 1)) != 0)
            fail_option("option '" + token.substr(0, token.size() - 1) + "' needs a value");
    }

    try {
        // Passing option_end as the count hides "--" and everything after it from CLI11. Help and
        // version requests arrive as exceptions derived from CLI::ParseError, so their handlers
        // must stand before the general one, or a request for help would be reported as a failure.
        app.parse(option_end, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.print = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        parsed.print = std::string(version.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        fail_option(error.what());
    }
    // This must come before the leftovers join the positional arguments, or a mistyped option
    // would be taken for a file name or a number.
    for (const std::string& extra : app.remaining())
        if (looks_like_option(extra)) fail_option("unknown option '" + extra + "'");
    options.positional = positional;
    for (const std::string& extra : app.remaining()) options.positional.push_back(extra);
    // Arguments after "--" are appended without the option test, so "-- -x.fa" can name a file
    // that starts with a dash. When there is no "--", option_end equals argc and the loop does
    // nothing.
    for (int i = option_end + 1; i < argc; ++i) options.positional.emplace_back(argv[i]);
    // Any option in the table counts, even one such as --title that changes no setting; by the
    // help text above, this is what makes parameters1.txt optional.
    for (const CLI::Option* option : table) options.any_option = options.any_option || option->count() > 0;

    // Tells a value typed by the user from the initial text of RawValues, even where the two are
    // equal.
    const auto given = [](const CLI::Option* option) { return option->count() > 0; };
    options.all_records = all_records;
    // Without --all-records a name ending in '/' has an empty extension and so fails in choose;
    // "plots/" is accepted only together with that flag.
    if (given(output)) {
        options.output = raw.output;
        // With --all-records a name ending in '/' is the directory of every image.
        if (!(options.all_records && raw.output.ends_with('/')))
            options.output_format = choose(extension_of(raw.output), image_extensions,
                                           "unknown image extension of '" + raw.output + "'");
    }
    // Converted whether or not it is used, so a wrong --format is an error even beside -o
    // plot.svg, where the extension decides.
    options.derived_format = choose(lower(raw.format), image_formats, "unknown format '" + raw.format + "'");
    // Covers both cases in which names are derived: no -o at all, and -o naming a directory.
    // Otherwise output_format keeps what the extension chose above.
    if (!options.output || options.output->ends_with('/')) options.output_format = options.derived_format;
    if (given(params)) options.params = raw.params;
    // The number is stored as typed: --rows 100 stays 100 here, and raising it to the least
    // picture size is left to the code that uses it. An absent option leaves its field as it was,
    // so absence can be told from a value.
    if (given(rows)) options.rows = strict_int(raw.rows, "--rows");
    if (given(columns)) options.columns = strict_int(raw.columns, "--columns");
    if (given(buffer)) options.buffer = strict_int(raw.buffer, "--buffer");
    if (given(threads)) {
        const int count = strict_int(raw.threads, "--threads");
        // Checked while still signed; cast first, -1 would become 4294967295 threads.
        if (count < 1) fail_option("invalid value '" + raw.threads + "' for --threads: at least 1");
        options.threads = static_cast<unsigned>(count);
    }
    if (given(matrix)) {
        options.matrix = raw.matrix;
        // With --all-records a name ending in '/' is the directory of every matrix, in NumPy's format.
        if (!(options.all_records && raw.matrix.ends_with('/')))
            options.matrix_format = choose(extension_of(raw.matrix), matrix_extensions,
                                           "unknown matrix extension of '" + raw.matrix + "'");
    }
    // Also runs on the initial "linear", so the scale kind is set on every run that gets this far.
    options.scale.kind = choose(lower(raw.scale), scales, "unknown scale '" + raw.scale + "'");
    if (given(width)) options.width = parse_figure_length("--width", raw.width);
    if (given(height)) options.height = parse_figure_length("--height", raw.height);
    if (given(title)) options.title = raw.title;
    if (given(track)) options.track = raw.track;
    if (given(record)) options.record = raw.record;
    if (given(region)) options.region = parse_region(raw.region);
    // The two options may be combined as long as they agree: --record chr1 goes with --region 5-9
    // or chr1:5-9, but not with chr2:5-9.
    if (options.record && options.region && options.region->name && *options.region->name != *options.record)
        fail_option("--record '" + *options.record + "' and --region '" + raw.region + "' name different records");
    if (options.all_records && (options.record || options.region))
        fail_option("--all-records draws every record: it takes no --record or --region");
    // Period and range are checked even when --track or the log scale is not in use, so a bad
    // value never passes unnoticed.
    options.period = strict_number(raw.period, "--period");
    // A period of 2 bases is frequency 1/2, the highest that one sample per base can show. The
    // negated comparison would refuse a NaN as well.
    if (!(options.period >= 2.0)) fail_option("invalid value '" + raw.period + "' for --period: at least 2");
    options.scale.range_db = strict_number(raw.range, "--range");
    // Zero is refused too: the scale runs from the highest value down to -DB, and a span of 0
    // would leave no distance between its ends.
    if (!(options.scale.range_db > 0.0)) fail_option("invalid value '" + raw.range + "' for --range: above 0");
    return parsed;
}

}  // namespace dnaspec
