#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
using testing::ScratchDir;

// One record, and two, in a fresh directory.
void write_sequences(const std::filesystem::path& dir) {
    const std::string first = testing::striped_fasta("zeta", 7000, 11);
    testing::write_file(dir / "seq.fa", first);
    testing::write_file(dir / "two.fa", first + testing::striped_fasta("alpha", 4000, 12));
}

// Every file under dir (a bedGraph directory's too), by its path within dir,
// with its bytes; the sequence files left out.
std::vector<std::pair<std::string, std::vector<unsigned char>>> written_files(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        if (entry.is_regular_file() && !name.ends_with(".fa")) files.emplace_back(name, testing::read_file(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct TwoTrackCase {
    const char* name;
    const char* input;
    std::vector<std::string> options;
    std::string first;   // the --track given first
    std::string second;  // and second
};

struct ProgramCase {
    ProgramUnderTest program;
    TwoTrackCase run;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.program.name << " " << c.run.name; }

class TrackInTwoFormats : public ::testing::TestWithParam<ProgramCase> {};

// --track given twice writes the files, bedGraph and bigWig, that two runs
// each given one of them write, byte for byte; the other outputs (of
// formats that do not hold the command) are those of either run.
TEST_P(TrackInTwoFormats, EqualsTheTwoRunsOfOneFormatEach) {
    // Named, not bound: a lambda may not capture a structured binding under clang.
    const ProgramUnderTest& program = GetParam().program;
    const TwoTrackCase& run = GetParam().run;
    const auto in_dir = [&](const ScratchDir& dir, const std::vector<std::string>& tracks) {
        write_sequences(dir.path());
        std::vector<std::string> options = run.options;
        for (const std::string& track : tracks) options.insert(options.end(), {"--track", track});
        const ProcessResult result = testing::run_on(program, run.input, options, dir.path());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result;
    };
    ScratchDir both, first, second;
    const ProcessResult both_run = in_dir(both, {run.first, run.second});
    const ProcessResult first_run = in_dir(first, {run.first});
    in_dir(second, {run.second});
    EXPECT_EQ(both_run.out, first_run.out);
    EXPECT_EQ(both_run.err, "");

    auto expected = written_files(first.path());
    for (auto& file : written_files(second.path()))
        if (std::find(expected.begin(), expected.end(), file) == expected.end()) expected.push_back(file);
    std::sort(expected.begin(), expected.end());
    const auto got = written_files(both.path());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first);
        EXPECT_TRUE(got[i].second == expected[i].second) << got[i].first << " differs";
    }
    // Both tracks are there, and hold intervals.
    for (const std::string& track : {run.first, run.second}) {
        if (track.ends_with('/')) {
            EXPECT_FALSE(testing::directory_listing(both / track).empty()) << track;
        } else {
            ASSERT_TRUE(std::filesystem::exists(both / track)) << track;
            EXPECT_GT(std::filesystem::file_size(both / track), 1000U) << track;
        }
    }
}

std::vector<ProgramCase> two_track_cases() {
    const std::vector<TwoTrackCase> cases = {
        {"TrackAlone", "seq.fa", {"--no-image"}, "t.bedgraph", "t.bw"},
        {"BigWigFirst", "seq.fa", {"--no-image", "--track-bin", "1"}, "t.bw", "t.bedgraph"},
        {"BesideAPictureAndMatrix", "seq.fa", {"-o", "x.bmp", "--matrix", "m.npy", "--columns", "300"}, "t.bedgraph",
         "t.bw"},
        {"ARegion", "seq.fa", {"--no-image", "--region", "zeta:1001-5000", "--track-bin", "50"}, "t.bedgraph", "t.bw"},
        {"EveryRecordABedGraphDirectoryAndASharedBigWig", "two.fa", {"--all-records", "--no-image"}, "tracks/",
         "all.bw"},
        {"EveryRecordBothShared", "two.fa", {"--all-records", "--no-image", "--track-bin", "25"}, "all.bedgraph",
         "all.bw"},
        {"EveryRecordOnSharedLimits", "two.fa", {"--all-records", "-o", "pictures/", "--limits", "shared"}, "tracks/",
         "all.bw"},
    };
    std::vector<ProgramCase> all;
    for (const ProgramUnderTest& program : testing::both_programs)
        for (const TwoTrackCase& c : cases) all.push_back({program, c});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackInTwoFormats, ::testing::ValuesIn(two_track_cases()),
                         [](const auto& test_info) {
                             return test_info.param.program.name + "_" + test_info.param.run.name;
                         });

using Refusal = testing::OptionErrorCase;

class TracksOfOneFormat : public ::testing::TestWithParam<Refusal> {};

// Twice is one track in two formats: two of one format, or three, are
// refused with one line, nothing written.
TEST_P(TracksOfOneFormat, AreRefused) {
    ScratchDir dir;
    write_sequences(dir.path());
    testing::expect_option_error(testing::run_on(testing::ft(), "two.fa", GetParam().options, dir.path()),
                                 "ft_spectrogram", GetParam().message);
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"seq.fa", "two.fa"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TracksOfOneFormat,
    ::testing::Values(
        Refusal{"TwoBigWigs",
                {"--no-image", "--track", "a.bw", "--track", "b.BIGWIG"},
                "--track 'a.bw' and --track 'b.BIGWIG' are both bigWigs: --track twice takes one bedGraph and one bigWig"},
        Refusal{"TwoBedGraphs",
                {"--no-image", "--track", "a.bedgraph", "--track", "b.bg"},
                "--track 'a.bedgraph' and --track 'b.bg' are both bedGraphs: --track twice takes one bedGraph and one "
                "bigWig"},
        Refusal{"ABedGraphDirectoryAndABedGraph",
                {"--all-records", "--no-image", "--track", "tracks/", "--track", "all.bedgraph"},
                "--track 'tracks/' and --track 'all.bedgraph' are both bedGraphs: --track twice takes one bedGraph and "
                "one bigWig"},
        Refusal{"ThreeTimes",
                {"--no-image", "--track", "a.bedgraph", "--track", "a.bw", "--track", "b.bw"},
                "--track is given 3 times: it takes one bedGraph and one bigWig"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The two files are put in place together or not at all: a bedGraph that
// cannot be opened leaves no bigWig, whichever comes first.
TEST(TrackInTwoFormatsFiles, OneThatCannotBeWrittenLeavesNeither) {
    for (const std::vector<std::string>& tracks :
         {std::vector<std::string>{"missing/deeper/t.bedgraph", "t.bw"}, std::vector<std::string>{"t.bw", "missing/deeper/t.bedgraph"}}) {
        ScratchDir dir;
        write_sequences(dir.path());
        const ProcessResult result = testing::run_on(
            testing::ft(), "seq.fa", {"--no-image", "--track", tracks[0], "--track", tracks[1]}, dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"seq.fa", "two.fa"}));
    }
}

}  // namespace
}  // namespace dnaspec
