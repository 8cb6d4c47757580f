/*
 * Checks tracks written as bigWig against the bedGraph of a second run with the same options. The
 * bedGraph is parsed as text into points per record, the bigWig is read back by a test helper, and
 * the two must agree in records, intervals and, within rounding, strengths. The chromosome list is
 * checked against each case's own table. The remaining tests cover runs that must leave no track:
 * one stopped by a file size limit, one refused because it reads standard input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bigwig_file.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
using testing::ScratchDir;

// A bedGraph's lines by record, in the order they come.
std::map<std::string, std::vector<TrackPoint>> read_bedgraph(const std::filesystem::path& path) {
    // Fields are split at white space, so record names must hold none. The map sorts records by
    // name and loses the file's record order, so order can only be checked on the chromosome list.
    const std::vector<unsigned char> bytes = testing::read_file(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::map<std::string, std::vector<TrackPoint>> lines;
    std::string line;
    std::getline(in, line);  // the track line
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string record;
        TrackPoint p;
        fields >> record >> p.start >> p.end >> p.strength;
        lines[record].push_back(p);
    }
    return lines;
}

// Three records, not in name order; seq.fa holds the first alone, with its index.
void write_sequences(const std::filesystem::path& dir) {
    // seq.fa and indexed.fa hold the same bytes and only the second has an index beside it, so the
    // same region can be asked for with and without one and held to the same expectations.
    const std::string striped = testing::striped_fasta("zeta", 9000, 3);
    testing::write_file(dir / "seq.fa", striped);
    const std::size_t header = striped.find('\n') + 1;
    testing::write_file(dir / "indexed.fa", striped);
    // The index fields are name, length, offset of the first base, bases per line and bytes per
    // line with the newline. The offset is the header line's length; 60 and 61 hold only while the
    // striped text is wrapped at 60 bases.
    testing::write_file(dir / "indexed.fa.fai", "zeta\t9000\t" + std::to_string(header) + "\t60\t61\n");
    testing::write_file(dir / "multi.fa", striped + testing::striped_fasta("alpha", 5000, 4) +
                                              testing::striped_fasta("mid", 4000, 5));
}

struct RunCase {
    const char* name;
    const char* input;
    std::vector<std::string> options;
    std::vector<TrackRecord> listed;  // the chromosome list, in order
};

struct ProgramRun {
    ProgramUnderTest program;
    RunCase run;
};

// gtest finds this by argument-dependent lookup and prints the names in a failure instead of the
// struct's raw bytes.
void PrintTo(const ProgramRun& r, std::ostream* os) { *os << r.program.name << " " << r.run.name; }

class BigWigTrack : public ::testing::TestWithParam<ProgramRun> {};

// The same run writes a bigWig with the bedGraph's intervals and values,
// listing every record drawn, whole, in the file's order.
TEST_P(BigWigTrack, HoldsTheBedGraphsIntervalsAndListsTheRecordsWhole) {
    const auto& [program, run] = GetParam();
    ScratchDir dir;
    write_sequences(dir.path());
    // Two runs that differ only in the track's name: the extension picks the format, and the
    // upper-case T.BW shows that its case does not matter.
    for (const char* track : {"t.bedgraph", "T.BW"}) {
        std::vector<std::string> options = run.options;
        options.insert(options.end(), {"--track", track});
        const ProcessResult result = testing::run_on(program, run.input, options, dir.path());
        ASSERT_EQ(result.exit_status, 0) << result.err;
    }
    const std::map<std::string, std::vector<TrackPoint>> bedgraph = read_bedgraph(dir / "t.bedgraph");
    const testing::ReadBack back = testing::read_back_file(dir / "T.BW");
    // This must stop the test on a mismatch, since the loop below indexes back.chroms by positions
    // of the expected list.
    ASSERT_EQ(back.chroms.size(), run.listed.size());
    for (std::size_t i = 0; i < run.listed.size(); ++i) {
        EXPECT_EQ(back.chroms[i].name, run.listed[i].name);
        EXPECT_EQ(back.chroms[i].length, run.listed[i].length);
    }
    // Equal counts, with each bedGraph record found in the bigWig, mean that neither holds a
    // record the other lacks.
    EXPECT_EQ(back.intervals.size(), bedgraph.size());
    for (const auto& [record, lines] : bedgraph) {
        const auto found = back.intervals.find(record);
        ASSERT_NE(found, back.intervals.end()) << record;
        const std::vector<TrackPoint>& got = found->second;
        ASSERT_EQ(got.size(), lines.size()) << record;
        // Interval ends must match exactly. Strengths may differ by a relative 1e-5, because
        // rounding to six significant digits moves a value by up to 5e-6 of itself; the added 1e-9
        // leaves room near zero.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(got[i].start, lines[i].start);
            EXPECT_EQ(got[i].end, lines[i].end);
            // The bedGraph prints six digits; the bigWig holds a float32.
            EXPECT_NEAR(got[i].strength, lines[i].strength, 1e-5 * std::fabs(lines[i].strength) + 1e-9)
                << record << " " << lines[i].start;
        }
    }
    EXPECT_FALSE(back.levels.empty());
}

std::vector<ProgramRun> runs() {
    const std::vector<RunCase> cases = {
        {"OneRecord", "seq.fa", {"--no-image", "--columns", "700"}, {{"zeta", 9000}}},
        {"WithAPicture", "seq.fa", {"-o", "x.png", "--columns", "500"}, {{"zeta", 9000}}},
        {"PerBase", "seq.fa", {"--no-image", "--columns", "0", "--summary", "sample"}, {{"zeta", 9000}}},
        {"ARegionListsTheWholeRecord", "seq.fa", {"--no-image", "--region", "zeta:2001-4000", "--columns", "0"},
         {{"zeta", 9000}}},
        {"ARegionThroughTheIndex", "indexed.fa", {"--no-image", "--region", "zeta:2001-4000", "--columns", "0"},
         {{"zeta", 9000}}},
        {"EveryRecordInTheFilesOrder", "multi.fa", {"--all-records", "--no-image", "--columns", "300"},
         {{"zeta", 9000}, {"alpha", 5000}, {"mid", 4000}}},
        {"TheRecordsWithinTheLengthsAskedFor", "multi.fa",
         {"--all-records", "--no-image", "--columns", "300", "--min-length", "4500"},
         {{"zeta", 9000}, {"alpha", 5000}}},
        {"EveryRecordOnSharedLimits", "multi.fa",
         {"--all-records", "-o", "pictures/", "--limits", "shared", "--columns", "200"},
         {{"zeta", 9000}, {"alpha", 5000}, {"mid", 4000}}},
    };
    // Each program is paired with each case by copy, so nothing returned refers to the local
    // table.
    std::vector<ProgramRun> all;
    for (const ProgramUnderTest& program : testing::both_programs)
        for (const RunCase& c : cases) all.push_back({program, c});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, BigWigTrack, ::testing::ValuesIn(runs()), [](const auto& test_info) {
    return test_info.param.program.name + "_" + test_info.param.run.name;
});

// The bigWig is one of the run's files, put in place with the others or not
// at all: a matrix that cannot be written leaves no track either.
TEST(BigWigTrackFiles, AFailedRunLeavesNoBigWig) {
    ScratchDir dir;
    write_sequences(dir.path());
    // The limit is 1048576 bytes. With --columns 0 the matrix has 9000 columns, and at the default
    // 256 rows of 4-byte values it needs about 9.2 million bytes, so writing it must fail.
    const ProcessResult result =
        testing::run_on(testing::ft(), "seq.fa", {"--no-image", "--columns", "0", "--matrix", "m.npy", "--track", "t.bw"},
                        dir.path(), {.file_size_bytes = 1 << 20});
    EXPECT_EQ(result.exit_status, 1);
    // Just the four inputs from write_sequences: no matrix, track or temporary file may remain.
    EXPECT_EQ(testing::directory_listing(dir.path()),
              (std::vector<std::string>{"indexed.fa", "indexed.fa.fai", "multi.fa", "seq.fa"}));
}

// Every record is listed before the first is drawn: standard input, which
// cannot be read twice, is refused with one line and nothing written.
TEST(BigWigTrackFiles, EveryRecordFromStandardInputIsRefused) {
    ScratchDir dir;
    const ProcessResult result =
        testing::run_on(testing::ft(), "-", {"--all-records", "--no-image", "--track", "t.bw"}, dir.path());
    testing::expect_option_error(result, "ft_spectrogram",
                                 "--track t.bw with --all-records lists every record before the first is drawn: give "
                                 "a sequence file, not standard input");
    EXPECT_TRUE(testing::directory_listing(dir.path()).empty());
}

}  // namespace
}  // namespace dnaspec
