/*
 * Checks how the name of a picture file is derived from the input's name and the run's settings,
 * and what a BMP file holds byte for byte. The naming tests work on strings alone. The header
 * tests decode the fields by hand, and the writing tests build one small canvas, write it into a
 * scratch directory and then look at the bytes, the mode and the directory listing, so that a
 * leftover temporary file would show up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

#include "common/bmp_writer.hpp"
#include "common/output_name.hpp"
#include "common/run_failure.hpp"
#include "tests/test_support.hpp"

namespace dnaspec {
namespace {

struct NameCase {
    const char* input;
    AnalysisMode mode;
    int window, order, entry;
    const char* expected;
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, DropsFourCharactersAndAppendsTheRun) {
    const NameCase& c = GetParam();
    EXPECT_EQ(output_name(c.input, c.mode, c.window, c.order, c.entry), c.expected);
}

constexpr auto ft = AnalysisMode::fourier;
constexpr auto ar = AnalysisMode::autoregressive;

// The cut is four characters whatever they are: "sequence" becomes "sequ", "chr1.fa.gz" becomes
// "chr1.f", and names of four characters or fewer leave nothing before the underscore. The order
// appears in autoregressive names alone, so the 7 of the third case is dropped. The last case
// spells the lowest int as a difference because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputName,
    ::testing::Values(NameCase{"seq.txt", ar, 200, 10, 1, "seq_ar_200_10_1.bmp"},
                      NameCase{"seq.txt", ft, 256, 0, 3, "seq_ft_256_3.bmp"},
                      NameCase{"seq.txt", ft, 128, 7, 2, "seq_ft_128_2.bmp"},
                      NameCase{"sequence", ft, 128, 0, 1, "sequ_ft_128_1.bmp"},
                      NameCase{"a.fa", ar, 200, 10, 1, "_ar_200_10_1.bmp"},
                      NameCase{"ab", ft, 5, 0, 1, "_ft_5_1.bmp"},
                      NameCase{"data/chr1.fasta", ft, 128, 0, 1, "data/chr1.f_ft_128_1.bmp"},
                      NameCase{"chr1.fa.gz", ft, 128, 0, 1, "chr1.f_ft_128_1.bmp"},
                      NameCase{"seq.txt", ar, 200, -3, 1, "seq_ar_200_-3_1.bmp"},
                      NameCase{"seq.txt", ar, -2147483647 - 1, 2147483647, 2147483647,
                               "seq_ar_-2147483648_2147483647_2147483647.bmp"}),
    [](const ::testing::TestParamInfo<NameCase>& test_info) { return testing::text_name(test_info.param.expected); });

TEST(OutputName, LongPathIsKeptWhole) {
    const std::string dir(300, 'd');
    EXPECT_EQ(output_name(dir + "/seq.txt", ft, 128, 0, 1), dir + "/seq_ft_128_1.bmp");
}

// Reads four bytes, lowest first, so 54 is stored as 36 00 00 00 in hex. Each byte passes through
// unsigned char, since a signed char of 0x80 or more would extend its sign and set the higher bits
// too. The caller must make sure that at + 3 lies within the string.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint32_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// A row takes 332 * 3 = 996 bytes, already a multiple of four, so no padding enters the sizes: 996
// * 311 = 309756 bytes of pixels, and 309810 with the 54 of the header.
TEST(BmpHeader, FieldsOfA332By311Image) {
    const std::string h = bmp_header(332, 311);
    ASSERT_EQ(h.size(), 54u);
    EXPECT_EQ(h.substr(0, 2), "BM");
    EXPECT_EQ(u32(h, 2), 309810u);
    EXPECT_EQ(u32(h, 6), 0u);
    EXPECT_EQ(u32(h, 10), 54u);
    EXPECT_EQ(u32(h, 14), 40u);
    EXPECT_EQ(u32(h, 18), 332u);
    EXPECT_EQ(u32(h, 22), 311u);
    EXPECT_EQ(u16(h, 26), 1u);
    EXPECT_EQ(u16(h, 28), 24u);
    EXPECT_EQ(u32(h, 30), 0u);
    EXPECT_EQ(u32(h, 34), 309756u);
    EXPECT_EQ(u32(h, 38), 11811u);
    EXPECT_EQ(u32(h, 42), 11811u);
    EXPECT_EQ(u32(h, 46), 0u);
    EXPECT_EQ(u32(h, 50), 0u);
}

// Two rows of four pixels, three bytes each, numbered 1 to 24 so that any moved byte is noticed. A
// row is 12 bytes and needs no padding. The cube takes the height first, while write_bmp and
// bmp_header take the width first.
Canvas small_canvas() {
    Canvas canvas = alloc_cube<std::uint8_t>(2, 4, 3);
    for (int i = 0; i < 24; ++i) canvas.data()[i] = static_cast<std::uint8_t>(i + 1);
    return canvas;
}

TEST(WriteBmp, WritesHeaderThenTheCanvasBlockUnchanged) {
    testing::ScratchDir dir;
    const Canvas canvas = small_canvas();
    write_bmp((dir / "out.bmp").string(), canvas, 4, 2);
    const std::vector<unsigned char> file = testing::read_file(dir / "out.bmp");
    ASSERT_EQ(file.size(), 54u + 24u);
    const std::string header = bmp_header(4, 2);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin(),
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(file[54 + i], i + 1);
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"out.bmp"});
}

TEST(WriteBmp, ReplacesAnExistingFileAndUsesTheUmask) {
    testing::ScratchDir dir;
    testing::write_file(dir / "out.bmp", "old contents");
    // The umask belongs to the whole process, so the former one is put back after the write. With
    // 022 a new file gets 0666 less 022, which is 0644.
    const mode_t old_mask = umask(022);
    write_bmp((dir / "out.bmp").string(), small_canvas(), 4, 2);
    umask(old_mask);
    EXPECT_EQ(testing::read_file(dir / "out.bmp").size(), 78u);
    struct stat info {};
    ASSERT_EQ(stat((dir / "out.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WriteBmp, MissingDirectoryIsOpenErrorNamingThePath) {
    testing::ScratchDir dir;
    const std::string target = (dir / "absent" / "out.bmp").string();
    try {
        write_bmp(target, small_canvas(), 4, 2);
        // Reached when nothing was thrown; it ends the test there, so a silent success cannot
        // pass.
        FAIL();
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), target + " open error.\n");
    }
}

TEST(WriteBmp, TargetThatIsADirectoryIsOpenErrorAndLeavesNoTemporary) {
    testing::ScratchDir dir;
    std::filesystem::create_directory(dir / "out.bmp");
    try {
        write_bmp((dir / "out.bmp").string(), small_canvas(), 4, 2);
        FAIL();
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), (dir / "out.bmp").string() + " open error.\n");
    }
    // The one entry left is the directory made above.
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"out.bmp"});
}

}  // namespace
}  // namespace dnaspec
