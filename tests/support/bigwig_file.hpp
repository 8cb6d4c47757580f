#pragma once
// A bigWig as pyBigWig (Debian's python3-pybigwig) reads it back, and its
// zoom levels' summaries decoded beside it (bigwig_read.py).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "outputs/track_sink.hpp"

namespace dnaspec::testing {

struct ReadBack {
    std::vector<TrackRecord> chroms;  // in pyBigWig's order
    std::map<std::string, std::vector<TrackPoint>> intervals;
    std::vector<long long> levels;  // each zoom level's bin
    struct Zoom {
        long long bases, id, start, end, covered;
        double least, most, sum, squares;
    };
    std::vector<Zoom> zooms;  // every level's summaries, level by level
    // pyBigWig's zoomed mean of bin number bin, 2 * bases long from the record's start.
    struct Stat {
        std::string name;
        long long bases, bin;
        std::optional<double> mean;  // none: no data
    };
    std::vector<Stat> stats;
};

ReadBack read_back_file(const std::filesystem::path& path);
ReadBack read_back(const std::string& bytes);

}  // namespace dnaspec::testing
