#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/period_track.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

// 3000 random bases, 3000 of a strongly period-3 stretch (codons drawn
// from a few, as coding DNA favours), 3000 random bases again.
std::string striped_record() {
    std::mt19937 random(17);
    const std::vector<std::string> codons = {"ATG", "GCC", "GAA", "CTG", "AAG", "GGC"};
    std::string bases;
    for (int i = 0; i < 3000; ++i) bases += "ACGT"[random() % 4];
    while (bases.size() < 6000) bases += codons[random() % codons.size()];
    for (int i = 0; i < 3000; ++i) bases += "ACGT"[random() % 4];
    std::string text = ">striped test record\n";
    for (std::size_t i = 0; i < bases.size(); i += 60) text += bases.substr(i, 60) + "\n";
    return text;
}

struct TrackLine {
    std::string record;
    long long start = 0, end = 0;
    double strength = 0.0;
};

std::vector<TrackLine> read_track(const std::filesystem::path& path, std::string& header) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::getline(in, header);
    std::vector<TrackLine> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        TrackLine t;
        std::string start, end, strength;
        std::getline(fields, t.record, '\t');
        std::getline(fields, start, '\t');
        std::getline(fields, end, '\t');
        std::getline(fields, strength, '\t');
        EXPECT_TRUE(fields.eof()) << line;
        t.start = std::stoll(start);
        t.end = std::stoll(end);
        t.strength = std::stod(strength);
        lines.push_back(t);
    }
    return lines;
}

using Program = testing::ProgramUnderTest;

class PeriodTrack : public ::testing::TestWithParam<Program> {};

// The track stands well above 1 on the period-3 stretch and near 1 on the
// random ones; its lines tile what is drawn of whole windows, in the
// record's coordinates.
TEST_P(PeriodTrack, StandsAboveOneWhereTheSequenceRepeatsEveryThreeBases) {
    const Program& p = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", striped_record());
    const ProcessResult result =
        testing::run_on(p, "seq.fa", {"-o", "x.png", "--track", "x.bedgraph", "--columns", "900"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::string header;
    const std::vector<TrackLine> track = read_track(dir / "x.bedgraph", header);
    EXPECT_EQ(header.rfind("track type=bedGraph name=\"striped period 3\" description=\"", 0), 0u) << header;
    // From the column of the first whole window to that of the last.
    const long long half = std::stoll(p.arguments.front()) / 2;
    ASSERT_GT(track.size(), 850u);
    EXPECT_LE(track.front().start, half);
    EXPECT_GT(track.front().end, half);
    EXPECT_LE(track.back().start, 9000 - half);
    EXPECT_GT(track.back().end, 9000 - half);
    double inside = 0.0, outside = 0.0;
    int inside_count = 0, outside_count = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(track[i].record, "striped");
        EXPECT_LT(track[i].start, track[i].end);
        if (i > 0) {
            EXPECT_EQ(track[i].start, track[i - 1].end);
        }
        // Away from the stretch's edges by more than a window.
        if (track[i].start > 3200 && track[i].end < 5800) {
            inside += track[i].strength;
            ++inside_count;
        } else if (track[i].end < 2800 || track[i].start > 6200) {
            outside += track[i].strength;
            ++outside_count;
        }
    }
    inside /= inside_count;
    outside /= outside_count;
    EXPECT_GT(inside, 3.0) << "mean on the period-3 stretch";
    EXPECT_GT(outside, 0.5) << "mean on the random stretches";
    EXPECT_LT(outside, 1.6) << "mean on the random stretches";
}

// A region's track counts the record's positions, so it lines up with the genome.
TEST_P(PeriodTrack, RegionTrackUsesTheRecordsCoordinates) {
    const Program& p = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", striped_record());
    ASSERT_EQ(testing::run_on(p, "seq.fa",
                              {"-o", "x.bmp", "--track", "x.bedgraph", "--region", "striped:2001-4000", "--columns",
                               "0", "--period", "10.4"},
                              dir.path())
                  .exit_status,
              0);
    std::string header;
    const std::vector<TrackLine> track = read_track(dir / "x.bedgraph", header);
    EXPECT_NE(header.find("name=\"striped period 10.4\""), std::string::npos) << header;
    ASSERT_EQ(track.size(), 2000u);
    EXPECT_EQ(track.front().start, 2000);
    EXPECT_EQ(track.front().end, 2001);
    EXPECT_EQ(track.back().start, 3999);
    EXPECT_EQ(track.back().end, 4000);
}

INSTANTIATE_TEST_SUITE_P(Programs, PeriodTrack, ::testing::Values(testing::ft({"120"}), testing::ar({"120", "12"})),
                         testing::ProgramTestName());

struct BadPeriod {
    std::string period;
    std::string reason;  // after "for --period: "
};

void PrintTo(const BadPeriod& c, std::ostream* os) { *os << c.period; }

class PeriodTrackErrors : public ::testing::TestWithParam<BadPeriod> {};

// A period below 2 or not a number: one line, exit 1, nothing written.
TEST_P(PeriodTrackErrors, RefusePeriodsBelowTwoAndText) {
    const BadPeriod& c = GetParam();
    const testing::Workspace w("seq.fa", striped_record());
    const ProcessResult result =
        w.run(testing::ft_program, {"seq.fa", "64", "--track", "t.bedgraph", "--period", c.period});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, testing::option_error_text("ft_spectrogram",
                                                     "invalid value '" + c.period + "' for --period: " + c.reason));
    EXPECT_EQ(testing::directory_listing(w.dir.path()), std::vector<std::string>{"seq.fa"});
}

INSTANTIATE_TEST_SUITE_P(Cases, PeriodTrackErrors,
                         ::testing::Values(BadPeriod{"1.9", "at least 2"}, BadPeriod{"0", "at least 2"},
                                           BadPeriod{"-3", "at least 2"}, BadPeriod{"three", "expected a number"},
                                           BadPeriod{"3x", "expected a number"}),
                         [](const ::testing::TestParamInfo<BadPeriod>& test_info) {
                             return testing::text_name(test_info.param.period);
                         });

TEST(TrackDescription, NamesProgramVersionWindowOrderSummaryAndPeriod) {
    EXPECT_EQ(track_description({"ft_spectrogram", "1.0.0", 128, std::nullopt, "mean", 3}),
              "strength of the period-3 signal, ft_spectrogram 1.0.0, window 128, summary mean");
    EXPECT_EQ(track_description({"ar_spectrogram", "1.0.0", 200, 10, "sample", 10.5}),
              "strength of the period-10.5 signal, ar_spectrogram 1.0.0, window 200, order 10, summary sample");
}

}  // namespace
}  // namespace dnaspec
