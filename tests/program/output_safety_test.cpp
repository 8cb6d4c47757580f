#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ft_program;
using testing::ProcessResult;

const std::string genome = testing::striped_fasta("chrA", 600, 1);

// Every file under dir, by its path there, and what it holds (a symbolic
// link: where it points), as a size and a hash, to keep a failure's text short.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            const std::vector<unsigned char> bytes = testing::read_file(entry.path());
            files[name] = std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>()(std::string(bytes.begin(), bytes.end())));
        } else
            files[name] = "directory";
    }
    return files;
}

// A directory holding what a run may read and must never lose: a genome and
// its hard link, a symbolic link to it, a FASTA file named like an image, an
// indexed genome, a parameter file, an earlier image and a subdirectory.
struct Inputs {
    testing::ScratchDir scratch;
    fs::path dir = scratch.path();
    Inputs() {
        testing::write_file(dir / "genome.fa", genome);
        fs::create_hard_link(dir / "genome.fa", dir / "hard.fa");
        fs::create_symlink("genome.fa", dir / "link.fa");
        testing::write_file(dir / "seq.png", genome);
        testing::write_file(dir / "indexed.fa", ">chrA\nACGTACGTAC\n");
        testing::write_file(dir / "indexed.fa.fai", "chrA\t10\t6\t10\t11\n");
        testing::write_file(dir / "params.txt", testing::parameter_file(100000, 256, 256));
        testing::write_file(dir / "earlier.png", "earlier");
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / "out");
    }
};

struct ClashCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class OutputClash : public ::testing::TestWithParam<ClashCase> {};

// An output that is an input, or another output, is an option error, and
// nothing is written: every file stays as it was.
TEST_P(OutputClash, IsAnOptionErrorAndWritesNothing) {
    const ClashCase& c = GetParam();
    const Inputs inputs;
    const std::map<std::string, std::string> before = snapshot(inputs.dir);
    const ProcessResult result = testing::run_program(ft_program, c.arguments, inputs.dir);
    testing::expect_option_error(result, "ft_spectrogram", c.message);
    EXPECT_EQ(snapshot(inputs.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputClash,
    ::testing::Values(
        ClashCase{"TrackOverTheSequence",
                  {"-o", "x.png", "--track", "genome.fa", "genome.fa", "64"},
                  "--track 'genome.fa' would replace the sequence file 'genome.fa'"},
        ClashCase{"ImageOverTheSequence",
                  {"-o", "seq.png", "seq.png", "64"},
                  "-o 'seq.png' would replace the sequence file 'seq.png'"},
        ClashCase{"TrackOverTheSequenceByAnotherPath",
                  {"-o", "x.png", "--track", "sub/../genome.fa", "genome.fa", "64"},
                  "--track 'sub/../genome.fa' would replace the sequence file 'genome.fa'"},
        ClashCase{"TrackOverTheFileALinkNames",
                  {"-o", "x.png", "--track", "genome.fa", "link.fa", "64"},
                  "--track 'genome.fa' would replace the sequence file 'link.fa'"},
        ClashCase{"TrackOverTheLinkItself",
                  {"-o", "x.png", "--track", "link.fa", "genome.fa", "64"},
                  "--track 'link.fa' would replace the sequence file 'genome.fa'"},
        ClashCase{"TrackOverAHardLink",
                  {"-o", "x.png", "--track", "hard.fa", "genome.fa", "64"},
                  "--track 'hard.fa' would replace the sequence file 'genome.fa'"},
        ClashCase{"TrackOverTheParameterFile",
                  {"-o", "x.png", "--params", "params.txt", "--track", "params.txt", "genome.fa", "64"},
                  "--track 'params.txt' would replace the parameter file 'params.txt'"},
        ClashCase{"TrackOverTheIndex",
                  {"-o", "x.png", "--track", "indexed.fa.fai", "indexed.fa", "4"},
                  "--track 'indexed.fa.fai' would replace the index 'indexed.fa.fai'"},
        ClashCase{"TrackAsAnIndexNotYetMade",
                  {"-o", "x.png", "--track", "genome.fa.fai", "genome.fa", "64"},
                  "--track 'genome.fa.fai' would be read as the index 'genome.fa.fai'"},
        ClashCase{"ImageAndTrack",
                  {"-o", "same.png", "--track", "same.png", "genome.fa", "64"},
                  "-o 'same.png' and --track 'same.png' name the same file"},
        ClashCase{"MatrixAndTrack",
                  {"-o", "x.png", "--matrix", "m.tsv", "--track", "m.tsv", "genome.fa", "64"},
                  "--matrix 'm.tsv' and --track 'm.tsv' name the same file"},
        ClashCase{"NewFileByTwoPaths",
                  {"-o", "x.png", "--matrix", "sub/m.tsv", "--track", "./sub/../sub/m.tsv", "genome.fa", "64"},
                  "--matrix 'sub/m.tsv' and --track './sub/../sub/m.tsv' name the same file"},
        ClashCase{"NewFileInAMissingDirectoryByTwoPaths",
                  {"-o", "x.png", "--matrix", "none/m.tsv", "--track", "none/../none/m.tsv", "genome.fa", "64"},
                  "--matrix 'none/m.tsv' and --track 'none/../none/m.tsv' name the same file"},
        ClashCase{"EarlierFileByTwoPaths",
                  {"-o", "earlier.png", "--track", "./earlier.png", "genome.fa", "64"},
                  "-o 'earlier.png' and --track './earlier.png' name the same file"},
        ClashCase{"NoImageTrackOverTheSequence",
                  {"--no-image", "--track", "genome.fa", "genome.fa", "64"},
                  "--track 'genome.fa' would replace the sequence file 'genome.fa'"},
        ClashCase{"SharedTrackOverTheSequence",
                  {"--all-records", "-o", "out/", "--track", "genome.fa", "genome.fa", "64"},
                  "--track 'genome.fa' would replace the sequence file 'genome.fa'"}),
    [](const ::testing::TestParamInfo<ClashCase>& test_info) { return std::string(test_info.param.name); });

// With --all-records a record's own files are known only once its name is
// read: one that would replace an input is skipped, and the run fails.
TEST(OutputClash, RecordOfAllRecordsOverTheSequenceIsSkipped) {
    const Inputs inputs;
    testing::write_file(inputs.dir / "chrA_ft_64.bmp", genome);
    const std::map<std::string, std::string> before = snapshot(inputs.dir);
    const ProcessResult result =
        testing::run_program(ft_program, {"--all-records", "-o", "./", "chrA_ft_64.bmp", "64"}, inputs.dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "ft_spectrogram: record 'chrA' skipped: -o './chrA_ft_64.bmp' would replace the sequence file "
              "'chrA_ft_64.bmp'\n");
    EXPECT_EQ(snapshot(inputs.dir), before);
}

// A picture painted again from a saved matrix must not replace the matrix.
TEST(OutputClash, RepaintOverItsMatrixIsAnOptionError) {
    const Inputs inputs;
    ASSERT_EQ(testing::run_program(ft_program, {"-o", "x.png", "--matrix", "m.npz", "genome.fa", "64"}, inputs.dir)
                  .exit_status,
              0);
    const std::map<std::string, std::string> before = snapshot(inputs.dir);
    testing::expect_option_error(
        testing::run_program(ft_program, {"--from-matrix", "m.npz", "-o", "y.png", "--track", "m.npz"}, inputs.dir),
        "ft_spectrogram", "--track 'm.npz' would replace the matrix archive 'm.npz'");
    EXPECT_EQ(snapshot(inputs.dir), before);
}

// The positional form is as it always was: no option, no check.
TEST(OutputClash, DistinctOutputsAreWritten) {
    const Inputs inputs;
    const ProcessResult result = testing::run_program(
        ft_program, {"-o", "x.png", "--matrix", "sub/x.npy", "--track", "link.bedgraph", "link.fa", "64"}, inputs.dir);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(fs::exists(inputs.dir / "x.png"));
    EXPECT_TRUE(fs::exists(inputs.dir / "sub/x.npy"));
    EXPECT_TRUE(fs::exists(inputs.dir / "link.bedgraph"));
}

// A shared track holds the records drawn, and only those: a run that draws
// none keeps the earlier track, and a record that fails leaves no line.
TEST(SharedTrack, IsCommittedOnlyWithARecordDrawnIntoIt) {
    const Inputs inputs;
    testing::write_file(inputs.dir / "two.fa", ">short\nACGTACGTAC\n>long\n" + std::string(100, 'A') + "\n");
    testing::write_file(inputs.dir / "t.bg", "earlier track\n");
    const ProcessResult none = testing::run_program(
        ft_program, {"--all-records", "-o", "missing/deeper/", "--track", "t.bg", "two.fa", "8"}, inputs.dir);
    EXPECT_EQ(none.exit_status, 1);
    const std::vector<unsigned char> kept = testing::read_file(inputs.dir / "t.bg");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier track\n");

    const ProcessResult one = testing::run_program(
        ft_program, {"--all-records", "-o", "out/", "--buffer", "50", "--track", "t.bg", "two.fa", "8"}, inputs.dir);
    EXPECT_EQ(one.exit_status, 1);
    EXPECT_NE(one.err.find("record 'long' skipped"), std::string::npos) << one.err;
    const std::vector<unsigned char> bytes = testing::read_file(inputs.dir / "t.bg");
    const std::string track(bytes.begin(), bytes.end());
    EXPECT_EQ(track.rfind("track type=bedGraph", 0), 0u) << track;
    // Whole windows of 8 at positions 4 .. 6, in the bin of 4 (the step) from 4.
    EXPECT_NE(track.find("\nshort\t4\t8\t"), std::string::npos) << track;
    EXPECT_EQ(track.find("long"), std::string::npos);
}

// Starts the program in dir with arguments, its output discarded, and
// returns its process id without waiting.
pid_t start_program(const std::vector<std::string>& arguments, const fs::path& dir) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(125);
    std::vector<char*> argv = {const_cast<char*>(ft_program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(126);
}

std::string contents(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Sixteen runs writing the same image, matrix and track at once leave one
// run's whole set, whichever came last: the three files are those the same
// window gives alone.
TEST(ConcurrentRuns, LeaveOneRunsWholeSet) {
    constexpr int runs = 16;
    constexpr int rounds = 12;
    const Inputs inputs;
    const auto arguments = [](int window, const std::string& stem) {
        return std::vector<std::string>{"-o",      stem + ".png", "--matrix", stem + ".npy", "--track",
                                        stem + ".bedgraph", "--columns", "256", "genome.fa", std::to_string(16 + window)};
    };
    // Each run alone, on the same command line (which the files record), in a directory of its own.
    std::vector<std::array<std::string, 3>> alone(runs);
    for (int r = 0; r < runs; ++r) {
        const fs::path own = inputs.dir / ("alone" + std::to_string(r));
        fs::create_directory(own);
        fs::copy_file(inputs.dir / "genome.fa", own / "genome.fa");
        ASSERT_EQ(testing::run_program(ft_program, arguments(r, "shared"), own).exit_status, 0);
        alone[static_cast<std::size_t>(r)] = {contents(own / "shared.png"), contents(own / "shared.npy"),
                                              contents(own / "shared.bedgraph")};
    }
    for (int round = 0; round < rounds; ++round) {
        std::vector<pid_t> started;
        for (int r = 0; r < runs; ++r) started.push_back(start_program(arguments(r, "shared"), inputs.dir));
        for (const pid_t pid : started) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        const std::array<std::string, 3> set = {contents(inputs.dir / "shared.png"),
                                                contents(inputs.dir / "shared.npy"),
                                                contents(inputs.dir / "shared.bedgraph")};
        int matching = 0;
        for (const auto& one : alone) matching += one == set ? 1 : 0;
        EXPECT_EQ(matching, 1) << "round " << round << ": the three files are not one run's";
    }
    for (const std::string& name : testing::directory_listing(inputs.dir))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary file is left: " << name;
}

}  // namespace
}  // namespace dnaspec
