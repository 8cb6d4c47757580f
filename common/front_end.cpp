#include "common/front_end.hpp"

#include <cstdint>
#include <cstdio>
#include <new>
#include <unistd.h>

#include "common/bmp_writer.hpp"
#include "common/matrix_writer.hpp"
#include "common/png_writer.hpp"
#include "common/geometry.hpp"
#include "common/messages.hpp"
#include "common/output_files.hpp"
#include "common/output_name.hpp"
#include "common/parameter_file.hpp"
#include "common/period_track.hpp"
#include "common/picture.hpp"
#include "common/run_failure.hpp"
#include "common/sequence_reader.hpp"
#include "common/text_input.hpp"

namespace dnaspec {
namespace {

constexpr const char* parameter_file = "parameters1.txt";
constexpr int minimum_plot_size = 256;

// The positional arguments, converted as they always have been.
struct Positional {
    std::string input_file;
    int window_length = 0;
    int prediction_order = 0;
    int seq_offset = 0;
    int entry = 1;
};

Positional positional_arguments(const ProgramDescription& program, const std::vector<std::string>& arguments) {
    const std::size_t required = program.takes_prediction_order ? 3 : 2;
    if (arguments.size() < required || arguments.size() > required + 2) fail(failure::Usage{});
    Positional p;
    p.input_file = arguments[0];
    p.window_length = argument_to_int(arguments[1].c_str());
    std::size_t next = 2;
    if (program.takes_prediction_order) p.prediction_order = argument_to_int(arguments[next++].c_str());
    if (arguments.size() > next) p.seq_offset = argument_to_int(arguments[next].c_str());
    ++next;
    if (arguments.size() > next) p.entry = argument_to_int(arguments[next].c_str());
    if (p.entry < 1) p.entry = 1;
    return p;
}

void write_image(ByteSink& sink, const Image& picture, ImageFormat format) {
    switch (format) {
        case ImageFormat::bmp: write_bmp(sink, picture); return;
        case ImageFormat::png: write_png(sink, picture); return;
    }
}

// The record the run draws, a too-long record naming where its limit was set.
SequenceRecord read_run_record(const std::string& path, long long entry, const Settings& settings) {
    const std::size_t capacity = settings.buffer < 0 ? SIZE_MAX : static_cast<std::size_t>(settings.buffer);
    // A buffer of the size asked for must be had, whatever the record's
    // length: reserving it (never touched, so it costs no memory) fails where it cannot.
    if (settings.buffer >= 0) std::vector<NucleotideCode>().reserve(capacity);
    try {
        return read_record(path, entry, capacity);
    } catch (RunFailure& failure) {
        if (auto* too_long = std::get_if<failure::RecordTooLong>(&failure.failure))
            too_long->option_buffer = settings.buffer_from_option;
        throw;
    }
}

// A number as it reads shortest: 3, 10.4.
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const char* extension(ImageFormat format) { return format == ImageFormat::png ? ".png" : ".bmp"; }

}  // namespace

int argument_to_int(const char* argument) { return scan_leading_int(argument).value_or(0); }

Settings resolve_settings(const Options& options) {
    Settings settings;
    std::optional<RunParameters> file;
    if (!options.any_option) {
        file = read_run_parameters(parameter_file);
    } else if (options.params) {
        if (::access(options.params->c_str(), F_OK) != 0)
            fail_option("cannot open parameter file '" + *options.params + "'");
        file = read_run_parameters(*options.params);
    } else if (::access(parameter_file, F_OK) == 0) {
        file = read_run_parameters(parameter_file);
    }
    if (file) {
        settings.buffer = file->sequence_buffer_bytes;
        settings.frequency_points = file->frequency_points;
        settings.display_columns = file->display_columns;
    }
    if (options.buffer) {
        settings.buffer = *options.buffer;
        settings.buffer_from_option = true;
    }
    if (options.rows) settings.frequency_points = *options.rows;
    if (options.columns) settings.display_columns = *options.columns;
    // A buffer of negative size cannot be allocated.
    if (file && settings.buffer < 0) fail_memory();
    if (settings.buffer_from_option && settings.buffer < 0) fail_memory();
    return settings;
}

void run_command(const ProgramDescription& program, const Options& options, const EvaluationMode mode) {
    const Positional positional = positional_arguments(program, options.positional);
    if (positional.window_length < program.least_window_length) fail(failure::WindowTooShort{});
    const Settings settings = resolve_settings(options);

    const SequenceRecord record = read_run_record(positional.input_file, positional.entry, settings);
    Run run = whole_record_run(record.bases);
    std::printf("Sequence length = %d bp\n", run.sequence_length());
    std::fflush(stdout);

    run.window_length = positional.window_length;
    run.prediction_order = positional.prediction_order;
    run.seq_offset = positional.seq_offset;
    run.frequency_points = settings.frequency_points;
    run.display_columns = settings.display_columns;
    if (run.display_columns < 1) run.display_columns = run.sequence_length();
    if (run.frequency_points < minimum_plot_size) run.frequency_points = minimum_plot_size;
    if (run.display_columns < minimum_plot_size) run.display_columns = minimum_plot_size;
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);

    std::vector<int> numbers = {run.window_length};
    if (program.takes_prediction_order) numbers.push_back(run.prediction_order);
    numbers.push_back(positional.entry);
    const std::string image_path = options.output.value_or(
        output_name(positional.input_file, program.tag, numbers, extension(options.output_format)));

    PendingOutputs outputs;
    ByteSink& image_sink = outputs.add(image_path);
    ByteSink* matrix_sink = options.matrix ? &outputs.add(*options.matrix) : nullptr;
    ByteSink* track_sink = options.track ? &outputs.add(*options.track) : nullptr;

    const Evaluation evaluation{mode, mode == EvaluationMode::reference ? 1U : options.threads};
    const Analysis analysis = program.analyse(run, evaluation);
    const Image picture = render_picture(analysis.matrix, geometry, options.scale, evaluation.threads);
    write_image(image_sink, picture, options.output_format);
    if (matrix_sink) {
        if (options.matrix_format == MatrixFormat::npy)
            write_npy(*matrix_sink, analysis.matrix);
        else
            write_tsv(*matrix_sink, analysis.matrix, analysis.axes);
    }
    if (track_sink) {
        write_bedgraph_track_line(*track_sink, record.name + " period " + shortest(options.period),
                                  "strength of the period-" + shortest(options.period) + " signal, " + program.name +
                                      " window " + std::to_string(run.window_length));
        write_bedgraph(*track_sink, record.name, period_track(analysis.matrix, analysis.axes, options.period));
    }
    outputs.commit();
}

int program_main(int argc, char** argv, const ProgramDescription& program, EvaluationMode mode) {
    const std::string path = argc > 0 ? argv[0] : program.name;
    const auto report = [&](const Failure& failure) {
        const UsageText usage{program.name, path, program.usage_arguments};
        const bool on_error = reported_on_standard_error(failure);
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
        run_command(program, parsed.options, mode);
        return 0;
    } catch (const RunFailure& failure) {
        report(failure.failure);
    } catch (const std::bad_alloc&) {
        report(failure::Memory{});
    }
    std::fflush(stdout);
    return 1;
}

}  // namespace dnaspec
