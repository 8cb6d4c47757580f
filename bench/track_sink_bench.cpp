// The track sinks alone: LENGTH positions of per-WIDTH intervals of
// seeded random strengths handed to a bedGraph or a bigWig sink 4096 at a
// time, as a track-only run hands them, written to PATH through the run's
// pending output and committed. Prints the seconds and the file's bytes;
// run it under /usr/bin/time -v for the peak memory.
//
//     track_sink_bench bedgraph|bigwig PATH LENGTH [WIDTH]

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "outputs/output_files.hpp"
#include "outputs/track_sink.hpp"

int main(int argc, char** argv) {
    using namespace dnaspec;
    if (argc < 4) {
        std::fputs("usage: track_sink_bench bedgraph|bigwig PATH LENGTH [WIDTH]\n", stderr);
        return 2;
    }
    const TrackFormat format = std::string(argv[1]) == "bigwig" ? TrackFormat::bigwig : TrackFormat::bedgraph;
    const std::string path = argv[2];
    const long long length = std::stoll(argv[3]);
    const long long width = argc > 4 ? std::stoll(argv[4]) : 1;
    const auto started = std::chrono::steady_clock::now();
    try {
        PendingOutputs outputs;
        const std::unique_ptr<TrackSink> sink =
            open_track_sink(format, outputs.add(path), {{"chr1", length}}, {"chr1 period 3", "bench"});
        std::mt19937_64 random(1);
        std::gamma_distribution<double> strength(1.0, 1.0);
        std::vector<TrackPoint> block;
        for (long long at = 0; at < length; at += width) {
            block.push_back({at, std::min(length, at + width), strength(random)});
            if (block.size() == 4096) {
                sink->add("chr1", block);
                block.clear();
            }
        }
        sink->add("chr1", block);
        sink->finish();
        outputs.commit();
    } catch (const RunFailure&) {
        std::fputs("track_sink_bench: the track could not be written\n", stderr);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    struct stat info {};
    ::stat(path.c_str(), &info);
    std::printf("%s %lld positions, width %lld: %.2f s, %lld bytes\n", argv[1], length, width, seconds,
                static_cast<long long>(info.st_size));
    return 0;
}
