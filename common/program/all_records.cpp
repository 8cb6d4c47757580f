#include "program/all_records.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "input/record_reader.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_files.hpp"

namespace dnaspec {

namespace {

// The directories -o DIR/, --matrix DIR/ and --track DIR/ name are made
// where they do not exist, one level as mkdir makes them; a directory whose
// parent is missing is left to fail as its first file's open error.
void make_output_directories(const Options& options) {
    for (const std::optional<std::string>& path : {options.output, options.matrix, options.track})
        if (path && path->ends_with('/') && path->size() > 1) ::mkdir(path->c_str(), 0777);
}

}  // namespace

bool draw_all_records(const DrawSettings& draw, const UsageText& usage) {
    const Options& options = draw.options;
    const char* program_name = draw.program.command_line.name;
    const OutputNaming naming = output_naming(draw);
    const std::vector<InputFile> inputs = identify_inputs(run_inputs(draw));
    std::vector<RunPath> shared_outputs;
    if (options.track && !options.track->ends_with('/')) shared_outputs.push_back({*options.track, "--track"});
    refuse_output_clashes(inputs, shared_outputs);
    make_output_directories(options);
    RecordReader reader(draw.positional.input_file);
    PendingOutputs shared;
    ByteSink* shared_track = nullptr;
    if (!shared_outputs.empty()) {
        shared_track = &shared.add(*options.track);
        write_track_line(*shared_track, draw, "", analysis_provenance(draw, whole_record("", {}), PlotGeometry{}));
    }
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    const auto started = std::chrono::steady_clock::now();
    long long bases_read = 0;
    long long records_drawn = 0;
    bool all_drawn = true;
    std::map<std::string, bool> seen;  // the image paths of the records so far, and whether each was drawn
    std::vector<AnalysedRecord> waiting;
    std::string name;
    while (reader.next_header(name)) {
        const OutputPaths paths = all_records_paths(naming, name);
        // Records of one name would overwrite each other's files: only the first is drawn.
        const auto [earlier, first] = seen.try_emplace(paths.image, false);
        if (!first) {
            const std::optional<std::string> drawn_to =
                earlier->second ? std::optional<std::string>(paths.image) : std::nullopt;
            std::fputs(repeated_record_line(program_name, name, drawn_to).c_str(), stderr);
            all_drawn = false;
            continue;
        }
        try {
            std::vector<RunPath> outputs = record_outputs(draw, paths);
            outputs.insert(outputs.end(), shared_outputs.begin(), shared_outputs.end());
            refuse_output_clashes(inputs, outputs);
            std::vector<NucleotideCode> bases;
            reader.read_bases(&bases, draw.settings.sequence_buffer);
            LoadedRecord record = whole_record(name, std::move(bases));
            take_region_from_name(record);
            refuse_unwritable_positions(draw, record);
            bases_read += record.positions;
            std::fputs(sequence_length_line(record.positions).c_str(), stdout);
            std::fflush(stdout);
            // On shared limits every record waits, as its matrix, until all are read.
            if (options.shared_limits)
                waiting.push_back(analyse_record(draw, std::move(record), paths));
            else
                draw_record(draw, record, paths, shared_track);
            earlier->second = true;
            ++records_drawn;
        } catch (...) {
            const Failure failure = failure_of(std::current_exception());
            // A file that cannot be read any further ends the run.
            if (std::holds_alternative<failure::SequenceRead>(failure)) throw;
            std::fputs(record_skipped_line(program_name, name, failure, usage).c_str(), stderr);
            all_drawn = false;
        }
        if (progress) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::fputs(progress_line(reader.records_read(), bases_read, elapsed).c_str(), stderr);
        }
    }
    if (progress) std::fputc('\n', stderr);
    if (!waiting.empty()) {
        std::vector<const CombinedMatrix*> matrices;
        for (const AnalysedRecord& analysed : waiting) matrices.push_back(&analysed.analysis.matrix);
        ColourScale scale = options.scale;
        scale.limits = shared_limits(matrices, options.scale);
        for (const AnalysedRecord& analysed : waiting) {
            try {
                paint_record(draw, analysed, scale, shared_track);
            } catch (...) {
                const Failure failure = failure_of(std::current_exception());
                std::fputs(record_skipped_line(program_name, analysed.record.name, failure, usage).c_str(), stderr);
                all_drawn = false;
            }
        }
    }
    if (reader.records_read() == 0) fail(failure::NoRecords{draw.positional.input_file});
    // A shared track with no record in it would only replace an earlier one with its track line.
    if (records_drawn > 0) shared.commit();
    return all_drawn;
}

}  // namespace dnaspec
