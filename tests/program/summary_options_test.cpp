#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_image.hpp"
#include "npy_matrix.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using Program = testing::ProgramUnderTest;

// A striped record of 6000 bases with a run of 700 N in it: longer than a
// window and than a column's stretch, so some columns hold no data.
std::string record_with_gap() {
    std::string text = testing::striped_fasta("chrG", 6000, 23);
    std::string bases;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) bases += line;
    for (int i = 3500; i < 4200; ++i) bases[static_cast<std::size_t>(i)] = 'N';
    std::string fasta = ">chrG with a gap\n";
    for (std::size_t i = 0; i < bases.size(); i += 70) fasta += bases.substr(i, 70) + "\n";
    return fasta;
}

struct Workspace : testing::Workspace {
    Workspace() : testing::Workspace("seq.fna", record_with_gap(), testing::parameter_file(10000, 256, 300)) {}
};

class EachProgram : public ::testing::TestWithParam<Program> {};

// --summary sample draws exactly the positional picture, whatever the step;
// the default summary of an option run, the mean, draws another.
TEST_P(EachProgram, SampleGivesThePositionalPictureAndTheMeanAnother) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {}).exit_status, 0);
    const std::vector<unsigned char> positional = testing::read_file(w.dir / testing::positional_image(p, "seq"));
    ASSERT_EQ(w.run(p, {"--summary", "sample", "--step", "1", "-o", "sample.bmp"}).exit_status, 0);
    EXPECT_EQ(testing::read_file(w.dir / "sample.bmp"), positional);
    ASSERT_EQ(w.run(p, {"--step", "1", "-o", "mean.bmp"}).exit_status, 0);
    EXPECT_NE(testing::read_file(w.dir / "mean.bmp"), positional);
}

struct Interval {
    long long start, end;
    double value;
};

std::vector<Interval> read_bedgraph(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<Interval> intervals;
    std::string line;
    std::getline(text, line);  // the track line
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string record;
        Interval interval{};
        fields >> record >> interval.start >> interval.end >> interval.value;
        EXPECT_EQ(record, "chrG");
        intervals.push_back(interval);
    }
    return intervals;
}

// The track's intervals are bins of --track-bin bases aligned to its
// multiples, each the mean (or under --summary max the largest) of the
// whole windows whose positions fall in it: of the per-base track's values.
// A bin without a whole window that holds a base (the N run, and the ends a
// window cannot reach) is a gap; the last bin ends at the record's end.
TEST_P(EachProgram, TrackBinsHoldTheirWindowsWithGapsWhereNoWindowHoldsABase) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {"--no-image", "--track", "base.bg", "--track-bin", "1"}).exit_status, 0);
    const std::vector<Interval> base = read_bedgraph(w.dir / "base.bg");
    const long long half = std::stoll(p.arguments[0]) / 2;
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.front().start, half);
    EXPECT_EQ(base.back().start, 6000 - half);
    for (const Interval& one : base) {
        EXPECT_EQ(one.end, one.start + 1);
        // No window that lies wholly in the N run.
        EXPECT_FALSE(one.start - half >= 3500 && one.start + half <= 4200) << one.start;
    }
    struct Case {
        const char* summary;
        long long bin;
    };
    for (const Case c : {Case{"mean", 7}, Case{"max", 7}, Case{"mean", 64}, Case{"max", 1000}, Case{"mean", 1000},
                         Case{"mean", 5999}, Case{"max", 100000}}) {
        SCOPED_TRACE(std::string(c.summary) + " " + std::to_string(c.bin));
        ASSERT_EQ(w.run(p, {"--no-image", "--summary", c.summary, "--track", "t.bg", "--track-bin",
                            std::to_string(c.bin)})
                      .exit_status,
                  0);
        const std::vector<Interval> binned = read_bedgraph(w.dir / "t.bg");
        // The bins as the per-base values give them: bin number, sum or largest, windows.
        struct Bin {
            long long number;
            double value;
            long long windows;
        };
        const bool largest = std::string(c.summary) == "max";
        std::vector<Bin> want;
        for (const Interval& one : base) {
            const long long number = one.start / c.bin;
            if (want.empty() || want.back().number != number) want.push_back({number, largest ? one.value : 0.0, 0});
            Bin& open = want.back();
            open.value = largest ? std::max(open.value, one.value) : open.value + one.value;
            ++open.windows;
        }
        ASSERT_EQ(binned.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const double value = largest ? want[i].value : want[i].value / static_cast<double>(want[i].windows);
            EXPECT_EQ(binned[i].start, want[i].number * c.bin) << i;
            EXPECT_EQ(binned[i].end, std::min(6000LL, (want[i].number + 1) * c.bin)) << i;
            EXPECT_NEAR(binned[i].value, value, 2e-5 * value) << i;
        }
        EXPECT_EQ(binned.back().end, c.bin >= 6000 ? 6000 : std::min(6000LL, (6000 - half) / c.bin * c.bin + c.bin));
        if (c.bin < 700 - 2 * half) {
            // A gap within the N run.
            bool gap = false;
            for (std::size_t i = 1; i < binned.size(); ++i) gap = gap || binned[i].start > binned[i - 1].end;
            EXPECT_TRUE(gap);
        }
    }
}

// A column of no data is light grey in the picture and takes no part in the
// colour scale: the rest of the picture still spans blue to red.
TEST_P(EachProgram, NoDataIsLightGreyAndOutsideTheColourScale) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {"-o", "mean.bmp", "--matrix", "m.npy"}).exit_status, 0);
    const testing::NpyMatrix matrix = testing::load_npy(w.dir / "m.npy");
    const testing::BmpImage image = testing::load_bmp(w.dir / "mean.bmp");
    ASSERT_EQ(matrix.columns, 300);
    bool blue = false, red = false;
    int grey = 0;
    for (int f = 0; f < matrix.rows; ++f)
        for (int c = 0; c < matrix.columns; ++c) {
            // The BMP holds the bottom row first, as the canvas counts its rows.
            const testing::Pixel pixel = image.pixel(38 + f, 43 + c);
            const bool no_data = std::isnan(matrix.values[static_cast<std::size_t>(f) * 300 + c]);
            EXPECT_EQ(pixel == (testing::Pixel{211, 211, 211}), no_data) << f << ", " << c;
            grey += no_data ? 1 : 0;
            blue = blue || pixel == testing::Pixel{255, 0, 0};
            red = red || pixel == testing::Pixel{0, 0, 255};
        }
    EXPECT_GT(grey, 0);
    EXPECT_TRUE(blue && red);
    // The positional form keeps its zeros: no grey at all.
    ASSERT_EQ(w.run(p, {}).exit_status, 0);
    const testing::BmpImage positional = testing::load_bmp(w.dir / testing::positional_image(p, "seq"));
    for (std::size_t i = 0; i + 2 < positional.pixels.size(); i += 3)
        ASSERT_FALSE(positional.pixels[i] == 211 && positional.pixels[i + 1] == 211 && positional.pixels[i + 2] == 211);
}

// The lines of a file after its first (a track's, which quotes the command).
std::string after_first_line(const std::vector<unsigned char>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), '\n');
    return std::string(end == bytes.end() ? end : end + 1, bytes.end());
}

// Threads change no output's data: the picture's pixels, the matrix and the
// track's intervals are the same on one thread as on any other count, more
// threads than the machine has among them, under every summary (the
// outputs' own texts quote the command, -t included), whether the matrix is
// written after the picture or, at 9000 columns (2.3 Mi values), beside it
// while the 8.5 MB picture is written band by band as it is painted.
TEST_P(EachProgram, ThreadCountChangesNoOutput) {
    const Program& p = GetParam();
    const Workspace w;
    for (const std::string columns : {"300", "9000"})
        for (const std::string summary : {"mean", "max", "sample"}) {
            SCOPED_TRACE(summary + ", " + columns + " columns");
            std::vector<std::vector<unsigned char>> pixels, matrices;
            std::vector<std::string> tracks;
            const std::vector<std::string> counts = {"1", "2", "3", "7", "8", "15", "64"};
            for (const std::string& threads : counts) {
                const ProcessResult run =
                    w.run(p, {"--summary", summary, "--step", "2", "--columns", columns, "-t", threads, "-o", "x.bmp",
                              "--matrix", "m.npy", "--track", "t.bg"});
                ASSERT_EQ(run.exit_status, 0) << run.err;
                pixels.push_back(testing::read_file(w.dir / "x.bmp"));
                matrices.push_back(testing::read_file(w.dir / "m.npy"));
                tracks.push_back(after_first_line(testing::read_file(w.dir / "t.bg")));
            }
            for (std::size_t i = 1; i < counts.size(); ++i) {
                EXPECT_EQ(pixels[0], pixels[i]) << counts[i] << " threads";
                EXPECT_EQ(matrices[0], matrices[i]) << counts[i] << " threads";
                EXPECT_EQ(tracks[0], tracks[i]) << counts[i] << " threads";
            }
            EXPECT_FALSE(tracks[0].empty());
            // The picture is the one drawn without the other outputs, and
            // encoded whole as a PNG rather than written as it is painted.
            ASSERT_EQ(w.run(p, {"--summary", summary, "--step", "2", "--columns", columns, "-o", "alone.png"})
                          .exit_status,
                      0);
            const testing::PngImage alone = testing::load_png(w.dir / "alone.png");
            const testing::BmpImage drawn = testing::load_bmp(w.dir / "x.bmp");
            EXPECT_EQ(drawn.width, alone.width);
            EXPECT_EQ(drawn.height, alone.height);
            EXPECT_TRUE(drawn.pixels == alone.pixels) << "the BMP's pixels are not the PNG's";
        }
}

// Without a picture the matrix and the track are those of the run with one,
// the matrix streamed column after column.
TEST_P(EachProgram, NoImageWritesTheSameMatrixAndTrackAlone) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {"-o", "x.bmp", "--matrix", "with.npy", "--track", "with.bg"}).exit_status, 0);
    testing::ScratchDir alone;
    testing::write_file(alone / "seq.fna", record_with_gap());
    const ProcessResult run =
        testing::run_on(p, "seq.fna", {"--no-image", "--columns", "300", "--matrix", "m.npy", "--track", "t.bg"}, alone.path());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "Sequence length = 6000 bp\n");
    EXPECT_EQ(testing::directory_listing(alone.path()), (std::vector<std::string>{"m.npy", "seq.fna", "t.bg"}));
    const testing::NpyMatrix with = testing::load_npy(w.dir / "with.npy");
    const testing::NpyMatrix streamed = testing::load_npy(alone / "m.npy");
    EXPECT_TRUE(streamed.column_order);
    EXPECT_EQ(streamed.rows, with.rows);
    EXPECT_EQ(streamed.columns, with.columns);
    ASSERT_EQ(streamed.values.size(), with.values.size());
    for (std::size_t i = 0; i < with.values.size(); ++i)
        ASSERT_TRUE(std::isnan(with.values[i]) ? std::isnan(streamed.values[i]) : streamed.values[i] == with.values[i])
            << i;
    const std::string track = after_first_line(testing::read_file(w.dir / "with.bg"));
    EXPECT_EQ(after_first_line(testing::read_file(alone / "t.bg")), track);
    // A track alone, too.
    ASSERT_EQ(
        testing::run_on(p, "seq.fna", {"--no-image", "--columns", "300", "--track", "only.bg"}, alone.path()).exit_status,
        0);
    EXPECT_EQ(after_first_line(testing::read_file(alone / "only.bg")), track);
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(testing::both_programs),
                         testing::ProgramTestName());

// A matrix of a column per base streams: a 400 kbp record's is 410 MB, and
// the run keeps within an address space far smaller.
TEST(NoImage, PerBaseMatrixAndTrackStreamWithinLittleMemory) {
    if (testing::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    const int length = 400000;
    testing::Workspace w("long.fa", testing::striped_fasta("chrL", length, 5));
    testing::ChildLimits limits;
    limits.address_space_bytes = 300ull << 20;
    const ProcessResult run =
        w.run(testing::ft({"16"}), {"--columns", "0", "--summary", "sample", "--no-image", "--matrix", "m.npy",
                                    "--track", "t.bg", "--track-bin", "1", "-t", "2"},
              limits);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(std::filesystem::file_size(w.dir / "m.npy"), 128u + 256ull * length * 4);
    const std::vector<unsigned char> track = testing::read_file(w.dir / "t.bg");
    // A line a whole window (positions 8 .. length - 8), after the track line.
    EXPECT_EQ(std::count(track.begin(), track.end(), '\n'), length - 16 + 1 + 1);
}

struct SizeCase {
    const char* name;
    std::vector<std::string> options;
    std::string message;
};

class PictureTooLarge : public ::testing::TestWithParam<SizeCase> {};

// Checked before any window is computed: in an address space far too small
// for the matrix such a picture would need, the run still gives the size
// message, on one line, with nothing written.
TEST_P(PictureTooLarge, FailsBeforeComputingWithTheLimitAndTheColumnsThatFit) {
    const SizeCase& c = GetParam();
    const Workspace w;
    testing::ChildLimits limits;
    // AddressSanitizer reserves more address space than the limit; the test then shows the rest.
    if (!testing::address_sanitizer) limits.address_space_bytes = 400ull << 20;
    const ProcessResult run = w.run(testing::ft(), c.options, limits);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "Sequence length = 6000 bp\n");
    EXPECT_EQ(run.err, "ft_spectrogram: the picture is too large: " + c.message +
                           " (--no-image writes the matrix and track alone)\n");
    EXPECT_EQ(testing::directory_listing(w.dir.path()), (std::vector<std::string>{"parameters1.txt", "seq.fna"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTooLarge,
    ::testing::Values(
        SizeCase{"PngWide",
                 {"--columns", "2000000", "-o", "big.png"},
                 "a PNG is at most 1000000 pixels a side; --columns 999924 is the most that fits"},
        SizeCase{"PngTall",
                 {"--rows", "1000000", "-o", "big.png"},
                 "a PNG is at most 1000000 pixels a side; no --columns fits these --rows"},
        SizeCase{"Bmp",
                 {"--columns", "5000000", "-o", "big.bmp"},
                 "a BMP file holds at most 4 GiB; --columns 4603316 is the most that fits"},
        SizeCase{"SvgPlot",
                 {"--columns", "1000001", "-o", "big.svg"},
                 "an SVG figure embeds a plot of at most 1000000 pixels a side; --columns 1000000 is the most that "
                 "fits"},
        SizeCase{"PngPixels",
                 {"--rows", "4000", "--columns", "900000", "-o", "big.png"},
                 "a picture is drawn in at most 4 GiB of pixels; --columns 352980 is the most that fits"}),
    [](const ::testing::TestParamInfo<SizeCase>& test_info) { return std::string(test_info.param.name); });

// --all-records -o DIR/ makes DIR, one level, as mkdir does.
TEST(AllRecords, MakesTheOutputDirectory) {
    const Workspace w;
    ASSERT_EQ(w.run(testing::ft(), {"--all-records", "-o", "pictures/"}).exit_status, 0);
    EXPECT_EQ(testing::directory_listing(w.dir / "pictures"), (std::vector<std::string>{"chrG_ft_128.bmp"}));
    const ProcessResult nested = w.run(testing::ft(), {"--all-records", "-o", "missing/pictures/"});
    EXPECT_EQ(nested.exit_status, 1);
    EXPECT_NE(nested.err.find("missing/pictures/chrG_ft_128.bmp open error."), std::string::npos) << nested.err;
    EXPECT_FALSE(std::filesystem::exists(w.dir / "missing"));
    // A record whose picture is too large is skipped with the limit, the program named once.
    const ProcessResult large = w.run(testing::ft(), {"--all-records", "--columns", "2000000", "-o", "png/", "--format", "png"});
    EXPECT_EQ(large.exit_status, 1);
    EXPECT_EQ(large.err, "ft_spectrogram: record 'chrG' skipped: the picture is too large: a PNG is at most 1000000 "
                         "pixels a side; --columns 999924 is the most that fits (--no-image writes the matrix and "
                         "track alone)\n");
    EXPECT_EQ(testing::directory_listing(w.dir / "png"), std::vector<std::string>{});
}

}  // namespace
}  // namespace dnaspec
