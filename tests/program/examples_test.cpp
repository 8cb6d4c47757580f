// The example pictures, pinned: the README's positional runs on the example
// genome give these exact bytes on every build, the PNGs committed in
// examples/ hold exactly their pixels (and those drawn with options the
// pixels of their runs), and the committed figure is the one the guide's
// command writes (docs/guide.md, "Figures"). A change that moves one bit of any of them
// fails here. If the change is meant, draw the examples again with
// `./setup.sh example` (and write the new digests here) in the same commit.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base64_decoding.hpp"
#include "bmp_image.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "sha256.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

std::string digest_of(const std::string& text) {
    return testing::sha256_hex({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

// The digests of the standard's test messages: one block, the padding
// spilling into a second block, and many whole blocks.
TEST(Sha256, GivesTheKnownDigests) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct ExampleCase {
    testing::ProgramUnderTest program;
    std::string image;   // the name the positional run derives
    std::string digest;  // SHA-256 of its bytes
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.image; }

class ExamplePicture : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExamplePicture, KeepsItsBytesAndTheCommittedPngItsPixels) {
    const ExampleCase& c = GetParam();
    const fs::path examples = EXAMPLES_DIR;
    const testing::ScratchDir dir;
    fs::copy_file(examples / "lambda_phage.fna", dir / "lambda_phage.fna");
    fs::copy_file(examples / "parameters1.txt", dir / "parameters1.txt");
    const ProcessResult result = testing::run_on(c.program, "lambda_phage.fna", {}, dir.path());
    EXPECT_EQ(result.out, "Sequence length = 48502 bp\n");
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(testing::sha256_hex(testing::read_file(dir / c.image)), c.digest);

    fs::path png = c.image;
    png.replace_extension(".png");
    const testing::BmpImage drawn = testing::load_bmp(dir / c.image);
    const testing::PngImage committed = testing::load_png(examples / png);
    EXPECT_EQ(committed.width, drawn.width);
    EXPECT_EQ(committed.height, drawn.height);
    EXPECT_TRUE(committed.pixels == drawn.pixels) << "examples/" << png.string() << " is not the picture drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Lambda, ExamplePicture,
    ::testing::Values(ExampleCase{testing::ft({"128"}), "lambda_phage_ft_128_1.bmp",
                                  "8ea624e7c3dc93c38d562f3ef8acbbdec0f78e27cebd8c06674987557c290a36"},
                      ExampleCase{testing::ar({"128", "10"}), "lambda_phage_ar_128_10_1.bmp",
                                  "32789a1df225348cac1e7dec10e4db2d3a0eb28de019ffc2293fe51e0bf9aac0"}),
    [](const ::testing::TestParamInfo<ExampleCase>& test_info) { return test_info.param.program.name; });

// A picture of the README or the guide drawn with options: the committed PNG holds exactly the
// pixels the same run draws now.
struct OptionedExample {
    const char* name;
    std::vector<std::string> options;
    std::string committed;  // the PNG in examples/
};

void PrintTo(const OptionedExample& c, std::ostream* os) { *os << c.committed; }

class OptionedExamplePicture : public ::testing::TestWithParam<OptionedExample> {};

TEST_P(OptionedExamplePicture, CommittedPngHoldsThePixelsDrawn) {
    const OptionedExample& c = GetParam();
    const fs::path examples = EXAMPLES_DIR;
    const testing::ScratchDir dir;
    fs::copy_file(examples / "lambda_phage.fna", dir / "lambda_phage.fna");
    fs::copy_file(examples / "parameters1.txt", dir / "parameters1.txt");
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-o", "drawn.bmp"});
    const ProcessResult result = testing::run_on(testing::ft({"128"}), "lambda_phage.fna", options, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const testing::BmpImage drawn = testing::load_bmp(dir / "drawn.bmp");
    const testing::PngImage committed = testing::load_png(examples / c.committed);
    EXPECT_EQ(committed.width, drawn.width);
    EXPECT_EQ(committed.height, drawn.height);
    EXPECT_TRUE(committed.pixels == drawn.pixels) << "examples/" << c.committed << " is not the picture drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Lambda, OptionedExamplePicture,
    ::testing::Values(OptionedExample{"Viridis", {"--colours", "viridis"}, "lambda_phage_ft_128_viridis.png"},
                      OptionedExample{
                          "MagmaLog", {"--colours", "magma", "--scale", "log"}, "lambda_phage_ft_128_magma_log.png"}),
    [](const ::testing::TestParamInfo<OptionedExample>& test_info) { return std::string(test_info.param.name); });

std::string text_of(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// An SVG figure apart: its text around the embedded plot, and the plot's PNG.
struct FigureParts {
    std::string text;
    std::string plot_png;
};

FigureParts parts_of(const std::string& svg) {
    const std::string marker = "data:image/png;base64,";
    const std::size_t begin = svg.find(marker);
    if (begin == std::string::npos) return {svg, ""};
    const std::size_t data = begin + marker.size();
    const std::size_t end = svg.find('"', data);
    return {svg.substr(0, data) + svg.substr(end),
            testing::base64_decoded(std::string_view(svg).substr(data, end - data))};
}

// The committed figure is the README's run: the same text, and an embedded
// plot of the same pixels (its compressed bytes are zlib's to choose).
TEST(ExampleFigure, IsWhatTheReadmesRunWrites) {
    const fs::path examples = EXAMPLES_DIR;
    const testing::ScratchDir dir;
    fs::copy_file(examples / "lambda_phage.fna", dir / "lambda_phage.fna");
    const ProcessResult result = testing::run_program(
        testing::ft_program,
        {"--title", "Phage lambda (NC_001416.1)", "-o", "lambda_phage_ft_128.svg", "lambda_phage.fna", "128"},
        dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const FigureParts drawn = parts_of(text_of(dir / "lambda_phage_ft_128.svg"));
    const FigureParts committed = parts_of(text_of(examples / "lambda_phage_ft_128.svg"));
    EXPECT_TRUE(drawn.text == committed.text) << "examples/lambda_phage_ft_128.svg is not the figure drawn";
    ASSERT_FALSE(drawn.plot_png.empty());
    ASSERT_FALSE(committed.plot_png.empty());
    testing::write_file(dir / "drawn.png", drawn.plot_png);
    testing::write_file(dir / "committed.png", committed.plot_png);
    const testing::PngImage drawn_plot = testing::load_png(dir / "drawn.png");
    const testing::PngImage committed_plot = testing::load_png(dir / "committed.png");
    EXPECT_EQ(committed_plot.width, drawn_plot.width);
    EXPECT_EQ(committed_plot.height, drawn_plot.height);
    EXPECT_TRUE(committed_plot.pixels == drawn_plot.pixels) << "the committed figure's plot is not the one drawn";
}

}  // namespace
}  // namespace dnaspec
