#include "program/program.hpp"

#include <cstdio>
#include <optional>

#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "input/record_source.hpp"
#include "program/all_records.hpp"
#include "program/draw_record.hpp"
#include "program/gather_track.hpp"
#include "program/messages.hpp"
#include "program/repaint.hpp"
#include "viewer/viewer_directory.hpp"

namespace dnaspec {
namespace {

// A region given as coordinates alone does not count: it names no record, so it can be combined
// with a positional entry.
bool chosen_by_name(const Options& options) { return options.record || (options.region && options.region->name); }

void check_selection(const Positional& positional, const Options& options) {
    const bool stdin_input = positional.input_file == "-";
    if (positional.entry_given && chosen_by_name(options))
        fail_option("a record is chosen twice: by the positional entry and by name");
    if (positional.entry_given && options.all_records)
        fail_option("--all-records draws every record: it takes no positional entry");
    // Without -o the image's name has to be derived, and '-' gives no file name to derive it from;
    // with --no-image there is nothing to name.
    if (stdin_input && !options.output && !options.no_image)
        fail_option("reading standard input ('-') needs -o to name the image");
    if (options.all_records && options.output && !options.output->ends_with('/'))
        fail_option("--all-records writes one image a record: -o must name a directory, ending in '/'");
    if (options.all_records && !options.output && stdin_input && !options.no_image)
        fail_option("--all-records on standard input needs -o DIR/");
}

// Everything after parsing: reads the record (or every record), prints its
// length, analyses, renders and writes the outputs. Throws RunFailure on any
// failure; returns false when --all-records skipped a record.
bool run_command(const ProgramDescription& program, const Options& options, const EvaluationMode mode,
                 const UsageText& usage) {
    if (!options.from_track.empty()) {
        gather_track(options);
        return true;
    }
    if (!options.from_matrix.empty()) {
        repaint_from_matrix(program, options, mode);
        return true;
    }
    const Positional positional = positional_arguments(program.command_line, options.positional);
    if (positional.window_length < program.command_line.least_window_length) fail(failure::WindowTooShort{});
    if (options.any_option && positional.window_length > largest_option_window)
        fail_option("window_length " + std::to_string(positional.window_length) + " is above the largest, " +
                    std::to_string(largest_option_window));
    check_selection(positional, options);
    const Settings settings = resolve_settings(options);
    // One pool for the whole run; threads start as the work first needs them.
    ThreadPool pool(mode == EvaluationMode::reference ? 1U : options.threads);
    // The annotation is read, and the viewer's directory made, before any window is computed.
    std::optional<Annotation> annotation;
    if (options.annotation) annotation = read_annotation(*options.annotation);
    std::optional<ViewerDirectory> viewer;
    if (options.viewer) viewer.emplace(*options.viewer);
    const DrawSettings draw{program,  options, positional, settings, mode, pool, viewer ? &*viewer : nullptr,
                            annotation ? &*annotation : nullptr};
    if (options.all_records) {
        const bool all_drawn = draw_all_records(draw, usage);
        if (viewer) viewer->commit();
        return all_drawn;
    }

    RecordChoice choice{positional.input_file, positional.entry,
                        options.region && options.region->name ? options.region->name : options.record,
                        options.region};
    // A piece of the whole record's grid reaches as far as its columns' and bins' windows do.
    if (options.record_columns)
        choice.keep = [&draw](long long record_length, const Region& clipped) {
            const RecordPiece piece = record_piece(draw, record_length, clipped.start - 1, clipped.end);
            return std::pair{piece.kept.first, piece.kept.end};
        };
    LoadedRecord record = load_record(choice, positional.window_length, settings.sequence_buffer);
    // A record cut from a genome keeps the genome's coordinates; the
    // positional form names and labels every record as it always has.
    if (options.any_option && !options.region) take_region_from_name(record);
    if (record.index_set_aside)
        std::fputs(index_set_aside_line(program.command_line.name, *record.index_set_aside, usage).c_str(), stderr);
    std::string part = chosen_by_name(options) ? record_name_part(record.name) : std::to_string(positional.entry);
    if (record.region_start > 0)
        part += "_" + std::to_string(record.region_start) + "-" +
                std::to_string(record.region_start + record.positions - 1);
    const OutputPaths paths = single_record_paths(output_naming(draw), part);
    // The positional form writes its derived name as it always has.
    if (options.any_option) refuse_output_clashes(identify_inputs(run_inputs(draw)), record_outputs(draw, paths));
    refuse_unwritable_positions(draw, record);
    refuse_empty_record(draw, record);
    refuse_columnless_piece(draw, record);
    // The matrix and the track may go into a directory of their own, made as --all-records makes -o DIR/.
    if (paths.matrix) make_output_directory(*paths.matrix);
    for (const std::string& track : paths.tracks) make_output_directory(track);
    std::fputs(sequence_length_line(record.positions).c_str(), stdout);
    std::fflush(stdout);
    if (lacks_whole_window(draw, record))
        std::fputs(no_whole_window_line(program.command_line.name, record.name, record.positions,
                                        positional.window_length)
                       .c_str(),
                   stderr);
    draw_record(draw, record, paths, nullptr);
    if (viewer) viewer->commit();
    return true;
}

}  // namespace

int program_main(int argc, char** argv, const ProgramDescription& program, EvaluationMode mode) {
    const ProgramCommandLine& command_line = program.command_line;
    // argc may be 0, in which case argv[0] is no usable name.
    const std::string path = argc > 0 ? argv[0] : command_line.name;
    const UsageText usage{command_line.name, path, command_line.usage_arguments};
    try {
        const ParsedCommandLine parsed = parse_command_line(command_line, argc, argv);
        if (parsed.print) {
            std::fputs(parsed.print->c_str(), stdout);
            return 0;
        }
        return run_command(program, parsed.options, mode, usage) ? 0 : 1;
    } catch (...) {
        const Failure failure = failure_of(std::current_exception());
        const bool on_error = reported_on_standard_error(failure);
        // Flushed first so that lines already printed come before the failure's text when both
        // streams lead to the same place.
        std::fflush(stdout);
        std::fputs(failure_text(failure, usage).c_str(), on_error ? stderr : stdout);
        if (points_to_help(failure)) std::fputs(help_pointer_line(command_line.name).c_str(), stderr);
    }
    std::fflush(stdout);
    return 1;
}

}  // namespace dnaspec
