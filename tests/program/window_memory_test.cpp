// A window whose work cannot be had within what the machine gives (its
// available memory, the address space the process may take) is refused
// before any of it is taken, in the positional form's own one line, by both
// programs; what fits is drawn as always.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct Outcome {
    int exit_status = -1;
    std::string out;
    std::string err;
    long peak_kib = 0;  // the program's largest resident size
};

// Runs the program in a child of its own, so that the peak size measured is
// this program's alone.
Outcome run_measured(const testing::ProgramUnderTest& program, const testing::ScratchDir& dir,
                     std::uint64_t address_space) {
    const std::string text = testing::text_from_child([&] {
        testing::ChildLimits limits;
        limits.address_space_bytes = address_space;
        const testing::ProcessResult result = testing::run_on(program, "seq.fna", {}, dir.path(), limits);
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return std::to_string(result.exit_status) + "\n" + std::to_string(usage.ru_maxrss) + "\n" + result.out +
               "\x01" + result.err;
    });
    Outcome outcome;
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    const std::size_t split = text.find('\x01');
    if (first == std::string::npos || second == std::string::npos || split == std::string::npos) {
        ADD_FAILURE() << "the child said: " << text;
        return outcome;
    }
    outcome.exit_status = std::stoi(text.substr(0, first));
    outcome.peak_kib = std::stol(text.substr(first + 1, second - first - 1));
    outcome.out = text.substr(second + 1, split - second - 1);
    outcome.err = text.substr(split + 1);
    return outcome;
}

TEST(WindowMemory, AWindowBeyondWhatTheMachineGivesIsRefusedBeforeItsWorkIsTaken) {
    if (testing::address_sanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    const testing::ScratchDir dir;
    testing::write_file(dir / "seq.fna", testing::striped_fasta("chrW", 5000, 3));
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(10000, 256, 1000));
    constexpr std::uint64_t address_space = 1500ULL << 20;
    struct Case {
        testing::ProgramUnderTest program;
        bool refused;
    };
    const std::vector<Case> cases = {
        {testing::ft({"67108864"}), true},      // 2^26 bases: gigabytes of transforms
        {testing::ar({"67108864", "10"}), true},
        {testing::ft({"268435456"}), true},     // 2^28
        {testing::ft({"4096"}), false},
        {testing::ar({"4096", "10"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + " " + c.program.arguments[0]);
        const Outcome outcome = run_measured(c.program, dir, address_space);
        const std::filesystem::path image = dir / testing::positional_image(c.program, "seq");
        if (c.refused) {
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.out, "Sequence length = 5000 bp\nMemory allocation error.\n");
            EXPECT_EQ(outcome.err, "");
            EXPECT_LT(outcome.peak_kib, 256 * 1024) << "KiB taken before the refusal";
            EXPECT_FALSE(std::filesystem::exists(image));
        } else {
            EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
            EXPECT_EQ(outcome.out, "Sequence length = 5000 bp\n");
            EXPECT_TRUE(std::filesystem::exists(image));
        }
    }
}

}  // namespace
}  // namespace dnaspec
