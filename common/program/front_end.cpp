/*
 * Turns a parsed command line into drawn records: program_main parses and reports, run_command
 * checks the positional arguments and options before any sequence is read, and draw_record
 * analyses and writes. One record is found either through the input's index or by a scan, and both
 * ways give the same LoadedRecord. With --all-records a reader walks the input once and each
 * record goes through the same draw_record. A Request carries the settled choices through these
 * stages, so the window and selection checks and resolve_settings must come before it is used.
 * Failures travel as RunFailure exceptions, caught per record in the loop over records and
 * otherwise in program_main, which turns them into a message and an exit status.
 */
#include "program/front_end.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <set>
#include <unistd.h>

#include "outputs/bmp_writer.hpp"
#include "outputs/matrix_writer.hpp"
#include "outputs/png_writer.hpp"
#include "figure/figure_layout.hpp"
#include "picture/geometry.hpp"
#include "input/indexed_fasta.hpp"
#include "program/messages.hpp"
#include "outputs/output_files.hpp"
#include "outputs/output_name.hpp"
#include "cli/parameter_file.hpp"
#include "outputs/period_track.hpp"
#include "picture/picture.hpp"
#include "base/run_failure.hpp"
#include "input/record_reader.hpp"
#include "input/region.hpp"
#include "input/sequence_reader.hpp"
#include "figure/svg_figure.hpp"
#include "input/text_input.hpp"

namespace dnaspec {
namespace {

// A relative name, so it is looked up in the directory the program is started from.
constexpr const char* parameter_file = "parameters1.txt";
// The floor for both plot dimensions, applied in run_of after the settings are resolved, so a
// smaller --rows or --columns is raised without a message.
constexpr int minimum_plot_size = 256;

// The positional arguments, converted as they always have been.
struct Positional {
    // These defaults stand for arguments left out. entry_given is kept beside entry because an
    // entry typed as 1 and no entry at all give the same number, yet only the typed one conflicts
    // with choosing a record by name.
    std::string input_file;
    int window_length = 0;
    int prediction_order = 0;
    int seq_offset = 0;
    int entry = 1;
    bool entry_given = false;
};

// Reads the arguments by position: file, window, the order where the program takes one, then an
// optional offset and an optional entry. That makes 2 to 4 arguments, or 3 to 5 with an order; any
// other number is a usage failure.
Positional positional_arguments(const ProgramDescription& program, const std::vector<std::string>& arguments) {
    const std::size_t required = program.takes_prediction_order ? 3 : 2;
    if (arguments.size() < required || arguments.size() > required + 2) fail(failure::Usage{});
    Positional p;
    p.input_file = arguments[0];
    p.window_length = argument_to_int(arguments[1].c_str());
    std::size_t next = 2;
    if (program.takes_prediction_order) p.prediction_order = argument_to_int(arguments[next++].c_str());
    if (arguments.size() > next) p.seq_offset = argument_to_int(arguments[next].c_str());
    // Steps past the offset whether or not it was given, so an entry can be given only after an
    // offset. With an order and four arguments, next goes from 3 to 4 and no entry is seen.
    ++next;
    p.entry_given = arguments.size() > next;
    if (p.entry_given) p.entry = argument_to_int(arguments[next].c_str());
    // An entry of 0, a negative one or text without digits selects the first record, but
    // entry_given stays true, so check_selection still counts it as a choice.
    if (p.entry < 1) p.entry = 1;
    return p;
}

// A number as it reads shortest: 3, 10.4.
std::string shortest(double value) {
    // The %g form has at most six significant digits plus sign, point and exponent, so 32 bytes
    // hold the text of any double.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The switch has no default, and bmp leaves it by break, so the return below it gives the function
// a value on each path.
const char* extension(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return ".png";
        case ImageFormat::svg: return ".svg";
        case ImageFormat::bmp: break;
    }
    return ".bmp";
}

}  // namespace

int argument_to_int(const char* argument) { return scan_leading_int(argument).value_or(0); }

// Works in layers: the defaults in Settings, then the three numbers of a parameter file, then
// single options. Each layer overwrites the one before, so their order is the precedence.
Settings resolve_settings(const Options& options) {
    Settings settings;
    std::optional<RunParameters> file;
    if (!options.any_option) {
        // No existence test here: without options the file is required, so it is left to the
        // reader to fail on a missing one.
        file = read_run_parameters(parameter_file);
    } else if (options.params) {
        // A file named by --params is tested first so that its absence is reported as a fault of
        // the option, not as a missing parameters1.txt.
        if (::access(options.params->c_str(), F_OK) != 0)
            fail_option("cannot open parameter file '" + *options.params + "'");
        file = read_run_parameters(*options.params);
    } else if (::access(parameter_file, F_OK) == 0) {
        file = read_run_parameters(parameter_file);
    }
    if (file) {
        // A file replaces the three defaults together; a value it sets to something unwanted can
        // still be overridden by the options below.
        settings.buffer = file->sequence_buffer_bytes;
        settings.frequency_points = file->frequency_points;
        settings.display_columns = file->display_columns;
    }
    // The flag is set with the value so that a later message about a record too long can point to
    // --buffer instead of the parameter file.
    if (options.buffer) {
        settings.buffer = *options.buffer;
        settings.buffer_from_option = true;
    }
    if (options.rows) settings.frequency_points = *options.rows;
    if (options.columns) settings.display_columns = *options.columns;
    // A buffer of negative size cannot be allocated.
    if (file && settings.buffer < 0) fail_memory();
    // The default of -1 passes both tests because neither a file nor an option set it; capacity_of
    // then reads it as no limit. A negative number that was asked for ends the run here.
    if (settings.buffer_from_option && settings.buffer < 0) fail_memory();
    return settings;
}

namespace {

// The outputs one drawn record asks for.
struct OutputPaths {
    // The image has a path in each run; matrix and track are written only where their path is set.
    std::string image;
    std::optional<std::string> matrix;
    std::optional<std::string> track;  // a track of this record alone
};

// A file-name part made of a record's name: characters a path or a shell
// would take specially become '_'.
std::string name_part(const std::string& name) {
    // A record without a name still needs a file name, so it becomes "record". Different names can
    // give one part: "a b" and "a_b" both become a_b.
    std::string part = name.empty() ? std::string("record") : name;
    for (char& c : part)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
    return part;
}

// Everything a run was asked for, as the stages below read it.
struct Request {
    // The program, options and usage are references, so they must outlive the request; the
    // positional values and settings are held in it.
    const ProgramDescription& program;
    const Options& options;
    Positional positional;
    Settings settings;
    EvaluationMode mode;
    const UsageText& usage;
};

// The parts of a derived name that say how the picture was made: the window, and the order.
std::vector<std::string> setting_parts(const Request& request) {
    // A window of 100 and an order of 3 give the parts 100 and 3, in that order; a program without
    // an order gives the window alone.
    std::vector<std::string> parts = {std::to_string(request.positional.window_length)};
    if (request.program.takes_prediction_order) parts.push_back(std::to_string(request.positional.prediction_order));
    return parts;
}

// Takes the list by value, so the caller's list stays as it was and can be used again.
std::vector<std::string> with(std::vector<std::string> parts, const std::string& last) {
    parts.push_back(last);
    return parts;
}

// path with part inserted before its extension: m.npy, chr2 -> m_chr2.npy.
std::string with_part(const std::string& path, const std::string& part) {
    // A dot counts as the start of an extension only inside the last path component and not as its
    // first character. So out.d/m with chr2 becomes out.d/m_chr2, and out/.npy becomes
    // out/.npy_chr2.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 || path[dot - 1] == '/')
        return path + "_" + part;
    return path.substr(0, dot) + "_" + part + path.substr(dot);
}

// A record's bases, its name, and the positions of it the picture shows.
struct LoadedRecord {
    // The bases can reach beyond the positions shown on both sides. first_position is the 0-based
    // index into bases of the first position shown, and region_start is that same position counted
    // from 1 in the whole record.
    std::string name;
    std::vector<NucleotideCode> bases;
    std::size_t first_position = 0;
    long long positions = 0;
    long long region_start = 0;  // 1-based first position of a region run, 0 for a whole record
};

// Maps the signed buffer setting to the unsigned limit the readers take. After resolve_settings a
// negative value can only be the untouched default.
std::size_t capacity_of(const Settings& settings) {
    return settings.buffer < 0 ? unlimited_capacity : static_cast<std::size_t>(settings.buffer);
}

// Limits a record to the region asked for: the positions shown become START
// to END, clipped to the record; the bases around them stay, so each window
// sees what it sees in a run over the whole record.
void apply_region(LoadedRecord& record, const std::optional<Region>& region) {
    if (!region) return;
    // The clipped bounds count from 1 and include both ends, hence the shifts by one: region
    // 101-200 gives first_position 100 and 100 positions.
    const Region clipped = clip_region(*region, static_cast<long long>(record.bases.size()));
    record.first_position = static_cast<std::size_t>(clipped.start - 1);
    record.positions = clipped.end - clipped.start + 1;
    record.region_start = clipped.start;
}

// A record too long for the buffer names where the buffer's size was set.
void name_buffer_origin(RunFailure& failure, const Settings& settings) {
    // The sequence readers are handed a bare capacity and not the settings, so the origin of the
    // limit is filled in afterwards, in the caught failure itself.
    if (auto* too_long = std::get_if<failure::RecordTooLong>(&failure.failure))
        too_long->option_buffer = settings.buffer_from_option;
}

// Stops the run before the bases are fetched, since the index already tells how many there will
// be.
void check_capacity(std::size_t positions, const Settings& settings) {
    if (positions > capacity_of(settings))
        fail(failure::RecordTooLong{static_cast<long long>(capacity_of(settings)), settings.buffer_from_option});
}

// A record or region read through the file's index: only the bases the
// windows of the positions shown can see, so a region deep in a genome costs
// what the region costs. The same bases as a scan of the whole record.
LoadedRecord load_indexed(const Request& request, const std::optional<std::string>& name) {
    // Works in 0-based half-open ranges for fetching, while the region counts from 1 with both
    // ends included. The record's length from the index is needed first, to clip the region.
    const Positional& positional = request.positional;
    const Options& options = request.options;
    const Settings& settings = request.settings;
    const IndexedFasta fasta = open_indexed_fasta(positional.input_file);
    LoadedRecord loaded;
    // A region without a name applies to the record chosen by the positional entry, which is the
    // first by default.
    loaded.name = name ? *name : indexed_record_name(fasta, positional.entry);
    const long long length = indexed_record_length(fasta, loaded.name);
    if (!options.region) {
        check_capacity(static_cast<std::size_t>(length), settings);
        loaded.bases = fetch_indexed_bases(fasta, loaded.name, 0, length);
        loaded.positions = length;
        return loaded;
    }
    const Region clipped = clip_region(*options.region, length);
    // The window of position j covers j - half .. j + half - 1.
    const long long half = std::max(0, positional.window_length / 2);
    // Region 1001-2000 with a window of 100 in a record of 10000 gives half 50, begin 950 and end
    // 2049: the region and the neighbours its outer windows reach. At the record's ends the range
    // is cut off.
    const long long begin = std::max(0LL, clipped.start - 1 - half);
    const long long end = std::min(length, clipped.end - 1 + half);
    // The limit applies to the bases fetched, flanks included, 1099 in that example, not to the
    // record's full length. A negative difference would turn into a huge count in the cast, so it
    // is held at zero.
    check_capacity(static_cast<std::size_t>(std::max(0LL, end - begin)), settings);
    loaded.bases = fetch_indexed_bases(fasta, loaded.name, begin, std::max(begin, end));
    // Moves the region's start into the fetched piece: 1001 - 1 - 950 gives 50, so the 50 bases
    // before it serve the windows alone. Near the record's start there are fewer.
    loaded.first_position = static_cast<std::size_t>(clipped.start - 1 - begin);
    loaded.positions = clipped.end - clipped.start + 1;
    loaded.region_start = clipped.start;
    return loaded;
}

LoadedRecord load_record(const Request& request) {
    const Positional& positional = request.positional;
    const Options& options = request.options;
    // A name inside the region wins over --record. Without either, the positional entry decides.
    const std::optional<std::string> name =
        options.region && options.region->name ? options.region->name : options.record;
    // The index is used when a name or a region is asked for. A run by entry alone is scanned even
    // if an index exists, and standard input has no file beside which an index could lie.
    if ((name || options.region) && positional.input_file != "-" && has_fasta_index(positional.input_file))
        return load_indexed(request, name);
    const std::size_t capacity = capacity_of(request.settings);
    SequenceRecord record;
    try {
        record = name ? read_named_record(positional.input_file, *name, capacity)
                      : read_record(positional.input_file, positional.entry, capacity);
    } catch (RunFailure& failure) {
        // The failure is caught by reference, so the change is made in the exception object and
        // the bare throw below passes it on changed.
        name_buffer_origin(failure, request.settings);
        throw;
    }
    LoadedRecord loaded{std::move(record.name), std::move(record.bases)};
    // Counted after the move above, from the bases' new place. This is the whole record's length,
    // which apply_region then narrows where a region was asked for.
    loaded.positions = static_cast<long long>(loaded.bases.size());
    apply_region(loaded, options.region);
    return loaded;
}

// Puts the settings and the record's place together for the analysis. With an offset of 0, a
// region starting at 1001 gets seq_offset 1000, so its first position is labelled 1001.
Run run_of(const Request& request, const LoadedRecord& record) {
    const Positional& positional = request.positional;
    const Settings& settings = request.settings;
    Run run;
    run.sequence = record.bases;
    run.first_position = record.first_position;
    run.positions = static_cast<int>(record.positions);
    run.window_length = positional.window_length;
    run.prediction_order = positional.prediction_order;
    // A region is labelled as a run on the region alone offset to its place in the record.
    run.seq_offset = static_cast<int>(positional.seq_offset + (record.region_start > 0 ? record.region_start - 1 : 0));
    run.frequency_points = settings.frequency_points;
    run.display_columns = settings.display_columns;
    // A column count below 1 means one column a position. It is replaced before the floor below is
    // applied, so a record of 100 positions asks for 100 columns and gets 256.
    if (run.display_columns < 1) run.display_columns = run.sequence_length();
    if (run.frequency_points < minimum_plot_size) run.frequency_points = minimum_plot_size;
    if (run.display_columns < minimum_plot_size) run.display_columns = minimum_plot_size;
    return run;
}

// The track line of a track of record (of every record, where record is empty).
void write_track_line(ByteSink& sink, const Request& request, const std::string& record) {
    // The name leads where there is one: chr2 with a period of 10.4 gives "chr2 period 10.4", and
    // an empty record gives "period 10.4".
    const std::string period = shortest(request.options.period);
    write_bedgraph_track_line(sink, (record.empty() ? std::string() : record + " ") + "period " + period,
                              "strength of the period-" + period + " signal, " + request.program.name + " window " +
                                  std::to_string(request.positional.window_length));
}

// The figure's default title: what is drawn, and how.
std::string figure_title(const Request& request, const LoadedRecord& record) {
    const ProgramDescription& program = request.program;
    const Positional& positional = request.positional;
    // A nameless record is called by its entry number. For a region the positions drawn follow the
    // name, as in chr2:1001-2000, with the end worked out as 1001 + 1000 - 1.
    std::string title = record.name.empty() ? std::string("record ") + std::to_string(positional.entry) : record.name;
    if (record.region_start > 0)
        title += ":" + std::to_string(record.region_start) + "-" +
                 std::to_string(record.region_start + record.positions - 1);
    title += std::string("  ") + program.name + ", window " + std::to_string(positional.window_length);
    if (program.takes_prediction_order) title += ", order " + std::to_string(positional.prediction_order);
    return title;
}

// The picture as a figure: its plot area embedded pixel for pixel, vector
// axes in the record's coordinates, the colour bar of its scale, a title.
std::string figure_of(const Request& request, const LoadedRecord& record, const Run& run, const PlotGeometry& geometry,
                      const Analysis& analysis, const Image& picture) {
    const Options& options = request.options;
    FigureContent content;
    // Only the plot area goes into the figure as a PNG, because the axes, colour bar and title are
    // drawn around it as vectors.
    content.png = encode_png(plot_area(picture, geometry));
    content.columns = geometry.display_columns;
    content.rows = geometry.frequency_points;
    content.first_position = static_cast<long long>(run.seq_offset) + 1;
    // For a run without positions the sum would fall one below first_position; the maximum keeps
    // the axis from running backwards.
    content.last_position =
        std::max(content.first_position, static_cast<long long>(run.seq_offset) + run.sequence_length());
    // A log scale is described by its range in decibels, a linear one by the smallest and largest
    // values of the matrix.
    if (options.scale.kind == ScaleKind::log)
        content.scale = LogScale{options.scale.range_db};
    else
        content.scale = LinearScale{analysis.matrix.min_value, analysis.matrix.max_value};
    content.title = options.title.value_or(figure_title(request, record));
    content.width = options.width.value_or(default_figure_width());
    // The default height is worked out from the width settled one line above, so the two must stay
    // in this order.
    content.height = options.height.value_or(default_figure_height(content.width));
    return svg_figure(content);
}

// Draws one record and writes its outputs (the image, and the matrix and
// track where asked), all appearing together. shared_track, where given,
// receives this record's track lines too.
void draw_record(const Request& request, const LoadedRecord& record, const OutputPaths& paths, ByteSink* shared_track) {
    const Options& options = request.options;
    const EvaluationMode mode = request.mode;
    const Run run = run_of(request, record);
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    // The outputs are added before the analysis, so a failure to add one comes before the long
    // computation. The references taken here are used after further calls of add, so add must
    // leave earlier sinks in place.
    PendingOutputs outputs;
    ByteSink& image_sink = outputs.add(paths.image);
    ByteSink* matrix_sink = paths.matrix ? &outputs.add(*paths.matrix) : nullptr;
    ByteSink* track_sink = paths.track ? &outputs.add(*paths.track) : nullptr;

    // The reference mode runs on one thread whatever --threads says, and the same count is handed
    // on to the rendering.
    const Evaluation evaluation{mode, mode == EvaluationMode::reference ? 1U : options.threads};
    const Analysis analysis = request.program.analyse(run, evaluation);
    const Image picture = render_picture(analysis.matrix, geometry, options.scale, evaluation.threads);
    // BMP and PNG take the rendered picture with its axes; SVG takes the plot area out of the same
    // picture and builds a figure around it.
    switch (options.output_format) {
        case ImageFormat::bmp: write_bmp(image_sink, picture); break;
        case ImageFormat::png: write_png(image_sink, picture); break;
        case ImageFormat::svg: image_sink.write(figure_of(request, record, run, geometry, analysis, picture)); break;
    }
    if (matrix_sink) {
        if (options.matrix_format == MatrixFormat::npy)
            write_npy(*matrix_sink, analysis.matrix);
        else
            write_tsv(*matrix_sink, analysis.matrix, analysis.axes);
    }
    if (track_sink || shared_track) {
        // The track is computed once and serves both the record's own file and the shared one.
        const std::vector<TrackPoint> track = period_track(analysis.matrix, analysis.axes, options.period);
        if (track_sink) {
            write_track_line(*track_sink, request, record.name);
            write_bedgraph(*track_sink, record.name, track);
        }
        // No track line here: draw_all_records wrote one at the top of the shared track, before
        // the first record.
        if (shared_track) write_bedgraph(*shared_track, record.name, track);
    }
    // Reached only when nothing above threw. The shared track is not among these outputs; its
    // owner commits it after the last record.
    outputs.commit();
}

// Flushed at once so that the length shows before the analysis starts, even when standard output
// is a pipe or a file.
void print_length(long long positions) {
    std::printf("Sequence length = %lld bp\n", positions);
    std::fflush(stdout);
}

// Refuses contradictory requests before the settings are resolved or any input is opened.
void check_selection(const Positional& positional, const Options& options) {
    const bool stdin_input = positional.input_file == "-";
    if (positional.entry_given && (options.record || (options.region && options.region->name)))
        fail_option("a record is chosen twice: by the positional entry and by name");
    if (positional.entry_given && options.all_records)
        fail_option("--all-records draws every record: it takes no positional entry");
    // Default image names are made from the input file's name, and "-" offers none.
    if (stdin_input && !options.output) fail_option("reading standard input ('-') needs -o to name the image");
    if (options.all_records && options.output && !options.output->ends_with('/'))
        fail_option("--all-records writes one image a record: -o must name a directory, ending in '/'");
    if (options.all_records && !options.output && stdin_input)
        fail_option("--all-records on standard input needs -o DIR/");
}

// Every record of the file in one pass, each drawn as a run of that record
// alone would draw it. A record that fails is reported and skipped.
bool draw_all_records(const Request& request) {
    const ProgramDescription& program = request.program;
    const Options& options = request.options;
    const Positional& positional = request.positional;
    RecordReader reader(positional.input_file);
    // Holds the one track shared by the records. It is used when --track names a file; a name
    // ending in '/' gives each record a track of its own instead.
    PendingOutputs shared;
    ByteSink* shared_track = nullptr;
    if (options.track && !options.track->ends_with('/')) {
        shared_track = &shared.add(*options.track);
        write_track_line(*shared_track, request, "");
    }
    // The running count is meant for a terminal; with standard error sent to a file, its carriage
    // returns would only clutter the log.
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    const auto started = std::chrono::steady_clock::now();
    long long bases_read = 0;
    bool all_drawn = true;
    // Keyed by image path and not by record name, so names that differ but turn into the same file
    // name are caught as well.
    std::set<std::string> drawn;
    std::string name;
    while (reader.next_header(name)) {
        LoadedRecord record{name, {}};
        const std::string part = name_part(record.name);
        const std::vector<std::string> settings_named = setting_parts(request);
        OutputPaths paths;
        // In a directory the record's name leads, as the file stem would.
        paths.image = options.output ? derived_name(*options.output + part, program.tag, settings_named,
                                                    extension(options.output_format))
                                     : output_name(positional.input_file, program.tag, with(settings_named, part),
                                                   extension(options.output_format));
        if (options.matrix)
            paths.matrix =
                options.matrix->ends_with('/') ? *options.matrix + part + ".npy" : with_part(*options.matrix, part);
        // Left unset when the track is shared, so that draw_record does not open a second file for
        // it.
        if (options.track && options.track->ends_with('/')) paths.track = *options.track + part + ".bedgraph";
        // Records of one name would overwrite each other's files: the first is drawn.
        if (!drawn.insert(paths.image).second) {
            std::fprintf(stderr, "%s: record '%s' skipped: an earlier record of that name was drawn to '%s'\n",
                         program.name, record.name.c_str(), paths.image.c_str());
            // The skipped record's bases are left unread, and the loop goes straight on to the
            // next header. The run goes on but will end with a failing status.
            all_drawn = false;
            continue;
        }
        try {
            // The buffer limit applies to each record by itself, so one that is too long is
            // skipped while the others are drawn. Running out of memory is no RunFailure and ends
            // the whole run.
            reader.read_bases(&record.bases, capacity_of(request.settings));
            record.positions = static_cast<long long>(record.bases.size());
            bases_read += record.positions;
            print_length(record.positions);
            draw_record(request, record, paths, shared_track);
        } catch (RunFailure& failure) {
            name_buffer_origin(failure, request.settings);
            // A file that cannot be read any further ends the run.
            if (std::holds_alternative<failure::SequenceRead>(failure.failure)) throw;
            std::string text = failure_text(failure.failure, request.usage);
            // Most failure texts end in a newline; it is taken off because the line printed here
            // adds its own.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            std::fprintf(stderr, "%s: record '%s' skipped: %s\n", program.name, record.name.c_str(), text.c_str());
            all_drawn = false;
        }
        if (progress) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The carriage return makes each count overwrite the last one on the same terminal
            // line; the newline after the loop ends it.
            std::fprintf(stderr, "\r%lld records, %lld bases, %.1f s", reader.records_read(), bases_read, elapsed);
        }
    }
    if (progress) std::fputc('\n', stderr);
    shared.commit();
    return all_drawn;
}

}  // namespace

// The window is checked first, then the choice of record, then the settings, so the first fault in
// that order is the one reported.
bool run_command(const ProgramDescription& program, const Options& options, const EvaluationMode mode,
                 const UsageText& usage) {
    const Positional positional = positional_arguments(program, options.positional);
    if (positional.window_length < program.least_window_length) fail(failure::WindowTooShort{});
    check_selection(positional, options);
    const Request request{program, options, positional, resolve_settings(options), mode, usage};
    if (options.all_records) return draw_all_records(request);

    const LoadedRecord record = load_record(request);
    print_length(record.positions);
    const bool chosen_by_name = options.record || (options.region && options.region->name);
    // The part names what was drawn: chr2 when chosen by name, 1 when chosen by entry, and
    // chr2_1001-2000 for a region. The bounds are the clipped ones, so a region running past the
    // record's end is named by its real end.
    std::string part = chosen_by_name ? name_part(record.name) : std::to_string(positional.entry);
    if (record.region_start > 0)
        part += "_" + std::to_string(record.region_start) + "-" +
                std::to_string(record.region_start + record.positions - 1);
    OutputPaths paths;
    // The derived name is built even when -o is given, since it is an argument of value_or, and is
    // then dropped.
    paths.image = options.output.value_or(output_name(
        positional.input_file, program.tag, with(setting_parts(request), part), extension(options.output_format)));
    paths.matrix = options.matrix;
    paths.track = options.track;
    draw_record(request, record, paths, nullptr);
    return true;
}

// Returns 0 when the run drew what was asked or just printed a text such as help, and 1 after a
// failure or a skipped record.
int program_main(int argc, char** argv, const ProgramDescription& program, EvaluationMode mode) {
    const std::string path = argc > 0 ? argv[0] : program.name;
    const UsageText usage{program.name, path, program.usage_arguments};
    const auto report = [&](const Failure& failure) {
        const bool on_error = reported_on_standard_error(failure);
        // Standard output is flushed first so that lines already printed there, such as the
        // sequence length, come before the message when both streams go to one place.
        std::fflush(stdout);
        std::fputs(failure_text(failure, usage).c_str(), on_error ? stderr : stdout);
        if (on_error) std::fprintf(stderr, "Try '%s --help' for more information.\n", program.name);
    };
    try {
        const ParsedCommandLine parsed = parse_command_line(program, argc, argv);
        if (parsed.print) {
            std::fputs(parsed.print->c_str(), stdout);
            return 0;
        }
        return run_command(program, parsed.options, mode, usage) ? 0 : 1;
    } catch (const RunFailure& failure) {
        report(failure.failure);
    } catch (const std::bad_alloc&) {
        // An allocation that fails in the standard library is reported like a memory failure
        // raised by the program itself.
        report(failure::Memory{});
    }
    std::fflush(stdout);
    return 1;
}

}  // namespace dnaspec
