#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ProgramUnderTest;

std::string text_of(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Two records, genes on both, one gene on a record the file does not hold.
std::string genome() { return testing::striped_fasta("one", 20000, 1) + testing::striped_fasta("two", 9000, 2); }

const std::string genes =
    "##gff-version  3\n"
    "one\tpredictor\tCDS\t7001\t9000\t10.5\t+\t0\tID=1_1;partial=00\n"
    "one\tpredictor\tCDS\t12001\t12600\t3.1\t-\t0\tID=1_2;partial=00\n"
    "two\tpredictor\tCDS\t101\t900\t2.0\t+\t0\tID=2_1;partial=00\n"
    "elsewhere\tpredictor\tCDS\t1\t300\t1.0\t+\t0\tID=9_1;partial=00\n";

class ViewerOutput : public ::testing::TestWithParam<ProgramUnderTest> {};

// The directory holds the page, its scripts and a tile for every column of
// every level, from one column a window (--step apart) to one tile.
TEST_P(ViewerOutput, WritesThePageAndEveryLevelsTiles) {
    const testing::Workspace w("genome.fa", genome());
    const ProcessResult run = w.run(GetParam(), {"--viewer", "view/", "--step", "16", "-o", "one.png"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    for (const char* file : {"index.html", "igv.min.js", "spectrogram.js", "viewer.css", "igv-LICENSE.txt",
                             "data/records.js", "data/record-0.js", "data/track.bw", "data/track.js"})
        EXPECT_TRUE(fs::is_regular_file(w.dir / "view" / file)) << file;
    // 20000 positions, windows 16 apart: 1250, 625, 313 and 157 columns.
    const std::string records = text_of(w.dir / "view/data/records.js");
    EXPECT_NE(records.find("\"levels\": [1250,625,313,157]"), std::string::npos) << records;
    const std::vector<std::pair<int, std::vector<int>>> tiles = {
        {0, {256, 256, 256, 256, 226}}, {1, {256, 256, 113}}, {2, {256, 57}}, {3, {157}}};
    for (const auto& [level, widths] : tiles) {
        const fs::path dir = w.dir / "view/tiles/0" / std::to_string(level);
        EXPECT_EQ(testing::directory_listing(dir).size(), widths.size()) << "level " << level;
        for (std::size_t t = 0; t < widths.size(); ++t) {
            const testing::PngImage tile = testing::load_png(dir / (std::to_string(t) + ".png"));
            EXPECT_EQ(tile.width, widths[t]) << "level " << level << " tile " << t;
            EXPECT_EQ(tile.height, 256) << "level " << level << " tile " << t;
        }
    }
    // The track a bigWig (its magic number first, little-endian), and the same bytes as the script's data URI.
    const std::string bigwig = text_of(w.dir / "view/data/track.bw");
    ASSERT_GE(bigwig.size(), 4U);
    EXPECT_EQ(bigwig.substr(0, 4), std::string("\x26\xfc\x8f\x88", 4));
    EXPECT_NE(text_of(w.dir / "view/data/track.js").find("data:application/octet-stream;base64,JvyPiA"),
              std::string::npos);
    // No hidden temporary left beside it.
    for (const std::string& name : testing::directory_listing(w.dir.path())) EXPECT_EQ(name.find(".view"), std::string::npos);
}

// A second run replaces a viewer whole; a directory that is not a viewer is
// never replaced, and the run fails in one line with nothing written.
TEST_P(ViewerOutput, ReplacesAViewerButNoOtherDirectory) {
    const testing::Workspace w("genome.fa", genome());
    ASSERT_EQ(w.run(GetParam(), {"--viewer", "view/", "--all-records", "-o", "pictures/"}).exit_status, 0);
    ASSERT_TRUE(fs::is_directory(w.dir / "view/tiles/1"));
    const ProcessResult again = w.run(GetParam(), {"--viewer", "view", "--record", "two", "-o", "two.png"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_FALSE(fs::exists(w.dir / "view/tiles/1")) << "the earlier viewer's records are gone";
    EXPECT_NE(text_of(w.dir / "view/data/records.js").find("\"name\": \"two\""), std::string::npos);

    fs::create_directory(w.dir / "mine");
    testing::write_file(w.dir / "mine/notes.txt", "keep");
    const ProcessResult refused = w.run(GetParam(), {"--viewer", "mine/", "-o", "x.png"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, testing::program_name(GetParam()) +
                               ": --viewer 'mine/' is a directory that is not a viewer: it is left as it is\n" +
                               "Try '" + testing::program_name(GetParam()) + " --help' for more information.\n");
    EXPECT_EQ(testing::directory_listing(w.dir / "mine"), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(fs::exists(w.dir / "x.png"));
}

// Every record of the file in the viewer, in the file's order, each with
// its own genes only.
TEST_P(ViewerOutput, AllRecordsInTheFilesOrderWithTheirGenes) {
    const testing::Workspace w("genome.fa", genome());
    testing::write_file(w.dir / "genes.gff", genes);
    const ProcessResult run =
        w.run(GetParam(), {"--viewer", "view/", "--annotation", "genes.gff", "--all-records", "-o", "p/"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string records = text_of(w.dir / "view/data/records.js");
    const std::size_t one = records.find("\"name\": \"one\""), two = records.find("\"name\": \"two\"");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    const std::string features_one = text_of(w.dir / "view/data/record-0.js");
    EXPECT_NE(features_one.find("[7000,9000,\"+\",\"1_1\",\"CDS\"]"), std::string::npos) << features_one;
    EXPECT_NE(features_one.find("[12000,12600,\"-\",\"1_2\",\"CDS\"]"), std::string::npos) << features_one;
    EXPECT_EQ(features_one.find("2_1"), std::string::npos);
    const std::string features_two = text_of(w.dir / "view/data/record-1.js");
    EXPECT_NE(features_two.find("[100,900,\"+\",\"2_1\",\"CDS\"]"), std::string::npos) << features_two;
    EXPECT_EQ(features_two.find("9_1"), std::string::npos);
}

// The figure's gene lane: a box for each of the record's genes, the upper
// half for the forward strand, the lower for the reverse; the matrix's meta
// names the annotation.
TEST_P(ViewerOutput, FigureDrawsTheRecordsGenesAndTheMatrixNamesTheFile) {
    const testing::Workspace w("genome.fa", genome());
    testing::write_file(w.dir / "genes.gff", genes);
    const ProcessResult run =
        w.run(GetParam(), {"--annotation", "genes.gff", "--record", "one", "-o", "one.svg", "--matrix", "one.npz"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string svg = text_of(w.dir / "one.svg");
    const std::regex box("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" fill=\"[^\"]+\"><title>([^<]*)</title>");
    std::vector<std::smatch> boxes;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), box); it != std::sregex_iterator(); ++it)
        boxes.push_back(*it);
    ASSERT_EQ(boxes.size(), 2U) << "the genes of record one alone";
    EXPECT_EQ(boxes[0][5].str(), "1_1");
    EXPECT_EQ(boxes[1][5].str(), "1_2");
    EXPECT_LT(std::stod(boxes[0][2].str()), std::stod(boxes[1][2].str())) << "forward above reverse";
    // Widths in proportion to the genes' lengths (2000 and 600 bases).
    EXPECT_NEAR(std::stod(boxes[0][3].str()) / std::stod(boxes[1][3].str()), 2000.0 / 600.0, 0.1);
    const auto arrays = testing::load_npz(w.dir / "one.npz");
    const std::string meta = arrays.at("meta").data;
    EXPECT_NE(meta.find("\"annotation\": \"genes.gff\""), std::string::npos) << meta;

    const ProcessResult plain = w.run(GetParam(), {"--record", "one", "-o", "plain.svg", "--matrix", "plain.npz"});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(text_of(w.dir / "plain.svg").find("class=\"genes\""), std::string::npos);
    EXPECT_EQ(testing::load_npz(w.dir / "plain.npz").at("meta").data.find("annotation"), std::string::npos);
}

// A line that does not hold fails the run in one line naming it, before
// anything is computed or written.
TEST_P(ViewerOutput, BadAnnotationLineFailsTheRunNamingTheLine) {
    const testing::Workspace w("genome.fa", genome());
    testing::write_file(w.dir / "bad.gff", "##gff-version 3\none\tp\tCDS\t100\t50\t.\t+\t0\tID=x\n");
    const ProcessResult run = w.run(GetParam(), {"--annotation", "bad.gff", "--viewer", "view/", "-o", "x.svg"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, testing::program_name(GetParam()) +
                           ": annotation 'bad.gff' line 2: the end (column 5) lies before the start (column 4)\n");
    EXPECT_EQ(testing::directory_listing(w.dir.path()), (std::vector<std::string>{"bad.gff", "genome.fa"}));
}

INSTANTIATE_TEST_SUITE_P(Programs, ViewerOutput, ::testing::ValuesIn(testing::both_programs), testing::ProgramTestName());

}  // namespace
}  // namespace dnaspec
