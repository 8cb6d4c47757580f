/*
 * Checks how output file names are built and which bytes the BMP writer produces. Two naming rules
 * are covered: output_name cuts a fixed four characters from the input, while option_stem removes
 * only extensions it recognises and leaves the joining to derived_name. The BMP tests write an
 * image into a string through a sink, then read header fields back by byte offset with small
 * little-endian helpers. Expected values are literal, so a change in naming or layout shows as a
 * mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "outputs/bmp_writer.hpp"
#include "outputs/output_name.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// One row of the naming table. The numbers in parts are already text, so output_name only has to
// join them with underscores after the tag.
struct NameCase {
    const char* input;
    const char* tag;
    std::vector<std::string> parts;  // window, order (ar only), entry
    const char* expected;
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, DropsFourCharactersAndAppendsTheRun) {
    const NameCase& c = GetParam();
    EXPECT_EQ(output_name(c.input, c.tag, c.parts, ".bmp"), c.expected);
}

// The cut counts characters and ignores dots: "sequence" becomes "sequ", and "chr1.fa.gz" becomes
// "chr1.f". An input of four characters or fewer, such as "a.fa" or "ab", leaves an empty stem, so
// the name starts with the underscore. Minus signs are kept, up to the limits of a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Cases, OutputName,
                         ::testing::Values(NameCase{"seq.txt", "ar", {"200", "10", "1"}, "seq_ar_200_10_1.bmp"},
                                           NameCase{"seq.txt", "ft", {"256", "3"}, "seq_ft_256_3.bmp"},
                                           NameCase{"seq.txt", "ft", {"128", "2"}, "seq_ft_128_2.bmp"},
                                           NameCase{"sequence", "ft", {"128", "1"}, "sequ_ft_128_1.bmp"},
                                           NameCase{"a.fa", "ar", {"200", "10", "1"}, "_ar_200_10_1.bmp"},
                                           NameCase{"ab", "ft", {"5", "1"}, "_ft_5_1.bmp"},
                                           NameCase{"data/chr1.fasta", "ft", {"128", "1"}, "data/chr1.f_ft_128_1.bmp"},
                                           NameCase{"chr1.fa.gz", "ft", {"128", "1"}, "chr1.f_ft_128_1.bmp"},
                                           NameCase{"seq.txt", "ar", {"200", "-3", "1"}, "seq_ar_200_-3_1.bmp"},
                                           NameCase{"seq.txt",
                                                    "ar",
                                                    {"-2147483648", "2147483647", "2147483647"},
                                                    "seq_ar_-2147483648_2147483647_2147483647.bmp"}),
                         [](const ::testing::TestParamInfo<NameCase>& test_info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and wants them unique, so the expected file name, with its
                             // dots, slashes and minus signs, goes through text_name first.
                             return testing::text_name(test_info.param.expected);
                         });

TEST(OutputName, LongPathIsKeptWhole) {
    const std::string dir(300, 'd');
    EXPECT_EQ(output_name(dir + "/seq.txt", "ft", {"128", "1"}, ".bmp"), dir + "/seq_ft_128_1.bmp");
}

// Reads four bytes, lowest first. Each goes through unsigned char because plain char may be
// signed, and a byte of 0x80 or more would otherwise spread ones over the higher bits.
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

std::string bmp_bytes(const Image& image) {
    StringSink sink;
    write_bmp(sink, image);
    return sink.take();
}

TEST(WriteBmp, HeaderFieldsOfA332By311Image) {
    // The header is 54 bytes: a 14-byte file header followed by a 40-byte info header.
    const std::string h = bmp_bytes(make_image(332, 311, 255)).substr(0, 54);
    EXPECT_EQ(h.substr(0, 2), "BM");
    // Whole file size: 54 header bytes plus 309756 pixel bytes.
    EXPECT_EQ(u32(h, 2), 309810u);
    EXPECT_EQ(u32(h, 6), 0u);
    EXPECT_EQ(u32(h, 10), 54u);
    EXPECT_EQ(u32(h, 14), 40u);
    EXPECT_EQ(u32(h, 18), 332u);
    // A positive height means the rows are stored bottom row first.
    EXPECT_EQ(u32(h, 22), 311u);
    EXPECT_EQ(u16(h, 26), 1u);
    EXPECT_EQ(u16(h, 28), 24u);
    EXPECT_EQ(u32(h, 30), 0u);
    // A row takes 332 * 3 = 996 bytes, already a multiple of four, so BMP needs no row padding:
    // 996 * 311 = 309756.
    EXPECT_EQ(u32(h, 34), 309756u);
    EXPECT_EQ(u32(h, 38), 11811u);
    EXPECT_EQ(u32(h, 42), 11811u);
    EXPECT_EQ(u32(h, 46), 0u);
    EXPECT_EQ(u32(h, 50), 0u);
}

TEST(WriteBmp, PixelsFollowTheHeaderUnchanged) {
    Image image = make_image(4, 2, 0);
    // Gives the 24 bytes the values 1 to 24, so a moved, lost or repeated byte changes the
    // comparison below.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i + 1);
    const std::string file = bmp_bytes(image);
    // Two rows of 4 * 3 = 12 bytes. This must be an ASSERT, since the loop below indexes up to
    // byte 77.
    ASSERT_EQ(file.size(), 54u + 24u);
    EXPECT_EQ(u32(file, 2), 78u);
    EXPECT_EQ(u32(file, 18), 4u);
    EXPECT_EQ(u32(file, 22), 2u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<unsigned char>(file[54 + i]), i + 1) << i;
}

// Matching ignores case, and a compression suffix goes before the sequence extension, so
// "x.FASTA.GZ" ends as "x". Only the last path component counts, and a name that is nothing but an
// extension, as in "dir/.fa", stays.
TEST(OptionStem, DropsTheFastaExtensionAndTheCompressionSuffix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ecoli_K12_MG1655.fa", "ecoli_K12_MG1655"},
        {"genome.fa.gz", "genome"},
        {"data/chr1.fasta", "data/chr1"},
        {"x.fna.bgz", "x"},
        {"x.FASTA.GZ", "x"},
        {"reads.ffn", "reads"},
        {"reads.frn", "reads"},
        {"reads.fas", "reads"},
        {"seq.txt", "seq"},
        {"seq.seq", "seq"},
        {"genome.gz", "genome"},
        // Anything else is kept whole.
        {"genome", "genome"},
        {"reads.fq", "reads.fq"},
        {"a.fa.zip", "a.fa.zip"},
        {"v1.2.fasta", "v1.2"},
        // Only one extension of each kind goes.
        {"a.fa.fa", "a.fa"},
        {"dir.fa/genome", "dir.fa/genome"},
        {"dir/.fa", "dir/.fa"},
    };
    for (const auto& [input, stem] : cases) EXPECT_EQ(option_stem(input), stem) << input;
    // The stem keeps its last digit here; output_name's cut of four would have left
    // "ecoli_K12_MG165".
    EXPECT_EQ(derived_name(option_stem("ecoli_K12_MG1655.fa"), "ft", {"128", "1"}, ".png"),
              "ecoli_K12_MG1655_ft_128_1.png");
}

}  // namespace
}  // namespace dnaspec
