#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using Program = testing::ProgramUnderTest;

// A file of many records drawn side by side: short ones, one longer than the
// buffer (skipped), repeats of a drawn and of a skipped name, an empty
// record (skipped), one whose image cannot be written (c20) and one long enough to be
// drawn alone over every thread.
std::string many_records() {
    std::string file;
    for (int r = 0; r < 40; ++r) {
        file += testing::striped_fasta("c" + std::to_string(r), 600 + 37 * r, static_cast<unsigned>(r));
        if (r == 5) file += testing::striped_fasta("big", 2100000, 99);
        if (r == 11) file += testing::striped_fasta("c3", 700, 7);
        if (r == 17) file += ">empty\n";
        if (r == 23) file += testing::striped_fasta("big", 800, 8);
        if (r == 30) file += testing::striped_fasta("long", 1'000'000, 30);
    }
    return file;
}

struct Drawn {
    ProcessResult result;
    std::vector<std::string> files;
    std::vector<std::vector<unsigned char>> contents;
};

// Each run in a directory of its own, so that the messages name the same files.
Drawn draw_all(const Program& p, const std::filesystem::path& dir, const std::string& threads) {
    const std::filesystem::path run = dir / ("t" + threads);
    const std::filesystem::path out = run / "out";
    std::filesystem::create_directories(out);
    // A directory where c20's image would go: that record fails as it is written.
    std::string image = "c20_" + p.name;
    for (const std::string& argument : p.arguments) image += "_" + argument;
    std::filesystem::create_directory(out / (image + ".bmp"));
    Drawn drawn;
    drawn.result = testing::run_on(p, "../many.fa",
                                   {"--all-records", "-o", "out/", "-t", threads, "--buffer", "2000000", "--rows",
                                    "256", "--columns", "300", "--matrix", "out/", "--track", "out/all.bedgraph"},
                                   run);
    drawn.files = testing::directory_listing(out);
    for (const std::string& file : drawn.files)
        if (std::filesystem::is_regular_file(out / file)) drawn.contents.push_back(testing::read_file(out / file));
    return drawn;
}

class EachProgram : public ::testing::TestWithParam<Program> {};

// Every thread count gives the same messages in the same order and the same
// files, byte for byte, as one thread does; the messages follow the file.
TEST_P(EachProgram, ManyRecordsOnManyThreadsAsOnOne) {
    testing::ScratchDir dir;
    testing::write_file(dir / "many.fa", many_records());
    const Drawn one = draw_all(GetParam(), dir.path(), "1");
    EXPECT_EQ(one.result.exit_status, 1);
    // The lengths of the records drawn, in the file's order.
    std::string lengths;
    for (int r = 0; r < 40; ++r) {
        lengths += "Sequence length = " + std::to_string(600 + 37 * r) + " bp\n";
        if (r == 30) lengths += "Sequence length = 1000000 bp\n";
    }
    EXPECT_EQ(one.result.out, lengths);
    const std::string name = GetParam().name + "_spectrogram";
    EXPECT_EQ(one.result.err.find(name + ": record 'big' skipped: The record holds more than 2000000 bases"), 0u)
        << one.result.err;
    const std::size_t repeat = one.result.err.find("record 'c3' skipped: an earlier record of that name was drawn");
    const std::size_t unwritable = one.result.err.find("record 'c20' skipped");
    const std::size_t second_big = one.result.err.find("record 'big' skipped: an earlier record of that name was not");
    EXPECT_LT(repeat, unwritable) << one.result.err;
    EXPECT_LT(unwritable, second_big) << one.result.err;
    EXPECT_NE(second_big, std::string::npos) << one.result.err;
    // The record without bases is skipped, in its place among the others.
    const std::size_t empty = one.result.err.find(name + ": record 'empty' skipped: it holds no bases\n");
    EXPECT_LT(repeat, empty) << one.result.err;
    EXPECT_LT(empty, unwritable) << one.result.err;
    // 40 records drawn, an image and a matrix each, the shared track and c20's directory.
    EXPECT_EQ(one.files.size(), 2u * 40 + 2) << one.result.err;
    for (const std::string threads : {"3", "8", "64"}) {
        SCOPED_TRACE(threads + " threads");
        const Drawn many = draw_all(GetParam(), dir.path(), threads);
        EXPECT_EQ(many.result.exit_status, one.result.exit_status);
        EXPECT_EQ(many.result.out, one.result.out);
        EXPECT_EQ(many.result.err, one.result.err);
        ASSERT_EQ(many.files, one.files);
        ASSERT_EQ(many.contents.size(), one.contents.size());
        for (std::size_t f = 0; f < one.contents.size(); ++f)
            EXPECT_TRUE(many.contents[f] == one.contents[f]) << "file " << f;
    }
}

// Records are put in place a group at a time: one in the middle of a group
// whose image crosses the file-size limit fails alone, reported in its
// place; the records before and after it are drawn, their lines in the
// shared track and its own absent, and nothing of it is left. The same on
// one thread and on many.
TEST_P(EachProgram, AGroupMemberTooLargeToWriteFailsAlone) {
    testing::ScratchDir dir;
    std::string file;
    std::string lengths;
    for (int r = 0; r < 12; ++r) {
        const int length = r == 6 ? 20000 : 300 + r;
        file += testing::striped_fasta("r" + std::to_string(r), length, static_cast<unsigned>(r));
        lengths += "Sequence length = " + std::to_string(length) + " bp\n";
    }
    testing::write_file(dir / "group.fa", file);
    std::string suffix = "_" + GetParam().name;
    for (const std::string& argument : GetParam().arguments) suffix += "_" + argument;
    std::vector<std::string> expected_files = {"all.bedgraph"};
    for (int r = 0; r < 12; ++r)
        if (r != 6) expected_files.push_back("r" + std::to_string(r) + suffix + ".bmp");
    std::sort(expected_files.begin(), expected_files.end());
    // One column a base: the short records' images are about 300 kB, r6's about 20 MB.
    testing::ChildLimits limits;
    limits.file_size_bytes = 2'000'000;
    for (const std::string threads : {"1", "8"}) {
        SCOPED_TRACE(threads + " threads");
        const std::filesystem::path run = dir / ("t" + threads);
        std::filesystem::create_directories(run / "out");
        const ProcessResult result = testing::run_on(
            GetParam(), "../group.fa",
            {"--all-records", "-o", "out/", "-t", threads, "--columns", "0", "--track", "out/all.bedgraph"}, run,
            limits);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, lengths);
        EXPECT_EQ(result.err, GetParam().name + "_spectrogram: record 'r6' skipped: out/r6" + suffix +
                                  ".bmp write error.\n");
        EXPECT_EQ(testing::directory_listing(run / "out"), expected_files);
        const std::vector<unsigned char> bytes = testing::read_file(run / "out" / "all.bedgraph");
        const std::string track(bytes.begin(), bytes.end());
        EXPECT_NE(track.find("\nr5\t"), std::string::npos);
        EXPECT_NE(track.find("\nr7\t"), std::string::npos);
        EXPECT_EQ(track.find("\nr6\t"), std::string::npos);
    }
}

// A matrix directory the user may not write: every record of every group
// fails as its matrix is opened and is reported in its place, and none
// leaves its image behind; the shared track, with no record drawn, is not
// written. The same on one thread and on many.
TEST_P(EachProgram, AnUnwritableMatrixDirectoryFailsEveryRecordAndLeavesNothing) {
    testing::ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::string file;
    std::string lengths;
    std::string skipped;
    std::string suffix;
    for (const std::string& argument : GetParam().arguments) suffix += "_" + argument;
    for (int r = 0; r < 40; ++r) {
        const std::string name = "r" + std::to_string(r);
        file += testing::striped_fasta(name, 300 + r, static_cast<unsigned>(r));
        lengths += "Sequence length = " + std::to_string(300 + r) + " bp\n";
        skipped += GetParam().name + "_spectrogram: record '" + name + "' skipped: ro/" + name + ".npy open error.\n";
    }
    testing::write_file(dir / "group.fa", file);
    testing::ChildLimits limits;
    limits.unprivileged = true;
    for (const std::string threads : {"1", "8"}) {
        SCOPED_TRACE(threads + " threads");
        const std::filesystem::path run = dir / ("t" + threads);
        for (const char* sub : {"out", "ro"}) std::filesystem::create_directories(run / sub);
        std::filesystem::permissions(run, std::filesystem::perms::all);
        std::filesystem::permissions(run / "out", std::filesystem::perms::all);
        std::filesystem::permissions(run / "ro", static_cast<std::filesystem::perms>(0555));
        const ProcessResult result = testing::run_on(
            GetParam(), "../group.fa",
            {"--all-records", "-o", "out/", "-t", threads, "--matrix", "ro/", "--track", "out/all.bedgraph"}, run,
            limits);
        if (testing::could_not_start(result)) GTEST_SKIP() << "the program cannot be started as an unprivileged user";
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, lengths);
        EXPECT_EQ(result.err, skipped);
        EXPECT_EQ(testing::directory_listing(run / "out"), std::vector<std::string>{});
        EXPECT_EQ(testing::directory_listing(run / "ro"), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::Values(testing::ft({"96"}), testing::ar({"80", "6"})),
                         testing::ProgramTestName());

}  // namespace
}  // namespace dnaspec
