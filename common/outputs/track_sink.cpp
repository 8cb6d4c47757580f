#include "outputs/track_sink.hpp"

#include <algorithm>
#include <cmath>

#include "outputs/bigwig_writer.hpp"

namespace dnaspec {
namespace {

// The points that hold data: a run of no data is a gap.
std::span<const TrackPoint> with_data(std::span<const TrackPoint> points, std::vector<TrackPoint>& kept) {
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
    std::vector<TrackPoint> kept_;
};

}  // namespace

std::unique_ptr<TrackSink> open_track_sink(TrackFormat format, PatchableSink& file, std::vector<TrackRecord> records,
                                           const TrackLabel& label) {
    if (format == TrackFormat::bigwig) return open_bigwig_track(file, std::move(records));
    return std::make_unique<BedGraphSink>(file, label);
}

void HeldTrack::add(const std::string& record, std::span<const TrackPoint> points) {
    if (held_.empty() || held_.back().first != record) held_.emplace_back(record, std::vector<TrackPoint>{});
    held_.back().second.insert(held_.back().second.end(), points.begin(), points.end());
}

void HeldTrack::replay(TrackSink& sink) const {
    for (const auto& [record, points] : held_) sink.add(record, points);
}

}  // namespace dnaspec
