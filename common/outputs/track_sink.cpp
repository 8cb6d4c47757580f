/*
 * Carries a track's points to their files, whatever the format. open_track_sinks opens one sink
 * for each file through open_track_sink, and a single sink is returned as it is, while several are
 * wrapped so that each call reaches all of them in file order. HeldTrack is a sink that stores
 * points instead of writing them, and its replay later passes them on to another sink, record by
 * record in the order they came. The sinks refer to the caller's files without owning them, so the
 * files must outlive them.
 */
#include "outputs/track_sink.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/run_failure.hpp"

#include "outputs/bigwig_writer.hpp"

namespace dnaspec {
namespace {

// The points that hold data: a run of no data is a gap.
std::span<const TrackPoint> with_data(std::span<const TrackPoint> points, std::vector<TrackPoint>& kept) {
    // The result views either the caller's points or kept, so it holds until one of them changes;
    // without a gap nothing is copied.
    const auto no_data = [](const TrackPoint& point) { return std::isnan(point.strength); };
    if (std::none_of(points.begin(), points.end(), no_data)) return points;
    kept.clear();
    std::copy_if(points.begin(), points.end(), std::back_inserter(kept), [&](const TrackPoint& p) { return !no_data(p); });
    return kept;
}

// A bedGraph: its track line, then one line per point as the points come.
class BedGraphSink final : public TrackSink {
public:
    BedGraphSink(ByteSink& file, const TrackLabel& label) : file_(file) {
        write_bedgraph_track_line(file_, label.name, label.description);
    }
    void add(const std::string& record, std::span<const TrackPoint> points) override {
        write_bedgraph(file_, record, with_data(points, kept_));
    }
    void finish() override {}

private:
    ByteSink& file_;
    // Kept between calls so that its storage is reused.
    std::vector<TrackPoint> kept_;
};

}  // namespace

std::unique_ptr<TrackSink> open_track_sink(TrackFormat format, PatchableSink& file, std::vector<TrackRecord> records,
                                           const TrackLabel& label) {
    // The bigWig branch makes no use of label.
    if (format == TrackFormat::bigwig) return open_bigwig_track(file, std::move(records));
    return std::make_unique<BedGraphSink>(file, label);
}

namespace {

// Every call handed to each sink in turn.
class EverySink final : public TrackSink {
public:
    explicit EverySink(std::vector<std::unique_ptr<TrackSink>> sinks) : sinks_(std::move(sinks)) {}
    void add(const std::string& record, std::span<const TrackPoint> points) override {
        for (const std::unique_ptr<TrackSink>& sink : sinks_) sink->add(record, points);
    }
    void finish() override {
        for (const std::unique_ptr<TrackSink>& sink : sinks_) sink->finish();
    }

private:
    std::vector<std::unique_ptr<TrackSink>> sinks_;
};

}  // namespace

std::unique_ptr<TrackSink> open_track_sinks(std::span<const TrackFile> files, const std::vector<TrackRecord>& records,
                                            const TrackLabel& label) {
    std::vector<std::unique_ptr<TrackSink>> sinks;
    // records is copied for each file, because every sink takes a list of its own.
    for (const TrackFile& file : files) sinks.push_back(open_track_sink(file.format, *file.file, records, label));
    if (sinks.size() == 1) return std::move(sinks.front());
    return std::make_unique<EverySink>(std::move(sinks));
}

namespace {

[[noreturn]] void fail_temporary() { fail(failure::OutputWrite{"the temporary file of a held track"}); }

}  // namespace

HeldTrack::HeldTrack(std::size_t points_in_memory) : points_in_memory_(points_in_memory) {}

// Neighbouring calls for the same record extend one run. Memory fills first and the file takes the
// rest, so the points in memory always come before those in the file.
void HeldTrack::add(const std::string& record, std::span<const TrackPoint> points) {
    if (runs_.empty() || runs_.back().record != record) runs_.push_back({record, 0});
    runs_.back().points += points.size();
    // The inner min keeps the unsigned subtraction from wrapping. With room for 10 and 8 held, 5
    // new points leave 2 in memory and send 3 to the file.
    const std::size_t kept = std::min(points.size(), points_in_memory_ - std::min(points_in_memory_, memory_.size()));
    memory_.insert(memory_.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::span<const TrackPoint> rest = points.subspan(kept);
    if (rest.empty()) return;
    if (!beyond_) beyond_.reset(std::tmpfile());
    if (!beyond_ || std::fwrite(rest.data(), sizeof(TrackPoint), rest.size(), beyond_.get()) != rest.size())
        fail_temporary();
}

void HeldTrack::replay(TrackSink& sink) {
    // C streams need a flush or a reposition between writing and reading; this also returns to the
    // first stored point.
    if (beyond_ && (std::fflush(beyond_.get()) != 0 || std::fseek(beyond_.get(), 0, SEEK_SET) != 0))
        fail_temporary();
    std::size_t from_memory = 0;
    std::vector<TrackPoint> read;
    for (const Run& run : runs_) {
        std::size_t left = run.points;
        // A run may straddle both stores: with 10 points in memory and two runs of 6, the second
        // gets 4 from memory and 2 from the file.
        const std::size_t in_memory = std::min(left, memory_.size() - from_memory);
        sink.add(run.record, std::span<const TrackPoint>(memory_).subspan(from_memory, in_memory));
        from_memory += in_memory;
        left -= in_memory;
        while (left > 0) {
            // At most 65536 points are read back at once, which bounds the memory a long run
            // takes.
            read.resize(std::min<std::size_t>(left, std::size_t{1} << 16));
            if (std::fread(read.data(), sizeof(TrackPoint), read.size(), beyond_.get()) != read.size())
                fail_temporary();
            sink.add(run.record, read);
            left -= read.size();
        }
    }
}

}  // namespace dnaspec
