// What an option run gives without being asked: its scale and taper, as
// many columns as asked, a figure from --all-records, the directories its
// files go into, and a line for a record it cannot draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "outputs/provenance.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ScratchDir;
using Program = testing::ProgramUnderTest;

std::string text_of(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

Provenance meta_of(const fs::path& npz) {
    std::map<std::string, testing::NpyArray> archive = testing::load_npz(npz);
    const std::optional<Provenance> meta = read_meta_json(archive["meta"].data);
    EXPECT_TRUE(meta.has_value());
    return meta.value_or(Provenance{});
}

struct DefaultCase {
    const char* name;
    Program program;
    std::vector<std::string> options;
    const char* scale;                 // as the .npz meta names it
    std::optional<std::string> taper;  // the Fourier program's
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class Defaults : public ::testing::TestWithParam<DefaultCase> {};

// Summarised columns are painted in dB from Hann-tapered windows;
// --summary sample keeps the positional picture's scale and taper; what is
// given is kept.
TEST_P(Defaults, FollowTheSummaryUnlessGiven) {
    const DefaultCase& c = GetParam();
    const ScratchDir dir;
    testing::write_file(dir / "seq.fa", testing::striped_fasta("chrD", 3000, 5));
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--no-image", "--matrix", "m.npz"});
    const ProcessResult result = testing::run_on(c.program, "seq.fa", options, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Provenance meta = meta_of(dir / "m.npz");
    EXPECT_EQ(meta.scale, c.scale);
    EXPECT_EQ(meta.taper, c.taper);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Defaults,
    ::testing::Values(DefaultCase{"FtMean", testing::ft(), {}, "log", "hann"},
                      DefaultCase{"FtMax", testing::ft(), {"--summary", "max"}, "log", "hann"},
                      DefaultCase{"FtSample", testing::ft(), {"--summary", "sample"}, "linear", "raised-cosine"},
                      DefaultCase{"FtGiven", testing::ft(), {"--scale", "linear", "--taper", "raised-cosine"}, "linear",
                                  "raised-cosine"},
                      DefaultCase{"FtSampleGiven", testing::ft(), {"--summary", "sample", "--scale", "log", "--taper", "none"},
                                  "log", "none"},
                      DefaultCase{"ArMean", testing::ar(), {}, "log", std::nullopt},
                      DefaultCase{"ArSample", testing::ar(), {"--summary", "sample"}, "linear", std::nullopt}),
    [](const ::testing::TestParamInfo<DefaultCase>& test_info) { return std::string(test_info.param.name); });

// A short contig gets the few columns asked for, each a stretch of the
// record; under sample the positional form's least plot width stays.
TEST(Columns, BelowTheLeastPlotWidthAreTakenAsAskedUnderASummary) {
    const ScratchDir dir;
    testing::write_file(dir / "seq.fa", testing::striped_fasta("contig", 643, 3));
    for (const auto& [summary, columns] : std::vector<std::pair<std::string, std::size_t>>{{"mean", 7}, {"sample", 256}}) {
        SCOPED_TRACE(summary);
        const ProcessResult result = testing::run_on(
            testing::ft({"32"}), "seq.fa", {"--summary", summary, "--columns", "7", "-o", "p.png", "--matrix", "m.npz"},
            dir.path());
        ASSERT_EQ(result.exit_status, 0) << result.err;
        std::map<std::string, testing::NpyArray> archive = testing::load_npz(dir / "m.npz");
        EXPECT_EQ(archive["values"].shape, (std::vector<std::size_t>{256, columns}));
        if (summary == "mean") {
            EXPECT_EQ(archive["start"].int64s(), (std::vector<long long>{0, 54, 161, 268, 375, 482, 589}));
            EXPECT_EQ(archive["end"].int64s(), (std::vector<long long>{54, 161, 268, 375, 482, 589, 643}));
        }
    }
}

// --all-records writes a figure a record with --format svg.
TEST(AllRecords, WriteSvgFigures) {
    const ScratchDir dir;
    testing::write_file(dir / "two.fa", testing::striped_fasta("one", 1500, 3) + testing::striped_fasta("two", 900, 4));
    const ProcessResult result =
        testing::run_on(testing::ft({"64"}), "two.fa", {"--all-records", "--format", "svg", "-o", "figures/"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(testing::directory_listing(dir / "figures"),
              (std::vector<std::string>{"one_ft_64.svg", "two_ft_64.svg"}));
    for (const char* figure : {"one_ft_64.svg", "two_ft_64.svg"}) {
        const std::string svg = text_of(dir / "figures" / figure);
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << figure;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << figure;
    }
}

// --matrix and --track into a directory that is missing make it, one
// level, in a run of one record and of every record.
TEST(OutputDirectories, AreMadeForTheMatrixAndTheTrack) {
    const ScratchDir dir;
    testing::write_file(dir / "two.fa", testing::striped_fasta("one", 1500, 3) + testing::striped_fasta("two", 900, 4));
    const ProcessResult single = testing::run_on(
        testing::ft({"64"}), "two.fa", {"-o", "p.png", "--matrix", "numbers/m.npz", "--track", "tracks/t.bg"}, dir.path());
    ASSERT_EQ(single.exit_status, 0) << single.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "numbers/m.npz"));
    EXPECT_TRUE(fs::is_regular_file(dir / "tracks/t.bg"));
    const ProcessResult all = testing::run_on(
        testing::ft({"64"}), "two.fa", {"--all-records", "-o", "pictures/", "--matrix", "all/m.npz", "--track", "each/"},
        dir.path());
    ASSERT_EQ(all.exit_status, 0) << all.err;
    EXPECT_EQ(testing::directory_listing(dir / "all"), (std::vector<std::string>{"m_one.npz", "m_two.npz"}));
    EXPECT_EQ(testing::directory_listing(dir / "each"), (std::vector<std::string>{"one.bedgraph", "two.bedgraph"}));
    // A directory two levels down is not made: the run fails, naming it.
    const ProcessResult deeper = testing::run_on(testing::ft({"64"}), "two.fa",
                                                 {"-o", "q.png", "--matrix", "no/such/m.npz"}, dir.path());
    EXPECT_EQ(deeper.exit_status, 1);
    EXPECT_NE(deeper.out.find("no/such/m.npz"), std::string::npos) << deeper.out;
    EXPECT_FALSE(fs::exists(dir / "q.png"));
}

// A record without bases is reported in one line and skipped, the others
// drawn, the exit status 1; a record shorter than the window is drawn as no
// data and says so in one line, exit status 0. The positional form draws both
// as it always has.
TEST(ShortRecords, AreReportedInOneLine) {
    const ScratchDir dir;
    testing::write_file(dir / "genome.fa", ">empty\n>tiny\nACGTACGTAC\n" + testing::striped_fasta("long", 900, 4));
    const ProcessResult all = testing::run_on(testing::ft({"64"}), "genome.fa", {"--all-records", "-o", "out/"}, dir.path());
    EXPECT_EQ(all.exit_status, 1);
    EXPECT_EQ(all.out, "Sequence length = 10 bp\nSequence length = 900 bp\n");
    EXPECT_EQ(all.err,
              "ft_spectrogram: record 'empty' skipped: it holds no bases\n"
              "ft_spectrogram: record 'tiny' of 10 bases holds no whole 64-base window: its columns are no data\n");
    EXPECT_EQ(testing::directory_listing(dir / "out"), (std::vector<std::string>{"long_ft_64.bmp", "tiny_ft_64.bmp"}));

    const ProcessResult empty = testing::run_on(testing::ft({"64"}), "genome.fa", {"--record", "empty", "-o", "e.png"}, dir.path());
    EXPECT_EQ(empty.exit_status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "ft_spectrogram: record 'empty' holds no bases: nothing is drawn\n");
    EXPECT_FALSE(fs::exists(dir / "e.png"));

    const ProcessResult tiny =
        testing::run_on(testing::ar({"64", "4"}), "genome.fa", {"--record", "tiny", "--no-image", "--matrix", "t.npz"}, dir.path());
    EXPECT_EQ(tiny.exit_status, 0);
    EXPECT_EQ(tiny.err, "ar_spectrogram: record 'tiny' of 10 bases holds no whole 64-base window: its columns are no data\n");
    const std::vector<float> values = testing::load_npz(dir / "t.npz")["values"].floats();
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return std::isnan(v); }));
    // Sampled columns draw the short record's windows as the positional form does, without a word.
    const ProcessResult sampled = testing::run_on(testing::ft({"64"}), "genome.fa",
                                                  {"--record", "tiny", "--summary", "sample", "-o", "s.png"}, dir.path());
    EXPECT_EQ(sampled.exit_status, 0);
    EXPECT_EQ(sampled.err, "");
}

}  // namespace
}  // namespace dnaspec
