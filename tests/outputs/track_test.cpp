#include <gtest/gtest.h>

#include <algorithm>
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
    // A fixed seed with plain modulo gives the same bases with any standard library: the standard
    // fixes the output of mt19937, but not that of its distributions.
    std::mt19937 random(17);
    const std::vector<std::string> codons = {"ATG", "GCC", "GAA", "CTG", "AAG", "GGC"};
    std::string bases;
    for (int i = 0; i < 3000; ++i) bases += "ACGT"[random() % 4];
    while (bases.size() < 6000) bases += codons[random() % codons.size()];
    // Codons add three bases at a time, so the loop above stops at exactly 6000 and this stretch
    // fills 6000 to 8999.
    for (int i = 0; i < 3000; ++i) bases += "ACGT"[random() % 4];
    // Only the first word, "striped", comes back as the record name in the track.
    std::string text = ">striped test record\n";
    for (std::size_t i = 0; i < bases.size(); i += 60) text += bases.substr(i, 60) + "\n";
    return text;
}

// One data line of the track. Positions count from 0 and end is exclusive, so neighbouring lines
// share a boundary.
struct TrackLine {
    std::string record;
    long long start = 0, end = 0;
    double strength = 0.0;
};

// Hands the first line back through header and turns each later line into a TrackLine. An empty
// number field makes std::stoll or std::stod throw, which also fails the test.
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
        // The fourth field must run to the end of the line; a further tab would stop getline early
        // and leave eof unset.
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
// random ones; its bins tile the record, in the record's coordinates, and do
// not depend on the picture's rows or columns.
TEST_P(PeriodTrack, StandsAboveOneWhereTheSequenceRepeatsEveryThreeBases) {
    const Program& p = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", striped_record());
    const ProcessResult result = testing::run_on(
        p, "seq.fa", {"-o", "x.png", "--track", "x.bedgraph", "--columns", "900", "--track-bin", "100"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::string header;
    const std::vector<TrackLine> track = read_track(dir / "x.bedgraph", header);
    EXPECT_EQ(header.rfind("track type=bedGraph name=\"striped period 3\" description=\"", 0), 0u) << header;
    // Bins of 100 from 0: the first holds the first whole window (at 60), the last the last one (at 8940).
    ASSERT_EQ(track.size(), 90u);
    EXPECT_EQ(track.front().start, 0);
    EXPECT_EQ(track.back().end, 9000);
    ASSERT_EQ(testing::run_on(p, "seq.fa",
                              {"--no-image", "--track", "y.bedgraph", "--rows", "1024", "--columns", "300",
                               "--track-bin", "100"},
                              dir.path())
                  .exit_status,
              0);
    std::string other_header;
    const std::vector<TrackLine> other = read_track(dir / "y.bedgraph", other_header);
    ASSERT_EQ(other.size(), track.size());
    for (std::size_t i = 0; i < track.size(); ++i) EXPECT_EQ(other[i].strength, track[i].strength) << i;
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

// A region's track counts the record's positions, so it lines up with the
// genome: its windows see the bases around the region, so its values are
// those of the whole record's track there.
TEST_P(PeriodTrack, RegionTrackUsesTheRecordsCoordinates) {
    const Program& p = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", striped_record());
    ASSERT_EQ(testing::run_on(p, "seq.fa",
                              {"-o", "x.bmp", "--track", "x.bedgraph", "--region", "striped:2001-4000", "--track-bin",
                               "1", "--period", "10.4"},
                              dir.path())
                  .exit_status,
              0);
    ASSERT_EQ(testing::run_on(p, "seq.fa", {"--no-image", "--track", "whole.bedgraph", "--track-bin", "1", "--period", "10.4"},
                              dir.path())
                  .exit_status,
              0);
    std::string header, whole_header;
    const std::vector<TrackLine> track = read_track(dir / "x.bedgraph", header);
    const std::vector<TrackLine> whole = read_track(dir / "whole.bedgraph", whole_header);
    EXPECT_NE(header.find("name=\"striped period 10.4\""), std::string::npos) << header;
    ASSERT_EQ(track.size(), 2000u);
    EXPECT_EQ(track.front().start, 2000);
    EXPECT_EQ(track.front().end, 2001);
    EXPECT_EQ(track.back().start, 3999);
    EXPECT_EQ(track.back().end, 4000);
    ASSERT_EQ(whole.size(), 9000u - 2 * 60 + 1);
    for (std::size_t i = 0; i < track.size(); ++i) {
        const TrackLine& same = whole[static_cast<std::size_t>(track[i].start - 60)];
        ASSERT_EQ(same.start, track[i].start);
        EXPECT_EQ(same.strength, track[i].strength) << same.start;
    }
}

// Threads share out the windows but change no value: the whole file is the
// same on 1 and on 7 threads, binned and a value per base.
TEST_P(PeriodTrack, ThreadsChangeNothing) {
    const Program& p = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", testing::striped_fasta("chrT", 150000, 3));
    for (const std::string bin : {"1", "333"}) {
        for (const std::string threads : {"1", "7"})
            ASSERT_EQ(testing::run_on(p, "seq.fa",
                                      {"--no-image", "--track", "t" + threads + ".bg", "--track-bin", bin, "-t", threads},
                                      dir.path())
                          .exit_status,
                      0);
        EXPECT_EQ(testing::read_file(dir / "t1.bg"), testing::read_file(dir / "t7.bg")) << bin;
        EXPECT_GT(testing::read_file(dir / "t1.bg").size(), 10000u);
    }
}

// A track-only run computes no spectrum rows and no matrix, and holds the
// window, a block of windows and a batch of intervals: rows and columns that
// would ask for a matrix of terabytes cost nothing, and a value a base of a
// 4 Mbp record runs within an address space of the bases and 160 MiB.
TEST(TrackOnly, ComputesNoMatrixAndRunsInBoundedMemory) {
    if (testing::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    const int length = 4'000'000;
    testing::Workspace w("long.fa", testing::striped_fasta("chrL", length, 5));
    testing::ChildLimits limits;
    limits.address_space_bytes = (160ull << 20) + length;
    for (const auto& program : {testing::ft({"240"}), testing::ar({"128", "10"})}) {
        for (const std::string bin : {"1", "120"}) {
            const ProcessResult run = w.run(program, {"--no-image", "--rows", "100000", "--columns", "0", "--track",
                                                      "t.bg", "--track-bin", bin, "-t", "2"},
                                            limits);
            ASSERT_EQ(run.exit_status, 0) << program.name << " " << bin << ": " << run.out << run.err;
            const std::vector<unsigned char> track = testing::read_file(w.dir / "t.bg");
            const long long half = std::stoll(program.arguments[0]) / 2;
            const long long windows = length - 2 * half + 1;
            // Every bin that holds a whole window, from the first's (at half) to the last's (at length - half).
            const long long lines = bin == "1" ? windows : (length - half) / 120 - half / 120 + 1;
            EXPECT_EQ(std::count(track.begin(), track.end(), '\n'), lines + 1) << program.name << " " << bin;
        }
    }
}

// A record's name goes into every line's first field: a control character
// in it is written as the messages write it, so every line stays one line
// of four fields, and the track line stays one line too.
TEST(PeriodTrackNames, ControlCharactersAreEscaped) {
    ScratchDir dir;
    std::string bases;
    for (int i = 0; i < 400; ++i) bases += "ACGTTGCA"[(i * 7 + i / 5) % 8];
    testing::write_file(dir / "seq.fa", std::string(">chr\x01" "A\x1b[2J\x7f more\n") + bases + "\n");
    const ProcessResult result = testing::run_program(
        testing::ft_program, {"seq.fa", "64", "--no-image", "--track", "t.bg", "--track-bin", "100"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<unsigned char> bytes = testing::read_file(dir / "t.bg");
    const std::string text(bytes.begin(), bytes.end());
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("track type=bedGraph name=\"chr\\x01A\\x1b[2J\\x7f period 3\"", 0), 0u) << line;
    int count = 0;
    for (; std::getline(lines, line); ++count) {
        EXPECT_EQ(line.rfind("chr\\x01A\\x1b[2J\\x7f\t", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
        for (const char c : line) EXPECT_TRUE(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << line;
    }
    EXPECT_EQ(count, 4);
}

// Lines go out a block at a time as they are made, the record's name held
// once: 4,000 lines naming a 32 KiB name make a 128 MiB file in an address
// space far smaller than it.
TEST(PeriodTrackNames, ALongNameOnEveryLineIsStreamed) {
    if (testing::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    const std::string name(32 << 10, 'n');
    std::string bases;
    for (int i = 0; i < 4063; ++i) bases += "ACGTTGCA"[(i * 7 + i / 5) % 8];
    testing::Workspace w("long_name.fa", ">" + name + "\n" + bases + "\n");
    testing::ChildLimits limits;
    limits.address_space_bytes = 96ull << 20;
    const ProcessResult run =
        w.run(testing::ft({"64"}), {"--no-image", "--track", "t.bg", "--track-bin", "1", "-t", "1"}, limits);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::vector<unsigned char> bytes = testing::read_file(w.dir / "t.bg");
    EXPECT_GT(bytes.size(), 4000u * name.size());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4000 + 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, PeriodTrack, ::testing::Values(testing::ft({"120"}), testing::ar({"120", "12"})),
                         testing::ProgramTestName());

// A value for --period that must be refused, with the end of the message it causes.
struct BadPeriod {
    std::string period;
    std::string reason;  // after "for --period: "
};

// GoogleTest finds this by argument-dependent lookup and prints the period when a case fails.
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
    // The input alone remains, so the period was refused before a track or picture was created.
    EXPECT_EQ(testing::directory_listing(w.dir.path()), std::vector<std::string>{"seq.fa"});
}

// 1.9 lies just under the bound, -3 has to be read as a value although it starts with a dash, and
// 3x shows that a leading number is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, PeriodTrackErrors,
                         ::testing::Values(BadPeriod{"1.9", "at least 2"}, BadPeriod{"0", "at least 2"},
                                           BadPeriod{"-3", "at least 2"}, BadPeriod{"three", "expected a number"},
                                           BadPeriod{"3x", "expected a number"}),
                         [](const ::testing::TestParamInfo<BadPeriod>& test_info) {
                             // Test names may hold only letters, digits and underscores, so
                             // periods such as "1.9" and "-3" have to be rewritten.
                             return testing::text_name(test_info.param.period);
                         });

TEST(TrackDescription, NamesProgramVersionWindowOrderSummaryAndPeriod) {
    EXPECT_EQ(track_description({"ft_spectrogram", "1.0.0", 128, std::nullopt, "mean", 3, std::nullopt}),
              "strength of the period-3 signal, ft_spectrogram 1.0.0, window 128, summary mean");
    EXPECT_EQ(track_description({"ar_spectrogram", "1.0.0", 200, 10, "sample", 10.5, std::nullopt}),
              "strength of the period-10.5 signal, ar_spectrogram 1.0.0, window 200, order 10, summary sample");
    EXPECT_EQ(track_description({"ft_spectrogram", "1.0.0", 240, std::nullopt, "max", 3, 1}),
              "strength of the period-3 signal, ft_spectrogram 1.0.0, window 240, summary max, bin 1");
}

}  // namespace
}  // namespace dnaspec
