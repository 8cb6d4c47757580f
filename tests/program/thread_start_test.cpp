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

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(testing::both_programs),
                         testing::ProgramTestName());

}  // namespace
}  // namespace dnaspec
