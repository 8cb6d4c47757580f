// The programs as everyday tools: compressed sequence files, damaged ones,
// and the --help, -h and --version options.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ScratchDir;

using testing::ar_program;
using testing::ft_program;
using Program = testing::ProgramUnderTest;

std::string as_text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Bases of a fixed pseudo-random sequence with a codon-periodic stretch in the
// middle, so that the picture has structure to compare.
std::string sample_bases(std::size_t length, std::uint32_t seed) {
    static const char letters[] = "ACGT";
    std::string bases;
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        bases += (i > length / 3 && i < 2 * length / 3) ? "ATG"[i % 3] : letters[state >> 30];
    }
    return bases;
}

// Three records; the second, the one drawn, holds `bases` as one line of 500
// (read in pieces), lower-case lines, and 60-base lines.
std::string three_records(const std::string& bases) {
    std::string text = ">first record\n" + sample_bases(200, 7) + "\n>second record, the one drawn\n";
    text += bases.substr(0, 500) + "\n";
    for (std::size_t i = 500; i < bases.size(); i += 60) {
        std::string line = bases.substr(i, 60);
        if (i < 1100)
            for (char& c : line) c = static_cast<char>(c - 'A' + 'a');
        text += line + "\n";
    }
    return text + ">third record\n" + sample_bases(300, 11) + "\n";
}

struct GzipCase {
    const char* name;
    bool ar;
    std::vector<std::string> options;  // the arguments after input_file
    std::string plain_image;           // the image of a.fna
    std::string zipped_image;          // the image of b.fna.gz
    int members;                       // gzip members the file is split into
};

void PrintTo(const GzipCase& c, std::ostream* os) { *os << c.name; }

class GzipInput : public ::testing::TestWithParam<GzipCase> {};

TEST_P(GzipInput, GivesTheImageOfThePlainFile) {
    const GzipCase& c = GetParam();
    const std::string bases = sample_bases(4000, 3);
    const std::string text = three_records(bases);
    ScratchDir dir;
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(10000, 256, 512));
    testing::write_file(dir / "a.fna", text);
    // Split within a line of the drawn record, so that a line spans two members.
    std::vector<std::string> members;
    const std::size_t step = text.size() / c.members + 17;
    for (std::size_t at = 0; at < text.size(); at += step) members.push_back(text.substr(at, step));
    ASSERT_EQ(members.size(), static_cast<std::size_t>(c.members));
    testing::write_gzip(dir / "b.fna.gz", members);
    ASSERT_NE(testing::read_file(dir / "b.fna.gz"), testing::read_file(dir / "a.fna"));

    const std::string& program = c.ar ? ar_program : ft_program;
    std::vector<std::string> plain_args = c.options, zipped_args = c.options;
    plain_args.insert(plain_args.begin(), "a.fna");
    zipped_args.insert(zipped_args.begin(), "b.fna.gz");
    const ProcessResult plain = testing::run_program(program, plain_args, dir.path());
    const ProcessResult zipped = testing::run_program(program, zipped_args, dir.path());
    const std::string expected_out = "Sequence length = " + std::to_string(bases.size()) + " bp\n";
    EXPECT_EQ(plain.out, expected_out);
    EXPECT_EQ(zipped.out, expected_out);
    EXPECT_EQ(plain.exit_status, 0);
    ASSERT_EQ(zipped.exit_status, 0);
    std::vector<std::string> expected_files = {"a.fna", c.plain_image, "b.fna.gz", c.zipped_image, "parameters1.txt"};
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(testing::directory_listing(dir.path()), expected_files);

    const std::vector<unsigned char> plain_image = testing::read_file(dir / c.plain_image);
    EXPECT_TRUE(testing::read_file(dir / c.zipped_image) == plain_image) << "the images differ";
    // A picture with structure: its strongest point is red, its weakest blue.
    const testing::BmpImage image = testing::load_bmp(dir / c.plain_image);
    bool red = false, blue = false;
    for (int r = 38; r < 38 + 256; ++r)
        for (int col = 43; col < 43 + 512; ++col) {
            red = red || image.pixel(r, col) == testing::Pixel{0, 0, 255};
            blue = blue || image.pixel(r, col) == testing::Pixel{255, 0, 0};
        }
    EXPECT_TRUE(red && blue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GzipInput,
    ::testing::Values(
        // The image name drops the last 4 characters: "a.fna" -> "a", "b.fna.gz" -> "b.fn".
        GzipCase{"Fourier", false, {"64", "0", "2"}, "a_ft_64_2.bmp", "b.fn_ft_64_2.bmp", 1},
        GzipCase{"FourierMembers", false, {"48", "-100", "2"}, "a_ft_48_2.bmp", "b.fn_ft_48_2.bmp", 3},
        GzipCase{"Autoregressive", true, {"64", "8", "0", "2"}, "a_ar_64_8_2.bmp", "b.fn_ar_64_8_2.bmp", 1},
        GzipCase{"AutoregressiveMembers", true, {"40", "12", "5", "2"}, "a_ar_40_12_2.bmp", "b.fn_ar_40_12_2.bmp", 2}),
    [](const ::testing::TestParamInfo<GzipCase>& test_info) { return std::string(test_info.param.name); });

// The fixed 10-byte header that gzopen writes: no file name, no extra fields.
constexpr std::size_t gzip_header_bytes = 10;
// CRC-32 and length of the data, after the deflate stream.
constexpr std::size_t gzip_trailer_bytes = 8;

using Damage = std::vector<unsigned char> (*)(std::vector<unsigned char>);

struct CorruptCase {
    const char* name;
    Damage damage;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

// Each damage, read by each program.
class CorruptGzip : public ::testing::TestWithParam<std::tuple<CorruptCase, Program>> {};

TEST_P(CorruptGzip, IsAReadErrorAndLeavesNoImage) {
    // One record, so that the programs read to the end of the stream and its check.
    const std::string text = ">only record\n" + sample_bases(3000, 5) + "\n";
    ScratchDir source;
    testing::write_gzip(source / "good.gz", {text});
    const std::vector<unsigned char> good = testing::read_file(source / "good.gz");
    ASSERT_GT(good.size(), gzip_header_bytes + gzip_trailer_bytes + 100);
    const auto& [damage, p] = GetParam();
    const std::vector<unsigned char> damaged = damage.damage(good);
    ASSERT_NE(damaged, good);
    ASSERT_GE(damaged.size(), gzip_header_bytes);
    ASSERT_TRUE(std::equal(good.begin(), good.begin() + gzip_header_bytes, damaged.begin()))
        << "the header must stay valid";

    const testing::Workspace w("damaged.fna.gz", as_text(damaged), testing::parameter_file(10000, 256, 256));
    const ProcessResult result = w.run(p, {});
    EXPECT_EQ(result.out, "Read error on 'damaged.fna.gz'.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(w.dir.path()),
              (std::vector<std::string>{"damaged.fna.gz", "parameters1.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptGzip,
::testing::Combine(::testing::Values(
                             // First block marked final with the reserved block type 3.
                             CorruptCase{"ReservedBlockType",
                                         [](std::vector<unsigned char> bytes) {
                                             bytes[gzip_header_bytes] = 0x07;
                                             return bytes;
                                         }},
                             // Bytes in the middle of the compressed data overwritten.
                             CorruptCase{"OverwrittenData",
                                         [](std::vector<unsigned char> bytes) {
                                             for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
                                                 bytes[i] ^= 0xa5;
                                             return bytes;
                                         }},
                             // The data intact, its CRC-32 wrong.
                             CorruptCase{"WrongCheck",
                                         [](std::vector<unsigned char> bytes) {
                                             bytes[bytes.size() - gzip_trailer_bytes] ^= 0x01;
                                             return bytes;
                                         }},
                             CorruptCase{"TruncatedInTheData",
                                         [](std::vector<unsigned char> bytes) {
                                             bytes.resize(bytes.size() / 2);
                                             return bytes;
                                         }},
                             CorruptCase{"TruncatedBeforeTheCheck",
                                         [](std::vector<unsigned char> bytes) {
                                             bytes.resize(bytes.size() - gzip_trailer_bytes);
                                             return bytes;
                                         }},
                             CorruptCase{"HeaderOnly",
                                         [](std::vector<unsigned char> bytes) {
                                             bytes.resize(gzip_header_bytes);
                                             return bytes;
                                         }}),
::testing::Values(testing::ft({"64"}), testing::ar({"64", "8"}))),
[](const ::testing::TestParamInfo<CorruptGzip::ParamType>& test_info) {
return std::string(std::get<0>(test_info.param).name) + "_" + std::get<1>(test_info.param).name;
});

// The usage line after the program's path.
std::string usage_of(const Program& p) {
    return p.name == "ft" ? "  input_file  window_length  [seq_offset]  [entry]"
                          : "  input_file  window_length  prediction_order  [seq_offset]  [entry]";
}

// The version line, of the version this build was configured with.
std::string version_of(const Program& p) { return testing::program_name(p) + " " SPECTROGRAM_VERSION "\n"; }

// A program and one spelling of an option.
struct ProgramOption {
    Program program;
    std::string option;
};

void PrintTo(const ProgramOption& c, std::ostream* os) { *os << c.program.name << " " << c.option; }

std::string program_option_name(const ::testing::TestParamInfo<ProgramOption>& test_info) {
    const std::string& option = test_info.param.option;
    return test_info.param.program.name + "_" + option.substr(option.find_first_not_of('-'));
}

class HelpOption : public ::testing::TestWithParam<ProgramOption> {};

TEST_P(HelpOption, PrintsUsageAndTheParameterFile) {
    const Program& p = GetParam().program;
    // No parameters1.txt and no sequence file: help needs neither.
    ScratchDir dir;
    const ProcessResult result = testing::run_program(p.path, {GetParam().option}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    // The program's own name, not the path it was run by.
    EXPECT_EQ(result.out.rfind("Usage: " + p.name + "_spectrogram" + usage_of(p), 0), 0u) << result.out;
    EXPECT_EQ(result.out.find(p.path), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("parameters1.txt"), std::string::npos) << result.out;
    // Every option is listed, with its default where it has one.
    for (const std::string listed :
         {"-o,--output FILE", "--format bmp|png|svg=bmp", "--params FILE", "--rows N=256", "--columns N=1000", "--buffer N",
          "-t,--threads N", "--matrix FILE", "--scale linear|log=log; linear with --summary sample", "--range DB|auto=auto",
          "--colours hue|viridis|magma|grey=hue", "--limits LOW:HIGH|shared", "--from-matrix FILE.npz", "-V,--version"})
        EXPECT_NE(result.out.find(listed), std::string::npos) << listed;
    EXPECT_TRUE(testing::directory_listing(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Options, HelpOption,
                         ::testing::Values(ProgramOption{testing::ft(), "--help"}, ProgramOption{testing::ft(), "-h"},
                                           ProgramOption{testing::ar(), "--help"}, ProgramOption{testing::ar(), "-h"}),
                         program_option_name);

class VersionOption : public ::testing::TestWithParam<ProgramOption> {};

TEST_P(VersionOption, PrintsNameAndVersion) {
    const Program& p = GetParam().program;
    ScratchDir dir;
    const ProcessResult result = testing::run_program(p.path, {GetParam().option}, dir.path());
    EXPECT_EQ(result.out, version_of(p));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(testing::directory_listing(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Options, VersionOption,
                         ::testing::Values(ProgramOption{testing::ft(), "--version"},
                                           ProgramOption{testing::ft(), "-V"},
                                           ProgramOption{testing::ar(), "--version"},
                                           ProgramOption{testing::ar(), "-V"}),
                         program_option_name);

// A command line whose options stand among the positional values.
struct PlacementCase {
    const char* name;
    Program program;
    std::vector<std::string> args;
    std::string out;    // "help" for the help text
    std::string image;  // the image the run leaves, if any
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name << ": " << c.program.name << " " << ::testing::PrintToString(c.args);
}

class OptionPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Options may stand anywhere; "--" ends them, so a file named like an option
// can still be drawn; a token that reads as a negative integer is a value.
TEST_P(OptionPlacement, StandAnywhereAndEndAtTwoDashes) {
    const PlacementCase& c = GetParam();
    const std::string record = ">r\n" + sample_bases(600, 9) + "\n";
    ScratchDir dir;
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(1000, 256, 256));
    testing::write_file(dir / "seq.txt", record);
    testing::write_file(dir / "--help", record);
    const ProcessResult result = testing::run_program(c.program.path, c.args, dir.path());
    if (c.out == "help")
        EXPECT_EQ(result.out.rfind("Usage: " + c.program.name + "_spectrogram" + usage_of(c.program), 0), 0u) << result.out;
    else
        EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    std::vector<std::string> expected = {"--help", "parameters1.txt", "seq.txt"};
    if (!c.image.empty()) expected.push_back(c.image);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::directory_listing(dir.path()), expected);
}

const std::string ran = "Sequence length = 600 bp\n";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionPlacement,
    ::testing::Values(
        PlacementCase{"HelpBeforeTheWindow", testing::ft(), {"--help", "32"}, "help", ""},
        PlacementCase{"HelpLast", testing::ft(), {"seq.txt", "32", "--help"}, "help", ""},
        PlacementCase{"HelpBeforeTooManyValues", testing::ft(), {"--help", "1", "2", "3", "4"}, "help", ""},
        PlacementCase{"ShortHelpAmongValues", testing::ar(), {"seq.txt", "-h", "32", "4"}, "help", ""},
        PlacementCase{"TwoDashesEndTheOptions", testing::ft(), {"--", "--help", "32"}, ran, "--_ft_32_1.bmp"},
        PlacementCase{
            "VersionBeforeTwoDashes", testing::ar(), {"--version", "32", "4", "--"}, version_of(testing::ar()), ""},
        PlacementCase{"NegativeOffsetThenOption",
                      testing::ar(),
                      {"seq.txt", "32", "4", "-500", "--format", "png"},
                      ran,
                      "seq_ar_32_4_1.png"},
        PlacementCase{"OptionFirstNegativeOffset",
                      testing::ft(),
                      {"--format=png", "seq.txt", "32", "-7"},
                      ran,
                      "seq_ft_32_1.png"}),
    [](const ::testing::TestParamInfo<PlacementCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
