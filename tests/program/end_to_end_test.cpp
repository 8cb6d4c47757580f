/*
 * Runs the ft and ar programs in their positional form on small records and checks what a user
 * would see: printed text, exit status, the files in the directory and the pixels of the image.
 * The helpers at the top build the records, and Workspace puts a record next to a parameters1.txt
 * in a scratch directory. Successful runs are judged by their picture: the margins, the strongest
 * frequency and the ticks. Failing runs must print their exact message on standard output, exit
 * with 1 and leave the directory as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bmp_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

using testing::ar_program;
using testing::ft_program;

// Appends whole units and then cuts to length: 300 bases of an 8-base unit are 37 units and 4
// bases more. The unit must not be empty, or the loop would not end.
std::string repeated(const std::string& unit, std::size_t length) {
    std::string s;
    while (s.size() < length) s += unit;
    s.resize(length);
    return s;
}

// A record written as 70-base lines under one header.
std::string fasta(const std::string& bases) {
    std::string text = ">test record\n";
    // The last line may be shorter: 900 bases give twelve lines of 70 and one of 60.
    for (std::size_t i = 0; i < bases.size(); i += 70) text += bases.substr(i, 70) + "\n";
    return text;
}

// Seeded noise with a codon bias: every third base is G more often than not,
// as in protein-coding DNA.
std::string codon_biased(std::size_t length) {
    std::string s;
    // A fixed start value gives the same record in every run, so the expected picture does not
    // vary.
    unsigned state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        // A linear congruential generator; unsigned arithmetic wraps modulo 2^32, which the
        // sequence depends on.
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 30, because the lowest bits of such a generator repeat after short
        // periods.
        const unsigned r = (state >> 16) & 0x7FFF;
        // At every third base three of the four remainders give G and the remaining one, 0, picks
        // A, so G comes up about three times in four. The other bases are spread evenly over A, C,
        // G and T.
        s += i % 3 == 0 && r % 4 != 0 ? 'G' : "ACGT"[r % 4];
    }
    return s;
}

struct Workspace : testing::Workspace {
    Workspace(const std::string& sequence, const std::string& parameters)
        : testing::Workspace("seq.txt", sequence, parameters) {}
};

// Every pixel outside the plot is white or black (ticks and text), and every
// plot pixel is a colour of the hue scale: never white, never black.
void expect_layout(const testing::BmpImage& image, int frequency_points, int display_columns) {
    // The ASSERT macros return from this function at the first wrong pixel, so one fault is
    // reported and not thousands. They need a void function, and the calling test carries on
    // afterwards.
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c) {
            const auto px = image.pixel(r, c);
            // The upper bounds are exclusive: 256 frequency points fill rows 38 to 293.
            const bool in_plot = r >= 38 && r < 38 + frequency_points && c >= 43 && c < 43 + display_columns;
            const bool white = px == testing::Pixel{255, 255, 255};
            const bool black = px == testing::Pixel{0, 0, 0};
            if (in_plot) {
                ASSERT_FALSE(white || black) << "plot pixel " << r << "," << c;
            } else {
                ASSERT_TRUE(white || black) << "margin pixel " << r << "," << c;
            }
        }
}

struct CodonCase {
    const char* name;
    bool ar;
    std::string bases;
    std::vector<std::string> args;
    std::string image;
};

void PrintTo(const CodonCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.ar ? "ar" : "ft") << " " << ::testing::PrintToString(c.args);
}

class CodonBand : public ::testing::TestWithParam<CodonCase> {};

// A record with a period of three bases: the strongest point of the picture
// (red) lies on the codon band. Row i stands for i / 512 cycles per base, so
// 1/3 cycle per base is row 170 or 171.
TEST_P(CodonBand, StrongestPointsLieAtOneThirdCyclePerBase) {
    const CodonCase& c = GetParam();
    // A display width of 0 here gives one column for each base, which is why the image below is
    // 900 + 76 wide.
    const Workspace w(fasta(c.bases), testing::parameter_file(10000, 256, 0));
    const ProcessResult result = w.run(c.ar ? ar_program : ft_program, c.args);
    EXPECT_EQ(result.out, "Sequence length = 900 bp\n");
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.exit_status, 0);
    // The expected names are in sorted order: seq.txt comes before seq_ft because a full stop
    // sorts before an underscore.
    EXPECT_EQ(testing::directory_listing(w.dir.path()),
              (std::vector<std::string>{"parameters1.txt", "seq.txt", c.image}));

    const testing::BmpImage image = testing::load_bmp(w.dir / c.image);
    EXPECT_EQ(image.width, 900 + 76);
    EXPECT_EQ(image.height, 256 + 55);
    expect_layout(image, 256, 900);
    // Pixels are stored as blue, green, red, so {0, 0, 255} is pure red, the top of the scale. 512
    // / 3 is about 170.7, and rows 168 to 172 leave two rows of room on either side of 170.
    int red_pixels = 0, red_near_band = 0;
    for (int f = 0; f < 256; ++f)
        for (int p = 0; p < 900; ++p)
            if (image.pixel(38 + f, 43 + p) == testing::Pixel{0, 0, 255}) {
                ++red_pixels;
                if (f >= 168 && f <= 172) ++red_near_band;
            }
    // Without this check the comparison below would also hold for a picture with no red at all, as
    // 0 equals 0.
    EXPECT_GT(red_pixels, 0);
    EXPECT_EQ(red_near_band, red_pixels);
    // The mean is taken off every window, so the lowest frequency is weak: blue.
    EXPECT_EQ(image.pixel(38, 43 + 450)[0], 255);
}

// The image name is built from the input's stem, the program's short name and the numeric
// arguments, and ends in 1 when no entry is given.
INSTANTIATE_TEST_SUITE_P(
    Programs, CodonBand,
    ::testing::Values(CodonCase{"Fourier", false, repeated("ATG", 900), {"seq.txt", "64"}, "seq_ft_64_1.bmp"},
                      CodonCase{
                          "Autoregressive", true, codon_biased(900), {"seq.txt", "60", "6"}, "seq_ar_60_6_1.bmp"}),
    [](const ::testing::TestParamInfo<CodonCase>& test_info) { return std::string(test_info.param.name); });

TEST(EndToEnd, EmptyRecordDrawsAnAllBluePlotWithOneTick) {
    const Workspace w(">only a header\n", testing::parameter_file(100, 256, 0));
    const ProcessResult result = w.run(ft_program, {"seq.txt", "32"});
    EXPECT_EQ(result.out, "Sequence length = 0 bp\n");
    ASSERT_EQ(result.exit_status, 0);
    const testing::BmpImage image = testing::load_bmp(w.dir / "seq_ft_32_1.bmp");
    // With no bases the plot falls back to 256 columns, and a single label digit makes the side
    // margins 68 columns, not the 76 needed for two digits.
    EXPECT_EQ(image.width, 256 + 68);
    // All values are equal, so each plot pixel takes the lowest colour, pure blue.
    for (int f = 0; f < 256; ++f)
        for (int p = 0; p < 256; ++p) ASSERT_EQ(image.pixel(38 + f, 43 + p), (testing::Pixel{255, 0, 0}));
    // One major position tick, at column 43 below and above the plot, and no minor tick.
    for (int c = 40; c < 300; ++c) {
        // Rows 37 and 294 touch the plot, which fills rows 38 to 293, and rows 33 and 298 lie four
        // further out. Checking the columns from 40 to 299 also shows that no second tick is
        // drawn.
        const bool tick = c == 43;
        for (const int row : {33, 37, 294, 298})
            EXPECT_EQ(image.pixel(row, c) == (testing::Pixel{0, 0, 0}), tick) << row << "," << c;
    }
    // Its label "0" spans columns 40 to 45 of rows 20 to 30.
    int label_pixels = 0;
    // Searches a wider range of columns than the label covers, so a stray second label would fail
    // the column check.
    for (int r = 20; r <= 30; ++r)
        for (int c = 30; c < 300; ++c)
            if (image.pixel(r, c) == testing::Pixel{0, 0, 0}) {
                ++label_pixels;
                EXPECT_TRUE(c >= 40 && c <= 45) << r << "," << c;
            }
    // Makes sure that a label was found at all; the check inside the loop says nothing when no
    // pixel is black.
    EXPECT_GT(label_pixels, 0);
}

struct UsageCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string usage;  // after the program as invoked
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.args); }

class UsageLines : public ::testing::TestWithParam<UsageCase> {};

// Too few or too many arguments: the usage line, exit 1, nothing written.
TEST_P(UsageLines, NameTheProgramAsInvoked) {
    const UsageCase& c = GetParam();
    const Workspace w(fasta("ACGT"), testing::parameter_file(100, 256, 0));
    const ProcessResult result = w.run(c.program, c.args);
    EXPECT_EQ(result.out, c.program + c.usage);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(w.dir.path()), (std::vector<std::string>{"parameters1.txt", "seq.txt"}));
}

// The ft program takes two to four arguments and the ar program three to five. The cases below use
// one fewer and one more than that.
const std::string ft_usage = "  input_file  window_length  [seq_offset]  [entry]\n";
const std::string ar_usage = "  input_file  window_length  prediction_order  [seq_offset]  [entry]\n";

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, UsageLines,
    ::testing::Values(UsageCase{"FtTooFew", ft_program, {"seq.txt"}, ft_usage},
                      UsageCase{"FtTooMany", ft_program, {"seq.txt", "1", "2", "3", "4"}, ft_usage},
                      UsageCase{"ArTooFew", ar_program, {"seq.txt", "1"}, ar_usage},
                      UsageCase{"ArTooMany", ar_program, {"seq.txt", "1", "2", "3", "4", "5"}, ar_usage}),
    [](const ::testing::TestParamInfo<UsageCase>& test_info) { return std::string(test_info.param.name); });

// sequence and parameters are the contents of seq.txt and parameters1.txt, while args may name
// another file, as the case with absent.txt does.
struct FailureCase {
    const char* name;
    std::string sequence;
    std::string parameters;
    bool ar;
    std::vector<std::string> args;
    std::string expected_out;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.ar ? "ar" : "ft") << " " << ::testing::PrintToString(c.args);
}

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, PrintMessageExitOneAndLeaveNoImage) {
    const FailureCase& c = GetParam();
    const Workspace w(c.sequence, c.parameters);
    const ProcessResult result = w.run(c.ar ? ar_program : ft_program, c.args);
    EXPECT_EQ(result.out, c.expected_out);
    // In the positional form the messages go to standard output, so standard error has to stay
    // empty even on failure.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(w.dir.path()), (std::vector<std::string>{"parameters1.txt", "seq.txt"}));
}

// 300 bases, which fit the buffer of 1000 in good_parameters and exceed the 100 used by
// RecordLongerThanBuffer.
const std::string small_record = fasta(repeated("ACGTTGCA", 300));
const std::string good_parameters = testing::parameter_file(1000, 256, 0);

// The expected text also fixes the order of the checks. Only the two cases with a huge picture
// print the sequence length first, because they fail after the record has been read. The others
// stop before that line. ShortParameterFile has eight lines, one fewer than the nine required.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{
            "MissingSequenceFile", small_record, good_parameters, false, {"absent.txt", "32"}, "i/p open error.\n"},
        FailureCase{
            "SequencePathIsADirectory", small_record, good_parameters, false, {".", "32"}, "Read error on '.'.\n"},
        FailureCase{"RecordLongerThanBuffer",
                    small_record,
                    testing::parameter_file(100, 256, 0),
                    false,
                    {"seq.txt", "32"},
                    "The record holds more than 100 bases: raise sequence_buffer_bytes (line 7 of "
                    "'parameters1.txt').\n"},
        FailureCase{"ShortParameterFile",
                    small_record,
                    "1\n2\n3\n4\n5\n6\n1000\n256\n",
                    false,
                    {"seq.txt", "32"},
                    "'parameters1.txt' ends before line 9: it needs six free lines, then three integer lines.\n"},
        FailureCase{"ParameterLineWithoutInteger",
                    small_record,
                    "1\n2\n3\n4\n5\n6\n1000\nmany\n0\n",
                    true,
                    {"seq.txt", "32", "4"},
                    "Line 8 of 'parameters1.txt' does not begin with an integer.\n"},
        FailureCase{"NegativeBufferSize",
                    small_record,
                    testing::parameter_file(-1, 256, 0),
                    false,
                    {"seq.txt", "32"},
                    "Memory allocation error.\n"},
        FailureCase{"HugeFrequencyRows",
                    small_record,
                    testing::parameter_file(1000, 2147483647, 0),
                    false,
                    {"seq.txt", "32"},
                    "Sequence length = 300 bp\nMemory allocation error.\n"},
        FailureCase{"HugeDisplayColumns",
                    small_record,
                    testing::parameter_file(1000, 256, 2147483647),
                    true,
                    {"seq.txt", "32", "4"},
                    "Sequence length = 300 bp\nMemory allocation error.\n"},
        FailureCase{"ZeroArWindow",
                    small_record,
                    good_parameters,
                    true,
                    {"seq.txt", "0", "4"},
                    "window_length must be at least 1.\n"},
        FailureCase{"NegativeArWindow",
                    small_record,
                    good_parameters,
                    true,
                    {"seq.txt", "-5", "4"},
                    "window_length must be at least 1.\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& test_info) { return std::string(test_info.param.name); });

TEST(EndToEnd, MissingParameterFileStopsBeforeTheSequence) {
    ScratchDir dir;
    // The sequence file is absent as well, so the message shows that the parameter file is looked
    // for first; otherwise the output would be the open error.
    const ProcessResult result = testing::run_program(ft_program, {"absent.txt", "32"}, dir.path());
    EXPECT_EQ(result.out, "Make sure 'parameters1.txt' exists in the current directory.\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(testing::directory_listing(dir.path()).empty());
}

TEST(EndToEnd, FullDiskKeepsTheEarlierImage) {
    const Workspace w(small_record, good_parameters);
    ASSERT_EQ(w.run(ft_program, {"seq.txt", "32"}).exit_status, 0);
    const std::vector<unsigned char> earlier = testing::read_file(w.dir / "seq_ft_32_1.bmp");

    // Another record of the same length, so the equality checked at the end cannot come from
    // writing the same picture again.
    const Workspace other(fasta(repeated("AAAACCCG", 300)), good_parameters);
    testing::write_file(other.dir / "seq_ft_32_1.bmp", std::string(earlier.begin(), earlier.end()));
    // The plot alone needs 256 x 300 pixels of three bytes, 230400 bytes, so a limit of 4096 stops
    // the write partway.
    const ProcessResult result =
        other.run(ft_program, {"seq.txt", "32"}, {.file_size_bytes = 4096, .address_space_bytes = std::nullopt});
    EXPECT_EQ(result.out, "Sequence length = 300 bp\nseq_ft_32_1.bmp write error.\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::read_file(other.dir / "seq_ft_32_1.bmp"), earlier);
    // The exact list also rules out a partly written file left beside the earlier image.
    EXPECT_EQ(testing::directory_listing(other.dir.path()),
              (std::vector<std::string>{"parameters1.txt", "seq.txt", "seq_ft_32_1.bmp"}));
}

TEST(EndToEnd, OutputNameTooLongForTheDirectoryIsOpenError) {
    // A 252-character sequence file name is valid; its image name is 260 characters, too long to create.
    const std::string name = std::string(248, 's') + ".txt";
    const Workspace w(small_record, good_parameters);
    testing::write_file(w.dir / name, small_record);
    const ProcessResult result = w.run(ft_program, {name, "32"});
    EXPECT_EQ(result.out, "Sequence length = 300 bp\n" + std::string(248, 's') + "_ft_32_1.bmp open error.\n");
    EXPECT_EQ(result.exit_status, 1);
    // The three are parameters1.txt, the seq.txt from the workspace and the file with the long
    // name.
    EXPECT_EQ(testing::directory_listing(w.dir.path()).size(), 3u);
}

}  // namespace
}  // namespace dnaspec
