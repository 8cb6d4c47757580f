#pragma once
// Where a track's intervals go, whatever its file format. A sink is made
// with the records its file lists (every record drawn, in the order of the
// sequence file, with its full length: a region's record is listed whole),
// takes each record's intervals in order of position, the records one after
// the other in their listed order, and is finished once, after the last.
//
//     std::unique_ptr<TrackSink> sink = open_track_sink(format, file, records, label);
//     sink->add("chr1", points);   // as many times as the points come
//     sink->add("chr2", points);
//     sink->finish();
//
// A bedGraph is written as the intervals come; a bigWig streams its data and
// zoom levels likewise and writes its index and header at finish.

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "outputs/output_format.hpp"
#include "outputs/period_track.hpp"

namespace dnaspec {

// A record a track file lists: its name and its length in positions.
struct TrackRecord {
    std::string name;
    long long length = 0;
};

// What a bedGraph's track line shows: the name genome browsers show, and how
// the track was made. A bigWig has no place for it.
struct TrackLabel {
    std::string name;
    std::string description;
};

class TrackSink {
public:
    virtual ~TrackSink() = default;
    // Appends points of record, which is the record of the previous call or
    // one listed after it; the points in order of position, none starting
    // before the previous one's end, each within the record. A point of no
    // data (a NaN strength) is a gap: nothing is written for it. Throws the
    // destination's failure; a bigWig throws the TrackUnwritable out_of_order
    // failure of points or records out of order.
    virtual void add(const std::string& record, std::span<const TrackPoint> points) = 0;
    // Writes what is left of the file; nothing may be added afterwards.
    virtual void finish() = 0;
};

// The sink of a track of format in file: a bedGraph writes its track line
// (label) now; a bigWig its header and chromosome list, refusing, with the
// TrackTooLong failure and before writing anything, a record longer than
// its 32-bit positions hold. A bigWig needs a file it can patch (StringSink
// or a pending output).
std::unique_ptr<TrackSink> open_track_sink(TrackFormat format, PatchableSink& file, std::vector<TrackRecord> records,
                                           const TrackLabel& label);

// A file a track goes into, in its format.
struct TrackFile {
    PatchableSink* file = nullptr;
    TrackFormat format = TrackFormat::bedgraph;
};

// One track written into each of files (a bedGraph and a bigWig of one
// computation): the sink of each opened as open_track_sink opens it, in
// order, and every call handed to each in turn.
std::unique_ptr<TrackSink> open_track_sinks(std::span<const TrackFile> files, const std::vector<TrackRecord>& records,
                                            const TrackLabel& label);

// Points held, to be handed to another sink later (a record's share of a
// track written by many records, kept until the record's own files are in
// place): the first points_in_memory in memory, any beyond them in an
// unnamed temporary file, so that a per-base track of a chromosome costs
// disk, not memory. Throws the OutputWrite failure of the temporary file
// when it cannot be had, written or read.
class HeldTrack final : public TrackSink {
public:
    explicit HeldTrack(std::size_t points_in_memory = std::size_t{1} << 20);
    void add(const std::string& record, std::span<const TrackPoint> points) override;
    void finish() override {}
    // Adds everything held to sink, in the order it came; once only.
    void replay(TrackSink& sink);

private:
    struct Run {
        std::string record;
        std::size_t points = 0;
    };
    std::size_t points_in_memory_;
    std::vector<Run> runs_;
    std::vector<TrackPoint> memory_;
    struct Closes {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closes> beyond_;  // the points past memory_, in order
};

}  // namespace dnaspec
