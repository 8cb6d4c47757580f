/*
 * Checks how a track's format follows from its path, what the bedGraph sink writes, and that a
 * held track replays unchanged. The sink tests hand over the same points in the same order by two
 * routes and compare the resulting bytes, one route being the plain bedGraph writer or a sink fed
 * directly. A literal expected text or line here and there guards against both routes being wrong
 * alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "outputs/output_format.hpp"
#include "outputs/track_sink.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct FormatCase {
    const char* path;
    TrackFormat format;
};

class TrackFormatOfPath : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TrackFormatOfPath, BigWigByItsExtensionInAnyCaseElseBedGraph) {
    EXPECT_EQ(track_format(GetParam().path), GetParam().format) << GetParam().path;
}

// The near misses matter most: only the last extension counts (x.bw.bedgraph), it has to match in
// full (x.bww), the dot is required (xbw), and a path shorter than the extension must not break
// the comparison (w).
INSTANTIATE_TEST_SUITE_P(Cases, TrackFormatOfPath,
                         ::testing::Values(FormatCase{"a.bw", TrackFormat::bigwig},
                                           FormatCase{"dir/A.BW", TrackFormat::bigwig},
                                           FormatCase{"x.bigWig", TrackFormat::bigwig},
                                           FormatCase{"x.BIGWIG", TrackFormat::bigwig},
                                           FormatCase{"x.bedgraph", TrackFormat::bedgraph},
                                           FormatCase{"x.bg", TrackFormat::bedgraph},
                                           FormatCase{"x.bw.bedgraph", TrackFormat::bedgraph},
                                           FormatCase{"x.bww", TrackFormat::bedgraph},
                                           FormatCase{"xbw", TrackFormat::bedgraph},
                                           FormatCase{"w", TrackFormat::bedgraph}));

// A point is a start, an end and a value, and the second batch starts at 20, where the first one
// ends. The values are exact in binary, so their text is short and certain.
const std::vector<TrackPoint> first_points = {{0, 10, 1.5}, {10, 20, 0.25}};
const std::vector<TrackPoint> second_points = {{20, 25, 3.0}};

// The bedGraph a sink writes is exactly the track line and lines the
// bedGraph writer gives, however the points are handed to it.
TEST(BedGraphSink, WritesTheTrackLineThenEveryPointAsTheWriterDoes) {
    StringSink expected;
    write_bedgraph_track_line(expected, "chr1 period 3", "how it was made");
    write_bedgraph(expected, "chr1", first_points);
    write_bedgraph(expected, "chr1", second_points);
    write_bedgraph(expected, "chr2", first_points);

    StringSink written;
    // The sink writes into written, which is declared first so that it outlives the sink.
    const std::unique_ptr<TrackSink> sink =
        open_track_sink(TrackFormat::bedgraph, written, {{"chr1", 25}, {"chr2", 20}}, {"chr1 period 3", "how it was made"});
    sink->add("chr1", first_points);
    sink->add("chr1", second_points);
    sink->add("chr2", first_points);
    sink->finish();
    EXPECT_EQ(written.bytes(), expected.bytes());
    // A fixed line, independent of the writer used for the expected bytes: 3.0 is written as a
    // bare 3.
    EXPECT_NE(written.bytes().find("chr1\t20\t25\t3\n"), std::string::npos);
}

TEST(BedGraphSink, APointOfNoDataIsAGap) {
    StringSink written;
    const std::unique_ptr<TrackSink> sink = open_track_sink(TrackFormat::bedgraph, written, {{"chr1", 30}}, {"n", "d"});
    // The point without data lies between two others, so the test sees that its line is left out
    // altogether and that the points around it are neither joined nor lost.
    const std::vector<TrackPoint> points = {{0, 10, 1.0}, {10, 20, std::numeric_limits<double>::quiet_NaN()}, {20, 30, 2.0}};
    sink->add("chr1", points);
    sink->finish();
    EXPECT_EQ(written.bytes(), "track type=bedGraph name=\"n\" description=\"d\"\nchr1\t0\t10\t1\nchr1\t20\t30\t2\n");
}

// The parameter is how many points the track may hold in memory.
class HeldTrackInMemory : public ::testing::TestWithParam<std::size_t> {};

// Whatever of it is held in memory and whatever in its temporary file.
TEST_P(HeldTrackInMemory, ReplaysWhatItHeldInOrder) {
    HeldTrack held(GetParam());
    held.add("chr1", first_points);
    held.add("chr1", second_points);
    held.add("chr2", first_points);
    StringSink direct, replayed;
    // Gives a sink the same calls, in the same order, that the held track received.
    const auto fill = [&](TrackSink& sink) {
        sink.add("chr1", first_points);
        sink.add("chr1", second_points);
        sink.add("chr2", first_points);
    };
    const std::unique_ptr<TrackSink> a = open_track_sink(TrackFormat::bedgraph, direct, {}, {"n", "d"});
    fill(*a);
    const std::unique_ptr<TrackSink> b = open_track_sink(TrackFormat::bedgraph, replayed, {}, {"n", "d"});
    held.replay(*b);
    EXPECT_EQ(replayed.bytes(), direct.bytes());
}

// Five points are added in batches of 2, 1 and 2. The limits cover nothing in memory, a split
// inside the first batch (1), splits between batches (2 and 3), an exact fit (5) and ample room.
INSTANTIATE_TEST_SUITE_P(Points, HeldTrackInMemory, ::testing::Values(0, 1, 2, 3, 5, 1000),
                         [](const auto& test_info) { return testing::number_name(static_cast<long long>(test_info.param)); });

}  // namespace
}  // namespace dnaspec
