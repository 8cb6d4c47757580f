/*
 * Runs the programs as a user would and checks what their command line promises: options give the
 * same picture as the positional form with a parameter file, the output formats agree with one
 * another, and bad values are refused with one exact message. Tests parameterised by program share
 * a workspace type holding a 3000-base record and a matching parameters1.txt; the others build a
 * bare directory so that they decide which settings files exist. Results are judged by decoding
 * the written images and matrices or by comparing bytes, and refusals also by listing the
 * directory to show that nothing was written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "picture/colour_scale.hpp"
#include "analysis/combined_matrix.hpp"
#include "bmp_image.hpp"
#include "npy_matrix.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

using testing::ft_program;
using Program = testing::ProgramUnderTest;

std::string record_text() { return testing::striped_fasta("chrT", 3000, 11); }

// BadOptions runs programs[0] and expects messages from ft_spectrogram, so that program must stay
// first in the list.
const std::vector<Program>& programs = testing::both_programs;

// Takes front by value and appends back to that copy, so calls can be nested to put options before
// and after a program's own arguments.
std::vector<std::string> with(std::vector<std::string> front, const std::vector<std::string>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A directory with the record, and the same settings as parameters1.txt and as options.
struct Workspace : testing::Workspace {
    // The numbers are the buffer, the rows and the columns, the same as --buffer 5000 --rows 300
    // --columns 400 below. The buffer must stay above the record's 3000 bases, or the runs fail
    // with the too-long message.
    Workspace() : testing::Workspace("seq.fna", record_text(), testing::parameter_file(5000, 300, 400)) {}
};

class EachProgram : public ::testing::TestWithParam<Program> {};

// The settings given as options, in a directory without parameters1.txt, give
// the image of the positional run under --summary sample, which draws its
// picture; -o names it; the format follows the extension.
TEST_P(EachProgram, OptionsGiveThePositionalImage) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {}).exit_status, 0);
    const std::vector<unsigned char> positional = testing::read_file(w.dir / testing::positional_image(p, "seq"));

    // Neither rows nor columns are given here, yet the picture must equal the positional one:
    // parameters1.txt in the current directory still supplies whatever the options leave out.
    const ProcessResult named = w.run(p, {"--summary", "sample", "-o", "named.bmp"});
    EXPECT_EQ(named.out, "Sequence length = 3000 bp\n");
    EXPECT_EQ(named.err, "");
    ASSERT_EQ(named.exit_status, 0);
    EXPECT_EQ(testing::read_file(w.dir / "named.bmp"), positional);

    // This directory has no parameters1.txt, so the settings can come only from the options, or
    // from the file named by --params further down.
    ScratchDir elsewhere;
    testing::write_file(elsewhere / "seq.fna", record_text());
    // The arguments mix the forms a value can take, --rows 300 and --columns=400, and put options
    // on both sides of the positional ones. Three threads here and one in the run after it must
    // give the same bytes.
    const ProcessResult optioned =
        testing::run_program(p.path,
                             with(with({"--rows", "300", "--columns=400", "--buffer", "5000", "seq.fna"}, p.arguments),
                                  {"-o", "OUT.BMP", "--threads", "3", "--summary", "sample"}),
                             elsewhere.path());
    ASSERT_EQ(optioned.exit_status, 0) << optioned.err;
    EXPECT_EQ(testing::read_file(elsewhere / "OUT.BMP"), positional);

    testing::write_file(elsewhere / "settings.txt", testing::parameter_file(5000, 300, 400));
    const ProcessResult from_file = testing::run_program(
        p.path, with(with({"seq.fna"}, p.arguments), {"--params", "settings.txt", "-o", "p.bmp", "-t", "1", "--summary", "sample"}),
        elsewhere.path());
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
    EXPECT_EQ(testing::read_file(elsewhere / "p.bmp"), positional);
}

// The PNG holds exactly the BMP's pixels.
TEST_P(EachProgram, PngHoldsTheBmpPixels) {
    const Program& p = GetParam();
    const Workspace w;
    ASSERT_EQ(w.run(p, {"-o", "a.bmp"}).exit_status, 0);
    ASSERT_EQ(w.run(p, {"-o", "b.Png"}).exit_status, 0);
    // Without -o the image gets the positional run's name with the extension of the chosen format,
    // which is the name derived below.
    ASSERT_EQ(w.run(p, {"--format", "png"}).exit_status, 0);
    const testing::BmpImage bmp = testing::load_bmp(w.dir / "a.bmp");
    const testing::PngImage png = testing::load_png(w.dir / "b.Png");
    EXPECT_EQ(png.width, bmp.width);
    EXPECT_EQ(png.height, bmp.height);
    EXPECT_TRUE(png.pixels == bmp.pixels) << "the PNG's pixels differ from the BMP's";
    std::string derived = testing::positional_image(p, "seq");
    // Swaps the last four characters, so the positional name must end in a dot and three letters.
    derived.replace(derived.size() - 4, 4, ".png");
    EXPECT_TRUE(testing::load_png(w.dir / derived).pixels == png.pixels);
}

// Painting the matrix's values again, on either scale, gives every plot
// pixel of the image; the .tsv holds the same values, each read back exactly.
TEST_P(EachProgram, MatrixGivesEveryPlotPixel) {
    const Program& p = GetParam();
    const Workspace w;
    // Both rounds write m.npy and m.bmp over the earlier ones. The m.npy of the log round stays
    // behind and is what the .tsv is compared with after the loop.
    for (const std::string scale : {"linear", "log"}) {
        SCOPED_TRACE(scale);
        const ProcessResult result = w.run(p, {"-o", "m.bmp", "--matrix", "m.npy", "--scale", scale, "--range", "30"});
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const testing::NpyMatrix npy = testing::load_npy(w.dir / "m.npy");
        ASSERT_EQ(npy.rows, 300);
        ASSERT_EQ(npy.columns, 400);
        CombinedMatrix matrix{npy.rows, npy.columns, {npy.values.begin(), npy.values.end()}};
        // The matrix starts with the limits its type gives it and they are narrowed here, since
        // the colours depend on them. A NaN fails both comparisons, so cells without data leave
        // the limits alone.
        for (const float v : npy.values) {
            if (v < matrix.min_value) matrix.min_value = v;
            if (v > matrix.max_value) matrix.max_value = v;
        }
        // The kind and range must repeat the --scale and --range given to the program, or the
        // colours computed here would differ from the painted ones.
        ColourScale colour_scale;
        colour_scale.kind = scale == "log" ? ScaleKind::log : ScaleKind::linear;
        colour_scale.range_db = 30.0;
        const ValueColours colours(matrix, colour_scale);
        const testing::BmpImage image = testing::load_bmp(w.dir / "m.bmp");
        // Mismatches are counted and reported once, since a wrong scale could otherwise print a
        // failure for each of the 300 x 400 = 120000 pixels.
        int mismatches = 0;
        for (int f = 0; f < npy.rows; ++f)
            for (int c = 0; c < npy.columns; ++c) {
                const float value = matrix.at(f, c);
                const Colour expected = std::isnan(value) ? Colour{211, 211, 211} : colours(value);
                // The plot starts at row 38 and column 43 of the image, inside the margins. The
                // last cell, f = 299 and c = 399, is therefore at row 337 and column 442 of an
                // image of 355 rows and 476 columns.
                const testing::Pixel actual = image.pixel(38 + f, 43 + c);
                if (!std::equal(expected.begin(), expected.end(), actual.begin())) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }

    // This run names no scale, while the m.npy read next came from the log round. The two can
    // agree only because a saved matrix holds the values themselves and not their scaled colours.
    ASSERT_EQ(w.run(p, {"-o", "t.bmp", "--matrix", "m.tsv"}).exit_status, 0);
    const testing::NpyMatrix npy = testing::load_npy(w.dir / "m.npy");
    // Both reads return temporaries that live until the end of this declaration, and the string
    // copies the bytes before then. A data pointer kept any longer would dangle.
    std::istringstream tsv(std::string(reinterpret_cast<const char*>(testing::read_file(w.dir / "m.tsv").data()),
                                       testing::read_file(w.dir / "m.tsv").size()));
    std::string line;
    // How it was made comes first, in comment lines.
    int comments = 0;
    while (std::getline(tsv, line) && line.starts_with("# ")) ++comments;
    // The loop ends on the first line that is not a comment without counting it. That line is the
    // header and is still in line, so it is parsed below without another read.
    EXPECT_EQ(comments, 15);
    std::istringstream header(line);
    std::string field;
    std::getline(header, field, '\t');
    EXPECT_EQ(field, "frequency");
    std::vector<long long> positions;
    while (std::getline(header, field, '\t')) positions.push_back(std::stoll(field));
    ASSERT_EQ(positions.size(), 400u);
    EXPECT_EQ(positions.front(), 0);
    // The last column reads the record's end, less the single-precision ratio's rounding.
    EXPECT_GE(positions.back(), 2990);
    EXPECT_LE(positions.back(), 2999);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    int row = 0;
    // Starting below zero lets the first row have frequency 0 while each row must still be
    // strictly above the one before it.
    double last_frequency = -1.0;
    while (std::getline(tsv, line)) {
        std::istringstream cells(line);
        ASSERT_TRUE(std::getline(cells, field, '\t'));
        const double frequency = std::strtod(field.c_str(), nullptr);
        EXPECT_GT(frequency, last_frequency);
        EXPECT_LE(frequency, 0.5);
        last_frequency = frequency;
        for (int c = 0; c < 400; ++c) {
            ASSERT_TRUE(std::getline(cells, field, '\t'));
            const float value = std::strtof(field.c_str(), nullptr);
            // Bits are compared instead of values because a NaN never equals itself, and cells
            // without data must match too. Values lie row after row, so row 2, column 5 is element
            // 2 x 400 + 5 = 805.
            ASSERT_EQ(std::memcmp(&value, &npy.values[static_cast<std::size_t>(row) * 400 + c], 4), 0)
                << "row " << row << " column " << c << ": " << field;
        }
        ++row;
    }
    EXPECT_EQ(row, 300);
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(programs), testing::ProgramTestName());

using BadOption = testing::OptionErrorCase;

class BadOptions : public ::testing::TestWithParam<BadOption> {};

// Each prints one line naming the program on standard error (and a pointer to
// --help), exits 1 and writes nothing, not even the length line.
TEST_P(BadOptions, FailCleanly) {
    const BadOption& c = GetParam();
    const Workspace w;
    // The directory must still list only the two files the workspace started with, which shows
    // that the refusal came before any output was created.
    testing::expect_option_error(w.run(programs[0], c.options), "ft_spectrogram", c.message);
    EXPECT_EQ(testing::directory_listing(w.dir.path()), (std::vector<std::string>{"parameters1.txt", "seq.fna"}));
}

// The first field becomes the test's name, so it must be unique and made of letters, digits or
// underscores. 2147483648 is one above the largest 32-bit integer. A lone -- after -o is not taken
// as a file name. The newline in the scale's name is byte 0x0a and is shown as \x0a, which keeps
// the message on one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptions,
    ::testing::Values(
        BadOption{"UnknownLong", {"--bogus"}, "unknown option '--bogus'"},
        BadOption{"UnknownShort", {"-x"}, "unknown option '-x'"},
        BadOption{"MissingValue", {"--rows"}, "option '--rows' needs a value"},
        BadOption{"MissingValueBeforeTwoDashes", {"-o", "--"}, "option '-o' needs a value"},
        BadOption{"TrailingLetters", {"--rows", "12abc"}, "invalid value '12abc' for --rows: expected an integer"},
        BadOption{"EmptyValue", {"--columns="}, "option '--columns' needs a value"},
        BadOption{"BeyondThirtyTwoBits",
                  {"--buffer", "5000000000"},
                  "invalid value '5000000000' for --buffer: expected an integer from 0 to 2147483647"},
        BadOption{"RowsBeyondThirtyTwoBits",
                  {"--rows", "2147483648"},
                  "invalid value '2147483648' for --rows: expected an integer from -2147483648 to 2147483647"},
        BadOption{"NegativeBuffer", {"--buffer", "-1"}, "invalid value '-1' for --buffer: expected an integer from 0 to 2147483647"},
        BadOption{"NoThreads", {"-t", "0"}, "invalid value '0' for --threads: at least 1"},
        BadOption{
            "UnknownImageExtension", {"-o", "x.jpg"}, "unknown image extension of 'x.jpg': use .bmp, .png or .svg"},
        BadOption{
            "NoImageExtension", {"-o", "picture"}, "unknown image extension of 'picture': use .bmp, .png or .svg"},
        BadOption{
            "UnknownMatrixExtension", {"--matrix", "m.csv"}, "unknown matrix extension of 'm.csv': use .npy, .tsv or .npz"},
        BadOption{"UnknownFormat", {"--format", "gif"}, "unknown format 'gif': use bmp, png or svg"},
        BadOption{"UnknownScale", {"--scale", "sqrt"}, "unknown scale 'sqrt': use linear or log"},
        BadOption{"RangeNotANumber", {"--range", "ten"}, "invalid value 'ten' for --range: expected a number"},
        BadOption{"RangeNotPositive", {"--range", "0"}, "invalid value '0' for --range: above 0"},
        BadOption{
            "ControlCharactersShownAsEscapes", {"--scale", "lo\ng"}, "unknown scale 'lo\\x0ag': use linear or log"},
        BadOption{"MissingParameterFile", {"--params", "absent.txt"}, "cannot open parameter file 'absent.txt'"},
        BadOption{"UnknownSummary", {"--summary", "median"}, "unknown summary 'median': use mean, max or sample"},
        BadOption{"NoStep", {"--step", "0"}, "invalid value '0' for --step: at least 1"},
        BadOption{"UnknownTaper", {"--taper", "kaiser"}, "unknown taper 'kaiser': use raised-cosine, hann or none"},
        BadOption{"NoImageNorOutput", {"--no-image"}, "--no-image writes only --matrix, --track and --viewer: give at least one of them"},
        BadOption{"NoImageNamed",
                  {"--no-image", "--track", "t.bg", "-o", "x.png"},
                  "--no-image writes no image: it takes no -o, --width, --height or --title"}),
    [](const ::testing::TestParamInfo<BadOption>& test_info) { return std::string(test_info.param.name); });

// An option given twice takes its last value.
TEST(CommandLine, RepeatedOptionTakesTheLastValue) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fna", record_text());
    ASSERT_EQ(
        testing::run_program(ft_program, {"seq.fna", "64", "--rows", "400", "--rows", "300", "-o", "x.bmp"}, dir.path())
            .exit_status,
        0);
    // The image is 55 rows taller than the plot, so 355 means that the second --rows won; the
    // first would have given 455.
    EXPECT_EQ(testing::load_bmp(dir / "x.bmp").height, 300 + 55);
}

// Without options nothing changes: a missing parameters1.txt still gives its
// message on standard output; with any option the defaults apply instead.
TEST(CommandLine, ParameterFileIsNeededOnlyWithoutOptions) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fna", record_text());
    // The message goes to standard output, unlike option errors, which go to standard error.
    const ProcessResult positional = testing::run_program(ft_program, {"seq.fna", "64"}, dir.path());
    EXPECT_EQ(positional.out, "Make sure 'parameters1.txt' exists in the current directory.\n");
    EXPECT_EQ(positional.exit_status, 1);
    const ProcessResult optioned = testing::run_program(ft_program, {"seq.fna", "64", "-o", "d.bmp"}, dir.path());
    ASSERT_EQ(optioned.exit_status, 0) << optioned.err;
    const testing::BmpImage image = testing::load_bmp(dir / "d.bmp");
    // With no settings file the defaults are 256 rows and 1000 columns, to which the margins add
    // 55 and 76.
    EXPECT_EQ(image.height, 256 + 55);
    EXPECT_EQ(image.width, 1000 + 76);
}

// A record too long for the buffer names the setting that set it: --buffer,
// or line 7 of the very parameter file the run read, with the record read by
// a scan and through an index alike.
TEST(CommandLine, TooLongRecordNamesWhereItsBufferWasSet) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fna", record_text());
    // The limits used in this test, 100, 200 and 50, are all below the record's 3000 bases and
    // differ from one another, so the number in a message tells which setting was in force.
    testing::write_file(dir / "small.txt", testing::parameter_file(100, 256, 0));
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(200, 256, 0));
    const std::string from_small =
        "The record holds more than 100 bases: raise sequence_buffer_bytes (line 7 of 'small.txt').\n";
    const ProcessResult scanned =
        testing::run_program(ft_program, {"seq.fna", "64", "--params", "small.txt"}, dir.path());
    EXPECT_EQ(scanned.out, from_small);
    EXPECT_EQ(scanned.exit_status, 1);
    // An option overrides the file given with --params, and the advice then names the option,
    // because editing the file would change nothing.
    EXPECT_EQ(
        testing::run_program(ft_program, {"seq.fna", "64", "--params", "small.txt", "--buffer", "50"}, dir.path()).out,
        "The record holds more than 50 bases: raise --buffer.\n");
    EXPECT_EQ(testing::run_program(ft_program, {"seq.fna", "64"}, dir.path()).out,
              "The record holds more than 200 bases: raise sequence_buffer_bytes (line 7 of 'parameters1.txt').\n");
    // The index is written only now, so the runs above had none to use. With it beside the record
    // and --record given, the message must stay the same to the letter.
    testing::write_file(dir / "seq.fna.fai", "chrT\t3000\t20\t60\t61\n");
    EXPECT_EQ(
        testing::run_program(ft_program, {"seq.fna", "64", "--params", "small.txt", "--record", "chrT"}, dir.path())
            .out,
        from_small);
}

// With options the window is at most 2^20 bases, for both programs; the
// positional form still takes what it always took.
TEST(CommandLine, WindowAboveTheLargestIsAnOptionError) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fna", record_text());
    for (const Program& p : programs) {
        // 1048577 is 2^20 + 1, the first window length to be refused. The ar program takes one
        // more positional argument after it, so the 4 is there to let the window be what the error
        // is about.
        std::vector<std::string> arguments = {"-o", "x.png", "seq.fna", "1048577"};
        if (p.name == "ar") arguments.push_back("4");
        testing::expect_option_error(testing::run_program(p.path, arguments, dir.path()), testing::program_name(p),
                                     "window_length 1048577 is above the largest, 1048576");
    }
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"seq.fna"});
}

// Positions are computed in 64 bits: seq_offset plus a region's start beyond
// a 32-bit position is refused before anything is written, and just below it
// the track's coordinates are the true ones.
TEST(CommandLine, PositionsBeyondThirtyTwoBitsAreRefused) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fna", record_text());
    // 2147483547 plus the region's end, 200, is 2147483747, which is 100 beyond the largest 32-bit
    // position.
    testing::expect_option_error(
        testing::run_program(ft_program, {"--region", "100-200", "--track", "t.bg", "-o", "x.png", "seq.fna", "64",
                                          "2147483547"},
                             dir.path()),
        "ft_spectrogram",
        "seq_offset 2147483547 plus the region's start 100 puts the last position at 2147483747, beyond 2147483647");
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"seq.fna"});
    // With this offset the last position is 2147483200, which still fits.
    const ProcessResult fits = testing::run_program(
        ft_program, {"--region", "100-200", "--track", "t.bg", "-o", "x.png", "seq.fna", "64", "2147483000"},
        dir.path());
    ASSERT_EQ(fits.exit_status, 0) << fits.err;
    const std::vector<unsigned char> bytes = testing::read_file(dir / "t.bg");
    const std::string track(bytes.begin(), bytes.end());
    // Skips the track line, then the record's name up to its tab. The 21 characters compared are
    // two ten-digit positions and the tab between them. The start is 2147483000 + 99, since
    // bedGraph counts from 0 and the region's base 100 is therefore position 99.
    const std::size_t first = track.find('\n') + 1;
    // The first whole window, at the region's start, in the bin of 32 (the step) around it.
    EXPECT_EQ(track.substr(track.find('\t', first) + 1, 21), "2147483099\t2147483104");
}

}  // namespace
}  // namespace dnaspec
