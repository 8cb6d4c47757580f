#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
using testing::ScratchDir;

// Two short records around a long one, and a record too short for any
// window (listed, with no interval), in a fresh directory, with the file's
// chrom.sizes, the same listing one more record, and a .fai index of it.
void write_genome(const std::filesystem::path& dir) {
    const std::vector<std::pair<std::string, int>> records = {
        {"small1", 5000}, {"big", 30000}, {"small2", 8000}, {"tiny", 70}};
    std::string fasta, sizes, index;
    unsigned seed = 21;
    for (const auto& [name, length] : records) {
        const std::size_t offset = fasta.size() + name.size() + std::string(" a test record\n").size() + 1;
        fasta += testing::striped_fasta(name, length, seed++);
        sizes += name + "\t" + std::to_string(length) + "\n";
        index += name + "\t" + std::to_string(length) + "\t" + std::to_string(offset) + "\t60\t61\n";
    }
    testing::write_file(dir / "genome.fa", fasta);
    testing::write_file(dir / "genome.sizes", sizes);
    // A record no piece lists (another sample's, say) is left out of the gather.
    testing::write_file(dir / "more.sizes", "elsewhere\t4000\n" + sizes);
    testing::write_file(dir / "genome.fa.fai", index);
}

ProcessResult run(const ProgramUnderTest& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& dir) {
    return testing::run_program(program.path, arguments, dir);
}

struct GatherCase {
    const char* name;
    std::vector<std::string> options;  // of every run drawing a track
    const char* sizes;                 // the records' order and lengths
    // The long record's pieces after the first begin at these positions
    // (0-based), each drawn with region_options.
    std::vector<long long> cuts = {12800, 25600};
    std::vector<std::string> region_options = {};
};

struct ProgramGather {
    ProgramUnderTest program;
    GatherCase gather;
};

void PrintTo(const ProgramGather& c, std::ostream* os) { *os << c.program.name << " " << c.gather.name; }

class GatheredTrack : public ::testing::TestWithParam<ProgramGather> {};

// The bigWig of a batch of the short records and regions of the long one
// (cut at multiples of the track's bin, or anywhere on the whole record's
// bins), gathered, is byte for byte the bigWig one run over every record
// writes.
TEST_P(GatheredTrack, EqualsTheWholeRunsBigWig) {
    // Named, not bound: a lambda may not capture a structured binding under clang.
    const ProgramUnderTest& program = GetParam().program;
    const GatherCase& gather = GetParam().gather;
    ScratchDir dir;
    write_genome(dir.path());
    const auto draw = [&](std::vector<std::string> options, const std::string& track) {
        std::vector<std::string> arguments = {"genome.fa"};
        arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
        arguments.insert(arguments.end(), gather.options.begin(), gather.options.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--no-image", "--track", track});
        const ProcessResult result = run(program, arguments, dir.path());
        ASSERT_EQ(result.exit_status, 0) << track << ": " << result.err;
    };
    draw({"--all-records"}, "whole.bw");
    draw({"--all-records", "--max-length", "10000"}, "batch.bw");
    std::vector<std::string> gather_arguments = {"--from-track", "batch.bw"};
    long long first = 0;
    for (std::size_t i = 0; i <= gather.cuts.size(); ++i) {
        const long long end = i < gather.cuts.size() ? gather.cuts[i] : 30000;
        std::vector<std::string> region = {"--region", "big:" + std::to_string(first + 1) + "-" + std::to_string(end)};
        region.insert(region.end(), gather.region_options.begin(), gather.region_options.end());
        gather_arguments.push_back("big" + std::to_string(i) + ".bw");
        draw(region, gather_arguments.back());
        first = end;
    }
    gather_arguments.insert(gather_arguments.end(), {"--chrom-sizes", gather.sizes, "--track", "gathered.bw"});
    const ProcessResult result = run(program, gather_arguments, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::vector<unsigned char> whole = testing::read_file(dir / "whole.bw");
    EXPECT_GT(whole.size(), 2000U);
    EXPECT_TRUE(testing::read_file(dir / "gathered.bw") == whole);
    // The pieces alone are not the whole: each lists only its own records.
    EXPECT_FALSE(testing::read_file(dir / "batch.bw") == whole);
}

std::vector<ProgramGather> gather_cases() {
    const std::vector<GatherCase> cases = {
        {"DefaultBin", {}, "genome.sizes"},
        {"PerBase", {"--track-bin", "1"}, "genome.sizes"},
        {"BinsOf50UnderMax", {"--track-bin", "50", "--summary", "max"}, "genome.sizes"},
        {"OrderFromTheIndex", {}, "genome.fa.fai"},
        {"SizesListingARecordNoPieceHas", {}, "more.sizes"},
        {"CutAnywhereOnTheWholeRecordsBins", {}, "genome.sizes", {1, 9999, 12345, 29950}, {"--record-columns"}},
        {"PerBaseCutAnywhere", {"--track-bin", "1"}, "genome.sizes", {777, 20001}, {"--record-columns"}},
    };
    std::vector<ProgramGather> all;
    for (const ProgramUnderTest& program : testing::both_programs)
        for (const GatherCase& c : cases) all.push_back({program, c});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, GatheredTrack, ::testing::ValuesIn(gather_cases()), [](const auto& test_info) {
    return test_info.param.program.name + "_" + test_info.param.gather.name;
});

// The batch and the long record's two halves, drawn once for every refusal.
class PiecesToGather : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        write_genome(dir_->path());
        for (const std::vector<std::string>& piece :
             {std::vector<std::string>{"--all-records", "--max-length", "10000", "--track", "batch.bw"},
              std::vector<std::string>{"--region", "big:1-15000", "--track", "big1.bw"},
              std::vector<std::string>{"--region", "big:15001-30000", "--track", "big2.bw"},
              std::vector<std::string>{"--region", "big:1-15000", "--track", "big1.bedgraph"}}) {
            std::vector<std::string> arguments = {"genome.fa", "128", "--no-image"};
            arguments.insert(arguments.end(), piece.begin(), piece.end());
            ASSERT_EQ(testing::run_program(testing::ft_program, arguments, dir_->path()).exit_status, 0);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static ScratchDir* dir_;
};

ScratchDir* PiecesToGather::dir_ = nullptr;

struct Refusal {
    const char* name;
    std::vector<std::string> pieces;
    std::string sizes;    // the sizes file's lines
    std::string message;  // after "ft_spectrogram: "
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusedGather : public PiecesToGather, public ::testing::WithParamInterface<Refusal> {};

// Each is one line on standard error, exit status 1, and no bigWig.
TEST_P(RefusedGather, SaysWhyInOneLineAndWritesNothing) {
    const Refusal& c = GetParam();
    testing::write_file(dir_->path() / "given.sizes", c.sizes);
    std::vector<std::string> arguments = {"--from-track"};
    arguments.insert(arguments.end(), c.pieces.begin(), c.pieces.end());
    arguments.insert(arguments.end(), {"--chrom-sizes", "given.sizes", "--track", "gathered.bw"});
    const ProcessResult result = testing::run_program(testing::ft_program, arguments, dir_->path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ft_spectrogram: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "gathered.bw"));
    for (const std::string& name : testing::directory_listing(dir_->path())) EXPECT_FALSE(name.starts_with(".")) << name;
}

const std::string sizes = "small1\t5000\nbig\t30000\nsmall2\t8000\ntiny\t70\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGather,
    ::testing::Values(
        Refusal{"PiecesOutOfOrder",
                {"batch.bw", "big2.bw", "big1.bw"},
                sizes,
                "--from-track 'big1.bw' holds record 'big' from 64, before 29952, where the pieces before it end: give "
                "the pieces in order, without overlap"},
        Refusal{"OverlappingPieces",
                {"batch.bw", "big1.bw", "big1.bw"},
                sizes,
                "--from-track 'big1.bw' holds record 'big' from 64, before 15000, where the pieces before it end: give "
                "the pieces in order, without overlap"},
        Refusal{"ABedGraphPiece", {"batch.bw", "big1.bedgraph"}, sizes, "--from-track 'big1.bedgraph' is not a bigWig track"},
        Refusal{"TheSequenceFile", {"genome.fa"}, sizes, "--from-track 'genome.fa' is not a bigWig track"},
        Refusal{"AMissingPiece", {"batch.bw", "big0.bw"}, sizes, "--from-track 'big0.bw' is not a bigWig track"},
        Refusal{"ARecordOfAnotherLength",
                {"batch.bw", "big1.bw"},
                "small1\t5000\nbig\t29999\nsmall2\t8000\ntiny\t70\n",
                "--from-track 'big1.bw' lists record 'big' of 30000 positions; --chrom-sizes 'given.sizes' gives 29999"},
        Refusal{"ARecordTheSizesDoNotList",
                {"batch.bw", "big1.bw"},
                "small1\t5000\nsmall2\t8000\ntiny\t70\n",
                "--from-track 'big1.bw' lists record 'big', which --chrom-sizes 'given.sizes' does not"},
        Refusal{"ASizesLineWithoutATab",
                {"batch.bw"},
                "small1\t5000\nbig 30000\n",
                "--chrom-sizes 'given.sizes' line 2: expected a record's name, a tab and its length"},
        Refusal{"ANegativeLength",
                {"batch.bw"},
                "small1\t-5000\n",
                "--chrom-sizes 'given.sizes' line 1: expected a record's name, a tab and its length"},
        Refusal{"ARecordListedTwice",
                {"batch.bw"},
                "small1\t5000\nsmall2\t8000\nsmall1\t5000\n",
                "--chrom-sizes 'given.sizes' line 3: lists record 'small1' a second time"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A piece whose intervals cover fewer bases than its header counts (a file
// cut short within its data) is refused, not gathered short.
TEST_F(PiecesToGather, APieceHoldingFewerBasesThanItCountsIsRefused) {
    std::vector<unsigned char> bytes = testing::read_file(dir_->path() / "big1.bw");
    const auto u64_at = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    // The header's offset of the whole track's summary, whose first field counts the bases.
    const std::size_t summary = u64_at(44);
    ASSERT_LT(summary + 8, bytes.size());
    const std::uint64_t counted = u64_at(summary) + 1;
    for (std::size_t i = 0; i < 8; ++i) bytes[summary + i] = static_cast<unsigned char>(counted >> (8 * i));
    testing::write_file(dir_->path() / "counted.bw", std::string(bytes.begin(), bytes.end()));
    // The bases the piece's intervals cover, as its bedGraph of the same intervals lists them.
    const std::vector<unsigned char> bedgraph = testing::read_file(dir_->path() / "big1.bedgraph");
    std::istringstream lines(std::string(bedgraph.begin(), bedgraph.end()));
    std::string line;
    std::getline(lines, line);
    long long covered = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string record;
        long long start = 0, end = 0;
        fields >> record >> start >> end;
        covered += end - start;
    }
    ASSERT_EQ(static_cast<std::uint64_t>(covered) + 1, counted);
    testing::write_file(dir_->path() / "given.sizes", sizes);
    const ProcessResult result = testing::run_program(
        testing::ft_program,
        {"--from-track", "batch.bw", "counted.bw", "--chrom-sizes", "given.sizes", "--track", "gathered.bw"},
        dir_->path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "ft_spectrogram: --from-track 'counted.bw' is cut short: its intervals cover " +
                              std::to_string(covered) + " bases, its header counts " + std::to_string(counted) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "gathered.bw"));
}

using OptionRefusal = testing::OptionErrorCase;

class GatherOptions : public ::testing::TestWithParam<OptionRefusal> {};

// A gather reads bigWigs alone and writes one.
TEST_P(GatherOptions, AreRefusedBeforeAnythingIsRead) {
    ScratchDir dir;
    write_genome(dir.path());
    testing::expect_option_error(testing::run_program(testing::ft_program, GetParam().options, dir.path()), "ft_spectrogram",
                                 GetParam().message);
    EXPECT_EQ(testing::directory_listing(dir.path()),
              (std::vector<std::string>{"genome.fa", "genome.fa.fai", "genome.sizes", "more.sizes"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GatherOptions,
    ::testing::Values(
        OptionRefusal{"NoSizes",
                      {"--from-track", "a.bw", "--track", "g.bw"},
                      "--from-track needs --chrom-sizes FILE (a chrom.sizes or .fai) to list the records in order"},
        OptionRefusal{"NoTrack",
                      {"--from-track", "a.bw", "--chrom-sizes", "genome.sizes"},
                      "--from-track gathers bigWig pieces into one bigWig: give one --track FILE.bw"},
        OptionRefusal{"ABedGraphTrack",
                      {"--from-track", "a.bw", "--chrom-sizes", "genome.sizes", "--track", "g.bedgraph"},
                      "--from-track gathers bigWig pieces into one bigWig: give one --track FILE.bw"},
        OptionRefusal{"AnAnalysisOption",
                      {"--from-track", "a.bw", "--chrom-sizes", "genome.sizes", "--track", "g.bw", "--track-bin", "5"},
                      "--from-track gathers bigWig pieces into --track FILE.bw: it takes no --track-bin"},
        OptionRefusal{"ASequenceFile",
                      {"--from-track", "a.bw", "--chrom-sizes", "genome.sizes", "--track", "g.bw", "--", "genome.fa",
                       "128"},
                      "--from-track gathers bigWig pieces: it takes no sequence file or window"},
        OptionRefusal{"SizesWithoutPieces",
                      {"--chrom-sizes", "genome.sizes", "--track", "g.bw", "genome.fa", "128"},
                      "--chrom-sizes lists the records --from-track gathers: give --from-track too"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The gathered bigWig may not replace a piece or the sizes file.
TEST(GatherOutputs, MayNotReplaceAnInput) {
    ScratchDir dir;
    write_genome(dir.path());
    testing::write_file(dir.path() / "a.bw", "x");
    testing::expect_option_error(
        testing::run_program(testing::ft_program,
                             {"--from-track", "a.bw", "--chrom-sizes", "genome.sizes", "--track",
                              "./a.bw"},
                             dir.path()),
        "ft_spectrogram", "--track './a.bw' would replace --from-track 'a.bw'");
    EXPECT_EQ(testing::read_file(dir.path() / "a.bw"), (std::vector<unsigned char>{'x'}));
}

}  // namespace
}  // namespace dnaspec
