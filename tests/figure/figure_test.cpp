/*
 * Runs the built programs end to end on a generated sequence and checks the SVG figures they
 * write. The main test draws one region twice, as a BMP and as a figure, then decodes the PNG
 * embedded in the SVG and compares the two pixel by pixel. The others cover the title option and
 * sizes that must be refused. Each test works in a directory of its own that holds seq.fa before a
 * program starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base64_decoding.hpp"
#include "bmp_image.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

using testing::ft_program;

std::string record_text() { return testing::striped_fasta("chrF", 5000, 23); }

std::string text_of(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

using Program = testing::ProgramUnderTest;

// A program and a colour scale.
class Figure : public ::testing::TestWithParam<std::tuple<Program, std::string>> {};

// seq.fa is looked up in dir, so a test must write it there first.
ProcessResult run(const Program& p, const ScratchDir& dir, const std::vector<std::string>& options) {
    return testing::run_on(p, "seq.fa", options, dir.path());
}

// The figure embeds the raster picture's plot area pixel for pixel, on
// either scale, and is written together with the matrix.
TEST_P(Figure, EmbedsThePicturesPlotPixels) {
    const auto& [p, scale] = GetParam();
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", record_text());
    // Both ends count: 1001 to 4500 is the 3500 bp reported below, and the 300 rows become the
    // plot's height.
    const std::vector<std::string> common = {"--region", "chrF:1001-4500", "--rows", "300", "--scale", scale};
    // Copied from one list, so the two runs differ just in their outputs and the figure's width.
    std::vector<std::string> raster = common, figure = common;
    raster.insert(raster.end(), {"-o", "x.bmp"});
    // The upper-case ending must still select the figure format.
    figure.insert(figure.end(), {"-o", "x.SVG", "--matrix", "x.npy", "--width", "120mm"});
    ASSERT_EQ(run(p, dir, raster).exit_status, 0);
    const ProcessResult result = run(p, dir, figure);
    EXPECT_EQ(result.out, "Sequence length = 3500 bp\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "x.npy"));
    const std::string svg = text_of(dir / "x.SVG");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("width=\"120mm\""), std::string::npos);
    EXPECT_NE(svg.find("chrF:1001-4500"), std::string::npos) << "the default title names the region";
    const std::string marker = "data:image/png;base64,";
    const std::size_t begin = svg.find(marker);
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = svg.find('"', begin);
    testing::write_file(dir / "plot.png", testing::base64_decoded(std::string_view(svg).substr(
                                              begin + marker.size(), end - begin - marker.size())));
    const testing::PngImage plot = testing::load_png(dir / "plot.png");
    const testing::BmpImage picture = testing::load_bmp(dir / "x.bmp");
    ASSERT_EQ(plot.width, 1000);
    ASSERT_EQ(plot.height, 300);
    // Counted rather than checked one by one, so a shifted plot gives one failure and not up to
    // 300,000.
    int differing = 0;
    for (int f = 0; f < plot.height; ++f)
        for (int c = 0; c < plot.width; ++c) {
            // Three bytes a pixel, row by row: row 1, column 2 starts at (1000 + 2) * 3 = 3006.
            const std::size_t at = (static_cast<std::size_t>(f) * plot.width + c) * 3;
            // The plot sits inside the picture at row 38, column 43, so the figure's last pixel
            // (299, 999) pairs with (337, 1042).
            const testing::Pixel expected = picture.pixel(38 + f, 43 + c);
            if (plot.pixels[at] != expected[0] || plot.pixels[at + 1] != expected[1] ||
                plot.pixels[at + 2] != expected[2])
                ++differing;
        }
    EXPECT_EQ(differing, 0);
    // This XML check is an extra that runs where the shell finds xmllint; elsewhere the test ends
    // without it.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "x.SVG").string() + "'").c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Figure,
                         ::testing::Combine(::testing::ValuesIn(testing::both_programs),
                                            ::testing::Values("linear", "log")),
                         [](const ::testing::TestParamInfo<Figure::ParamType>& test_info) {
                             return std::get<0>(test_info.param).name + "_" + std::get<1>(test_info.param);
                         });

// --title replaces the default; '' leaves none.
TEST(FigureTitle, ReplacedOrLeftOut) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", record_text());
    ASSERT_EQ(
        testing::run_program(ft_program, {"seq.fa", "64", "-o", "a.svg", "--title", "Phage <lambda> & co"}, dir.path())
            .exit_status,
        0);
    const std::string titled = text_of(dir / "a.svg");
    EXPECT_NE(titled.find("Phage &lt;lambda&gt; &amp; co"), std::string::npos);
    // Absent from the whole file, so the default was replaced and not merely added to.
    EXPECT_EQ(titled.find("ft_spectrogram, window"), std::string::npos);
    ASSERT_EQ(testing::run_program(ft_program, {"seq.fa", "64", "-o", "b.svg"}, dir.path()).exit_status, 0);
    EXPECT_NE(text_of(dir / "b.svg").find("chrF  ft_spectrogram, window 64"), std::string::npos);
    // An empty title differs from a missing option, which gives the default as in b.svg.
    ASSERT_EQ(testing::run_program(ft_program, {"seq.fa", "64", "-o", "c.svg", "--title", ""}, dir.path()).exit_status,
              0);
    // No title among the drawn texts (the description still names the record).
    const std::string untitled = text_of(dir / "c.svg");
    // The leading '>' limits the match to element text that starts with the name, so a mention
    // further into the description doesn't count.
    EXPECT_EQ(untitled.find(">chrF"), std::string::npos);
    EXPECT_EQ(untitled.find("<title>"), std::string::npos);
}

struct BadSize {
    const char* name;
    std::string option;
    std::string value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in BadSize's namespace;
// failures then show the option and value.
void PrintTo(const BadSize& c, std::ostream* os) { *os << c.option << " " << c.value; }

class FigureSize : public ::testing::TestWithParam<BadSize> {};

// A size that is not a positive number, or an unknown unit: one line, exit 1, nothing written.
TEST_P(FigureSize, BadSizesFailCleanly) {
    const auto& [name, option, value] = GetParam();
    const testing::Workspace w("seq.fa", record_text());
    const ProcessResult result = w.run(ft_program, {"seq.fa", "64", "-o", "x.svg", option, value});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    // Just the start is compared, as the reason after the value differs from case to case.
    EXPECT_EQ(result.err.rfind("ft_spectrogram: " + option + " '" + value + "'", 0), 0u) << result.err;
    // The refusal above is the first of two lines.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    // An exact listing also catches a partly written or temporary file.
    EXPECT_EQ(testing::directory_listing(w.dir.path()), std::vector<std::string>{"seq.fa"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureSize,
    ::testing::Values(BadSize{"ZeroWidth", "--width", "0mm"}, BadSize{"NegativeWidth", "--width", "-85mm"},
                      BadSize{"UnknownUnit", "--height", "8.5cm"}, BadSize{"NoNumber", "--width", "wide"},
                      BadSize{"UnitAlone", "--height", "mm"}),
    [](const ::testing::TestParamInfo<BadSize>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
