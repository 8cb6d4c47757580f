/*
 * Merges the intervals of several bigWig pieces into one bigWig. A first pass opens the pieces and
 * matches their records to the sizes file by name and length, noting which pieces hold which
 * record. A second pass goes through the records in the order of the sizes file and streams their
 * intervals from the pieces to the sink, checking order and counting bases on the way. The output
 * is committed only after those counts agree with the pieces' headers.
 */
#include "program/gather_track.hpp"

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/run_failure.hpp"
#include "input/record_sizes.hpp"
#include "outputs/bigwig_reader.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_files.hpp"
#include "outputs/track_sink.hpp"

namespace dnaspec {

void gather_track(const Options& options) {
    const std::string& sizes_path = *options.chrom_sizes;
    const std::string& gathered = options.tracks.front();
    std::vector<RunPath> inputs = {{sizes_path, "--chrom-sizes"}};
    for (const std::string& piece : options.from_track) inputs.push_back({piece, "--from-track"});
    refuse_output_clashes(identify_inputs(inputs), {{gathered, "--track"}});

    const std::vector<RecordSize> sizes = read_record_sizes(sizes_path);
    std::unordered_map<std::string, std::size_t> place;
    // Maps a name to its index in sizes, so that the passes below can work by index and keep the
    // order of the sizes file.
    for (std::size_t i = 0; i < sizes.size(); ++i) place.emplace(sizes[i].name, i);
    // Each piece's records checked against the sizes file; pieces[i] lists
    // the pieces of sizes[i], in the order given.
    std::vector<std::unique_ptr<BigWigReader>> readers;
    std::vector<std::vector<std::size_t>> pieces(sizes.size());
    for (const std::string& path : options.from_track) {
        readers.push_back(std::make_unique<BigWigReader>(path));
        for (const TrackRecord& record : readers.back()->records()) {
            const auto found = place.find(record.name);
            if (found == place.end())
                fail(failure::PieceUnfit{failure::PieceFault::unlisted, path, sizes_path, record.name, 0, 0});
            const RecordSize& size = sizes[found->second];
            if (record.length != size.length)
                fail(failure::PieceUnfit{failure::PieceFault::other_length, path, sizes_path, record.name,
                                         record.length, size.length});
            // The reader just opened is the last one, so its index is the size less one.
            pieces[found->second].push_back(readers.size() - 1);
        }
    }
    // The sink takes its list of records when it is opened, so the records that some piece holds
    // are collected first; the others are left out.
    std::vector<TrackRecord> listed;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!pieces[i].empty()) listed.push_back({sizes[i].name, sizes[i].length});

    std::vector<long long> covered(readers.size(), 0);  // the bases each piece's intervals cover
    PendingOutputs outputs;
    const std::unique_ptr<TrackSink> track =
        open_track_sink(TrackFormat::bigwig, outputs.add(gathered), listed, TrackLabel{});
    // Records form the outer loop and pieces the inner one, because a bigWig takes the intervals
    // of a record together and in order.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string& record = sizes[i].name;
        const TrackRecord listed_record{record, sizes[i].length};
        // Where the intervals so far end: a piece's begin there or after.
        long long end = 0;
        for (const std::size_t piece : pieces[i]) {
            readers[piece]->intervals(listed_record, [&](std::span<const TrackPoint> points) {
                // end carries over from span to span and from piece to piece of a record. If the
                // intervals so far end at 500, a span starting at 500 passes and one starting at
                // 480 is refused.
                if (!points.empty() && points.front().start < end)
                    fail(failure::PieceUnfit{failure::PieceFault::overlap, readers[piece]->path(), sizes_path, record,
                                             points.front().start, end});
                if (!points.empty()) end = points.back().end;
                for (const TrackPoint& point : points) covered[piece] += point.end - point.start;
                track->add(record, points);
            });
        }
    }
    // Every base a piece's header counts was read: none was cut short.
    for (std::size_t piece = 0; piece < readers.size(); ++piece)
        if (covered[piece] != readers[piece]->bases_covered())
            fail(failure::PieceUnfit{failure::PieceFault::cut_short, readers[piece]->path(), sizes_path, {},
                                     covered[piece], readers[piece]->bases_covered()});
    // The track is finished before the commit, so that the file put in place is complete.
    track->finish();
    outputs.commit();
}

}  // namespace dnaspec
