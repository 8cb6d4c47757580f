#include "program/all_records.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "base/thread_pool.hpp"
#include "input/record_list.hpp"
#include "input/record_reader.hpp"
#include "input/region.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_files.hpp"
#include "program/viewer_record.hpp"

namespace dnaspec {
namespace {

// Records drawn side by side, each on one thread.
constexpr unsigned most_records_at_once = 8;
// A record this long is drawn alone, over every thread; shorter ones wait
// in a group of at most group_bases bases and group_records records, on any
// number of threads: the larger the group, the fewer the waits for the
// disk, whose syncs the group's records wait for together.
constexpr long long long_record = 1'000'000;
constexpr std::size_t group_records = 32;
constexpr long long group_bases = 16'000'000;

// The image paths of the records so far, as 128-bit hashes (16 bytes and a
// flag a record, whatever the length of its name), and whether each was
// drawn. Two paths share a hash with a chance near 2^-128 per pair.
struct PathHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const PathHash&) const = default;
};

PathHash path_hash(const std::string& path) {
    // FNV-1a over 128 bits.
    __extension__ using Wide = unsigned __int128;
    constexpr Wide prime = (static_cast<Wide>(1) << 88) + 0x13B;
    Wide h = (static_cast<Wide>(0x6C62272E07BB0142ULL) << 64) + 0x62B821756295C58DULL;
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= prime;
    }
    return {static_cast<std::uint64_t>(h >> 64), static_cast<std::uint64_t>(h)};
}

struct PathHashOf {
    std::size_t operator()(const PathHash& h) const { return static_cast<std::size_t>(h.low ^ (h.high * 31)); }
};

// One record's turn: what was read of it, what drawing it gave, and so what
// it prints when its turn comes, in the order of the file.
struct Turn {
    std::string name;
    PathHash image;
    bool repeat = false;  // its image path was an earlier record's: not drawn
    OutputPaths paths;
    std::optional<LoadedRecord> record;      // read and ready to draw
    std::exception_ptr failure;              // met while reading or drawing it
    std::optional<AnalysedRecord> analysed;  // on shared limits: analysed, to be painted once all are
    std::unique_ptr<PendingOutputs> outputs; // its files, to be synced, then put in place in its turn
    HeldTrack shared_lines;                  // its share of the shared track
    long long records_read = 0;              // the reader's count once it was read
    bool no_whole_window = false;            // every summarised column no data: said in a line
};

// The directories -o DIR/, --matrix DIR/... and --track DIR/... name are
// made where they do not exist (make_output_directory).
void make_output_directories(const Options& options) {
    for (const std::optional<std::string>& path : {options.output, options.matrix})
        if (path) make_output_directory(*path);
    for (const std::string& track : options.tracks) make_output_directory(track);
}

// The records a bigWig shared by every record lists: each within the
// lengths asked for, as the run names it (a record named for a region of a
// genome is that genome record, as far as it reaches), long enough for the
// positions its labels are shifted by. Standard input cannot be read twice:
// such a run is refused.
std::vector<TrackRecord> listed_records(const DrawSettings& draw, const std::string& track) {
    const std::string& path = draw.positional.input_file;
    if (path == "-")
        fail_option("--track " + track +
                    " with --all-records lists every record before the first is drawn: give a sequence file, not "
                    "standard input");
    std::vector<TrackRecord> listed;
    const Options& options = draw.options;
    for (const RecordEntry& entry : list_records(path)) {
        if ((options.min_length && entry.length < *options.min_length) ||
            (options.max_length && entry.length > *options.max_length))
            continue;
        const std::optional<Region> region = region_of_record_name(entry.name, entry.length);
        const long long shift = draw.positional.seq_offset;
        if (region)
            listed.push_back({*region->name, shift + region->start - 1 + entry.length});
        else
            listed.push_back({entry.name, shift + entry.length});
    }
    return listed;
}

}  // namespace

bool draw_all_records(const DrawSettings& draw, const UsageText& usage) {
    const Options& options = draw.options;
    const char* program_name = draw.program.command_line.name;
    const OutputNaming naming = output_naming(draw);
    const std::vector<InputFile> inputs = identify_inputs(run_inputs(draw));
    std::vector<RunPath> shared_outputs;
    for (const std::string& track : options.tracks)
        if (!track.ends_with('/')) shared_outputs.push_back({track, "--track"});
    refuse_output_clashes(inputs, shared_outputs);
    make_output_directories(options);
    RecordReader reader(draw.positional.input_file);
    PendingOutputs shared;
    std::unique_ptr<TrackSink> shared_track;
    if (!shared_outputs.empty()) {
        // Only a bigWig lists its records before their intervals.
        std::vector<TrackFile> files;
        std::vector<TrackRecord> listed;
        for (const RunPath& output : shared_outputs) {
            files.push_back({&shared.add(output.path), track_format(output.path)});
            if (files.back().format == TrackFormat::bigwig) listed = listed_records(draw, output.path);
        }
        shared_track = open_track_sinks(
            files, listed, track_label(draw, "", analysis_provenance(draw, whole_record("", {}), PlotGeometry{})));
    }
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    const auto started = std::chrono::steady_clock::now();
    long long bases_read = 0;
    long long records_drawn = 0;
    bool all_drawn = true;
    std::unordered_map<PathHash, bool, PathHashOf> seen;
    // On shared limits every record waits as its float32 matrix (rows x
    // columns x 4 bytes) until all are read, then all are painted.
    std::vector<AnalysedRecord> waiting;

    // Puts a turn's files in place and prints what it has to say, as the
    // records are met in the file; its lines of the shared track follow its
    // files.
    const auto finish = [&](Turn& turn, DirectoryLocks& locks) {
        if (turn.outputs) {
            try {
                turn.outputs->commit(locks);
            } catch (...) {
                turn.failure = std::current_exception();
            }
            turn.outputs.reset();
        }
        if (turn.repeat) {
            const std::optional<std::string> drawn_to =
                seen.at(turn.image) ? std::optional<std::string>(turn.paths.image) : std::nullopt;
            std::fputs(repeated_record_line(program_name, turn.name, drawn_to).c_str(), stderr);
            all_drawn = false;
            return;
        }
        if (turn.record) {
            bases_read += turn.record->positions;
            std::fputs(sequence_length_line(turn.record->positions).c_str(), stdout);
            std::fflush(stdout);
            if (turn.no_whole_window && !turn.failure)
                std::fputs(no_whole_window_line(program_name, turn.name, turn.record->positions,
                                                draw.positional.window_length)
                               .c_str(),
                           stderr);
        }
        if (turn.failure) {
            const Failure failure = failure_of(turn.failure);
            std::fputs(record_skipped_line(program_name, turn.name, failure, usage).c_str(), stderr);
            all_drawn = false;
        } else {
            seen.at(turn.image) = true;
            ++records_drawn;
            if (turn.analysed)
                waiting.push_back(std::move(*turn.analysed));
            else if (shared_track)
                turn.shared_lines.replay(*shared_track);
        }
        if (progress) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::fputs(progress_line(turn.records_read, bases_read, elapsed).c_str(), stderr);
        }
    };
    // Draws a group of turns, each on one thread (a group of one over all
    // of them), each starting the disk on its own files there; then syncs
    // every record's files at once, by which time the disk has had the
    // group's compute to write most of them; then finishes them in order, the
    // group's directories locked once for all its renames.
    std::vector<Turn> group;
    long long grouped_bases = 0;
    const unsigned side_by_side = std::min(draw.pool.threads(), most_records_at_once);
    // Waiting for the disk takes no processor: the syncs of a whole group
    // wait together, on threads of their own (started once, at the first
    // group of two or more, whatever --threads says) rather than one
    // after the other on the run's.
    ThreadPool syncing(static_cast<unsigned>(group_records));
    const auto draw_group = [&] {
        draw.pool.run(
            static_cast<long long>(group.size()),
            [&](long long t, unsigned) {
                Turn& turn = group[static_cast<std::size_t>(t)];
                if (!turn.record || turn.failure) return;
                try {
                    if (options.shared_limits) {
                        turn.analysed = analyse_record(draw, std::move(*turn.record), turn.paths);
                        turn.analysed->name = turn.name;
                    } else {
                        turn.outputs = std::make_unique<PendingOutputs>();
                        draw_record_files(draw, *turn.record, turn.paths, *turn.outputs,
                                          shared_track ? &turn.shared_lines : nullptr);
                        turn.outputs->write_back();
                    }
                } catch (...) {
                    turn.outputs.reset();
                    turn.failure = std::current_exception();
                }
            },
            side_by_side);
        syncing.run(static_cast<long long>(group.size()), [&](long long t, unsigned) {
            Turn& turn = group[static_cast<std::size_t>(t)];
            if (!turn.outputs) return;
            try {
                turn.outputs->complete();
            } catch (...) {
                turn.outputs.reset();
                turn.failure = std::current_exception();
            }
        });
        DirectoryLocks locks;
        for (Turn& turn : group) finish(turn, locks);
        group.clear();
        grouped_bases = 0;
    };

    try {
        std::string name;
        while (reader.next_header(name)) {
            Turn turn;
            turn.name = name;
            turn.paths = all_records_paths(naming, name);
            turn.image = path_hash(turn.paths.image);
            // Records of one name would overwrite each other's files: only the first is drawn.
            turn.repeat = !seen.try_emplace(turn.image, false).second;
            if (!turn.repeat) {
                try {
                    std::vector<RunPath> outputs = record_outputs(draw, turn.paths);
                    outputs.insert(outputs.end(), shared_outputs.begin(), shared_outputs.end());
                    refuse_output_clashes(inputs, outputs);
                    std::vector<NucleotideCode> bases;
                    reader.read_bases(&bases, draw.settings.sequence_buffer);
                    LoadedRecord record = whole_record(name, std::move(bases));
                    take_region_from_name(record);
                    refuse_unwritable_positions(draw, record);
                    // The viewer lists the records in the file's order, whichever is drawn first.
                    if (draw.viewer) draw.viewer->record_number(viewer_record_key(record));
                    turn.no_whole_window = lacks_whole_window(draw, record);
                    turn.record = std::move(record);
                } catch (...) {
                    // A file that cannot be read any further ends the run.
                    if (std::holds_alternative<failure::SequenceRead>(failure_of(std::current_exception()))) throw;
                    turn.failure = std::current_exception();
                }
            }
            // A record outside the lengths asked for is passed over, leaving nothing.
            if (turn.record && ((options.min_length && turn.record->positions < *options.min_length) ||
                                (options.max_length && turn.record->positions > *options.max_length)))
                continue;
            // A record of no bases has nothing to draw: it is reported and skipped.
            if (turn.record && turn.record->positions == 0) {
                try {
                    refuse_empty_record(draw, *turn.record);
                } catch (...) {
                    turn.failure = std::current_exception();
                    turn.record.reset();
                }
            }
            turn.records_read = reader.records_read();
            const long long positions = turn.record ? turn.record->positions : 0;
            if (positions >= long_record && !group.empty()) draw_group();
            grouped_bases += positions;
            group.push_back(std::move(turn));
            if (positions >= long_record || grouped_bases >= group_bases ||
                group.size() >= group_records)
                draw_group();
        }
    } catch (...) {
        // The records read before the failure are drawn and reported as they would have been.
        draw_group();
        throw;
    }
    draw_group();
    if (progress) std::fputc('\n', stderr);
    if (!waiting.empty()) {
        std::vector<const CombinedMatrix*> matrices;
        for (const AnalysedRecord& analysed : waiting) matrices.push_back(&analysed.analysis.matrix);
        ColourScale scale = options.scale;
        scale.limits = shared_limits(matrices, options.scale);
        for (const AnalysedRecord& analysed : waiting) {
            try {
                paint_record(draw, analysed, scale, shared_track.get());
            } catch (...) {
                const Failure failure = failure_of(std::current_exception());
                std::fputs(record_skipped_line(program_name, analysed.name, failure, usage).c_str(), stderr);
                all_drawn = false;
            }
        }
    }
    if (reader.records_read() == 0) fail(failure::NoRecords{draw.positional.input_file});
    // A shared track with no record in it would only replace an earlier one with its track line.
    if (records_drawn > 0) {
        if (shared_track) shared_track->finish();
        shared.commit();
    }
    return all_drawn;
}

}  // namespace dnaspec
