/*
 * Runs a Python script on a bigWig file and sorts the lines it prints into a ReadBack. The first
 * word of a line picks the list it joins and the remaining fields are read in a fixed order; a
 * line with another first word is skipped.
 */
#include "bigwig_file.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.hpp"

namespace dnaspec::testing {

ReadBack read_back_file(const std::filesystem::path& path) {
    const ProcessResult result = run_program("/usr/bin/python3", {BIGWIG_READ_SCRIPT, path.string()}, path.parent_path());
    // A failed exit marks the test but does not stop here, so whatever was printed is still
    // parsed.
    EXPECT_EQ(result.exit_status, 0) << result.err;
    ReadBack back;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "chrom") {
            TrackRecord r;
            f >> r.name >> r.length;
            back.chroms.push_back(r);
        } else if (kind == "interval") {
            std::string name;
            TrackPoint p;
            f >> name >> p.start >> p.end >> p.strength;
            back.intervals[name].push_back(p);
        } else if (kind == "level") {
            long long bases;
            f >> bases;
            back.levels.push_back(bases);
        } else if (kind == "zoom") {
            ReadBack::Zoom z{};
            f >> z.bases >> z.id >> z.start >> z.end >> z.covered >> z.least >> z.most >> z.sum >> z.squares;
            back.zooms.push_back(z);
        } else if (kind == "stats") {
            ReadBack::Stat s;
            std::string mean;
            f >> s.name >> s.bases >> s.bin >> mean;
            // "None" leaves mean empty; std::stod would throw on it.
            if (mean != "None") s.mean = std::stod(mean);
            back.stats.push_back(s);
        }
    }
    return back;
}

ReadBack read_back(const std::string& bytes) {
    // Must outlive the read: its destructor deletes the file after the result is built.
    ScratchDir dir;
    const auto path = dir.path() / "t.bw";
    write_file(path, bytes);
    return read_back_file(path);
}

}  // namespace dnaspec::testing
