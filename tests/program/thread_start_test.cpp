#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;

using Program = testing::ProgramUnderTest;

class EachProgram : public ::testing::TestWithParam<Program> {};

// A run that cannot start a single worker thread (RLIMIT_NPROC of 1, as an
// unprivileged user) goes on with the calling thread alone and draws the same
// picture. These tests run alone: other runs as the same user would count
// against the limit.
TEST_P(EachProgram, NoWorkerThreadGivesTheSamePicture) {
    // The leak checker starts a thread of its own at exit, which the limit refuses.
    if (testing::address_sanitizer) GTEST_SKIP() << "a process limit of 1 cannot be combined with AddressSanitizer";
    const Program& p = GetParam();
    testing::ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::string record = ">r\n";
    for (int i = 0; i < 3000; ++i) record += "ACGTTGCAAG"[(i * 7 + i / 13) % 10];
    testing::write_file(dir / "seq.fa", record + "\n");
    const auto run = [&](const std::string& image, const testing::ChildLimits& limits) {
        return testing::run_on(p, "seq.fa", {"-o", image, "-t", "8", "--columns", "400"}, dir.path(), limits);
    };
    const ProcessResult many = run("many.bmp", {});
    ASSERT_EQ(many.exit_status, 0) << many.out << many.err;
    testing::ChildLimits no_threads;
    no_threads.processes = 1;
    no_threads.unprivileged = true;
    const ProcessResult alone = run("alone.bmp", no_threads);
    // A build tree inside a private directory: the unprivileged user cannot start the program.
    if (testing::could_not_start(alone)) GTEST_SKIP() << "the program cannot be started as an unprivileged user here";
    EXPECT_EQ(alone.err, "");
    ASSERT_EQ(alone.exit_status, 0) << alone.out;
    EXPECT_EQ(testing::read_file(dir / "alone.bmp"), testing::read_file(dir / "many.bmp"));
}

// A thread count far beyond the machine is taken as the cap, and under an
// address-space limit a run uses the threads whose working memory fits (the
// window's transform or model, here of 2^15 bases, every one computed as
// sampled columns compute them), down to one: each run draws the picture of
// a run on one thread.
TEST_P(EachProgram, ThreadCountsBeyondTheMachineOrItsMemoryGoOnWithFewerThreads) {
    if (testing::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    testing::ScratchDir dir;
    std::string record = ">r\n";
    for (int i = 0; i < 3000; ++i) record += "ACGTTGCAAG"[(i * 7 + i / 13) % 10];
    testing::write_file(dir / "seq.fa", record + "\n");
    Program wide = GetParam();
    wide.arguments.front() = "32768";
    const auto run = [&](const std::string& image, const std::string& threads, const testing::ChildLimits& limits) {
        return testing::run_on(wide, "seq.fa",
                               {"-o", image, "-t", threads, "--columns", "12", "--rows", "32", "--summary", "sample"},
                               dir.path(), limits);
    };
    const ProcessResult one = run("one.bmp", "1", {});
    ASSERT_EQ(one.exit_status, 0) << one.out << one.err;
    testing::ChildLimits limited;
    limited.address_space_bytes = 1ULL << 30;
    for (const std::string threads : {"500000000", "2147483647"}) {
        SCOPED_TRACE(threads + " threads");
        const ProcessResult many = run("many.bmp", threads, limited);
        EXPECT_EQ(many.err, "");
        ASSERT_EQ(many.exit_status, 0) << many.out;
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(testing::read_file(dir / "many.bmp"), testing::read_file(dir / "one.bmp"));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(testing::both_programs),
                         testing::ProgramTestName());

}  // namespace
}  // namespace dnaspec
