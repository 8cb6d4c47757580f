/*
 * Runs the two spectrogram programs as an unprivileged child in a prepared directory, and checks
 * how they end when something goes wrong or an argument is extreme. Each fault case builds a fresh
 * directory holding a sequence, a parameter file and two earlier images, changes it through a
 * function or a process limit, and lists it. It then runs the program and expects the given
 * message on standard output, exit status 1 and an unchanged directory. A second suite takes odd
 * windows and orders through the same directory and expects a finished picture of known size. The
 * order matters: the listing has to follow the injected change and come before the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bmp_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

using testing::address_sanitizer;
using testing::ar_program;
using testing::ft_program;
// Deliberately not a BMP: the tests compare it only as bytes, so a run that replaced or truncated
// an earlier image shows up at once.
const std::string earlier_image = "an image from an earlier run";

// Repeats an eight-base pattern on a single line, so record(400) is fifty copies of ACGGTCAT. The
// result is the same on every call, which lets the expected messages state exact lengths.
std::string record(std::size_t length) {
    std::string bases;
    for (std::size_t i = 0; i < length; ++i) bases += "ACGGTCAT"[i % 8];
    return ">record\n" + bases + "\n";
}

// A run directory open to the unprivileged user, holding the sequence file,
// parameters1.txt and an image of the name the run would write.
struct RunDirectory {
    // Must stay declared before dir, which the constructor initialises from scratch.path();
    // members are initialised in declaration order.
    testing::ScratchDir scratch;
    fs::path dir;
    RunDirectory() : dir(scratch.path()) {
        // The child runs without privileges and must be able to create its output here, so the
        // directory is opened to users other than its owner.
        fs::permissions(dir, fs::perms::all);
        write("seq.txt", record(400));
        write("parameters1.txt", testing::parameter_file(1000, 256, 0));
        // The user's own earlier images: writable by the run.
        for (const char* image : {"seq_ft_32_1.bmp", "seq_ar_32_4_1.bmp"}) {
            write(image, earlier_image);
            // write() has just set the image to owner-write only. Without this extra bit the image
            // would refuse the run in every case, and the read-only cases would prove nothing.
            fs::permissions(dir / image, fs::perms::others_write, fs::perm_options::add);
        }
    }
    // Sets the mode exactly rather than adding to it, so a file rewritten by a fault function
    // stays readable by the child. Calling it again on an earlier image would drop that image's
    // write bit for others.
    void write(const std::string& name, const std::string& contents) const {
        testing::write_file(dir / name, contents);
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
    }
    // Takes the limits by value so that it can force the unprivileged flag whatever the case says.
    // A superuser passes over permission bits, and the unreadable and read-only cases would then
    // not fail.
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      testing::ChildLimits limits = {}) const {
        limits.unprivileged = true;
        return testing::run_program(program, args, dir, limits);
    }
    // The failure left the directory as it was before the run (listing): no
    // new file, no temporary, the earlier images intact.
    void expect_untouched(const std::vector<std::string>& listing) const {
        // Compares the names present, which also shows that no partial x.bmp, m.npy or t.bg
        // remains in the cases that name their own outputs.
        EXPECT_EQ(testing::directory_listing(dir), listing);
        for (const char* image : {"seq_ft_32_1.bmp", "seq_ar_32_4_1.bmp"}) {
            const std::vector<unsigned char> contents = testing::read_file(dir / image);
            EXPECT_EQ(std::string(contents.begin(), contents.end()), earlier_image) << image;
        }
    }
};

// Skips the test when the unprivileged user cannot start the program at all
// (a build tree inside a private directory).
#define SKIP_IF_UNREACHABLE(result) \
    if (testing::could_not_start(result)) GTEST_SKIP() << "the program cannot be started as an unprivileged user here"

// One way for a run to fail: the program (ar or ft), a change made to the directory beforehand,
// the arguments, the process limits, and the whole of standard output expected.
struct FaultCase {
    const char* name;
    bool ar;
    void (*inject)(const RunDirectory&);
    std::vector<std::string> args;
    testing::ChildLimits limits;
    std::string expected_out;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the namespace of FaultCase.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.ar ? "ar" : "ft") << " " << ::testing::PrintToString(c.args);
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, MessageExitOneAndNothingChanged) {
    const FaultCase& c = GetParam();
    // AddressSanitizer reserves a vast range of addresses for its shadow memory, so a capped
    // process would fail for that reason and not for the one under test.
    if (address_sanitizer && c.limits.address_space_bytes)
        GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
    const RunDirectory run;
    c.inject(run);
    const std::vector<std::string> before = testing::directory_listing(run.dir);
    const ProcessResult result = run.run(c.ar ? ar_program : ft_program, c.args, c.limits);
    // Stands before the expectations because the macro returns from the test body; a program that
    // could not start would otherwise be reported as a wrong message.
    SKIP_IF_UNREACHABLE(result);
    EXPECT_EQ(result.out, c.expected_out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
    run.expect_untouched(before);
}

void unreadable_parameters(const RunDirectory& r) { fs::permissions(r.dir / "parameters1.txt", fs::perms::none); }
void missing_parameters(const RunDirectory& r) { fs::remove(r.dir / "parameters1.txt"); }
void unreadable_sequence(const RunDirectory& r) { fs::permissions(r.dir / "seq.txt", fs::perms::none); }
void missing_sequence(const RunDirectory& r) { fs::remove(r.dir / "seq.txt"); }
// Opening a directory for reading can succeed on POSIX systems and only the read fails, which is
// why the case expects a read error and not the open error of a missing file.
void sequence_is_directory(const RunDirectory& r) {
    fs::remove(r.dir / "seq.txt");
    fs::create_directory(r.dir / "seq.txt");
}
// The earlier images inside keep their write bit for others, yet an open error is expected: a
// writable image does not make up for a directory that takes no new entries.
void read_only_directory(const RunDirectory& r) {
    fs::permissions(r.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}
// The reverse of read_only_directory: the directory would let the file be replaced, but the
// image's own mode forbids writing, and the run must respect that.
void read_only_image(const RunDirectory& r) {
    fs::permissions(r.dir / "seq_ft_32_1.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}
void huge_buffer(const RunDirectory& r) { r.write("parameters1.txt", testing::parameter_file(2147483647, 256, 0)); }
// Used without an address-space limit: 2147483647 rows by 400 columns is about 859 billion points,
// so the size alone must lead to the allocation message.
void huge_rows(const RunDirectory& r) { r.write("parameters1.txt", testing::parameter_file(1000, 2147483647, 0)); }
void huge_columns(const RunDirectory& r) { r.write("parameters1.txt", testing::parameter_file(1000, 256, 2147483647)); }
// Paired with small_memory: 3000000 rows by 400 columns is 1.2 billion points, beyond the limit of
// 536870912 bytes even at one byte a point.
void many_rows(const RunDirectory& r) { r.write("parameters1.txt", testing::parameter_file(1000, 3000000, 0)); }
// One less than the 400 bases of the record, the closest size that must be refused; the expected
// message quotes 399.
void short_buffer(const RunDirectory& r) { r.write("parameters1.txt", testing::parameter_file(399, 256, 0)); }
// For cases whose fault lies wholly in the arguments or the limits.
void nothing(const RunDirectory&) {}

constexpr std::uint64_t small_address_space = 512ull << 20;
const testing::ChildLimits small_memory{.file_size_bytes = std::nullopt, .address_space_bytes = small_address_space};
// Stands in for a full disk by capping the size a file may reach. The cap counts for each file
// separately, so one output can fail while another fits.
testing::ChildLimits file_size_limit(std::uint64_t bytes) {
    return {.file_size_bytes = bytes, .address_space_bytes = std::nullopt};
}

// Prefixed to the output of faults that strike after the record has been read. A case without it
// must fail earlier, before the length is printed.
const std::string length_line = "Sequence length = 400 bp\n";

// The file limits follow from the sizes. With 4096 columns the picture takes 4172 x 3 x 311 =
// 3892476 bytes and fits in 4000000, while 4096 x 256 matrix values at four bytes take 4194304 and
// do not. With 9000 columns the picture is 8467908 bytes, just over 8 MiB. The entry 99999999999
// is reported as 2147483647, since values too large for an int are clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        FaultCase{"MissingParameterFile",
                  false,
                  missing_parameters,
                  {"seq.txt", "32"},
                  {},
                  "Make sure 'parameters1.txt' exists in the current directory.\n"},
        FaultCase{"UnreadableParameterFile",
                  true,
                  unreadable_parameters,
                  {"seq.txt", "32", "4"},
                  {},
                  "Read error on 'parameters1.txt'.\n"},
        FaultCase{"MissingSequenceFile", false, missing_sequence, {"seq.txt", "32"}, {}, "i/p open error.\n"},
        FaultCase{"UnreadableSequenceFile", true, unreadable_sequence, {"seq.txt", "32", "4"}, {}, "i/p open error.\n"},
        FaultCase{"SequenceFileIsADirectory",
                  false,
                  sequence_is_directory,
                  {"seq.txt", "32"},
                  {},
                  "Read error on 'seq.txt'.\n"},
        FaultCase{"ReadOnlyOutputDirectory",
                  false,
                  read_only_directory,
                  {"seq.txt", "32"},
                  {},
                  length_line + "seq_ft_32_1.bmp open error.\n"},
        FaultCase{"ReadOnlyOutputDirectoryAr",
                  true,
                  read_only_directory,
                  {"seq.txt", "32", "4"},
                  {},
                  length_line + "seq_ar_32_4_1.bmp open error.\n"},
        FaultCase{"ReadOnlyEarlierImage",
                  false,
                  read_only_image,
                  {"seq.txt", "32"},
                  {},
                  length_line + "seq_ft_32_1.bmp open error.\n"},
        FaultCase{"FullDisk",
                  false,
                  nothing,
                  {"seq.txt", "32"},
                  file_size_limit(100000),
                  length_line + "seq_ft_32_1.bmp write error.\n"},
        FaultCase{"FullDiskAr",
                  true,
                  nothing,
                  {"seq.txt", "32", "4"},
                  file_size_limit(54),
                  length_line + "seq_ar_32_4_1.bmp write error.\n"},
        // A matrix of 1 Mi values is written beside the picture, on a thread
        // of its own: its failure is still the run's, and where both files
        // fail the picture's is the one reported, as when written in turn.
        FaultCase{"FullDiskForTheMatrixBesideThePicture",
                  false,
                  nothing,
                  {"-o", "x.bmp", "--matrix", "m.npy", "--columns", "4096", "seq.txt", "32"},
                  file_size_limit(4000000),
                  length_line + "m.npy write error.\n"},
        FaultCase{"FullDiskForThePictureAndTheMatrixBesideIt",
                  true,
                  nothing,
                  {"-o", "x.bmp", "--matrix", "m.npy", "--track", "t.bg", "--columns", "4096", "seq.txt", "32", "4"},
                  file_size_limit(100000),
                  length_line + "x.bmp write error.\n"},
        // A BMP of 8 MiB or more is written band by band as it is painted:
        // a band refused is the picture's write error all the same.
        FaultCase{"FullDiskForAPictureWrittenAsItIsPainted",
                  false,
                  nothing,
                  {"-o", "x.bmp", "--matrix", "m.npy", "--columns", "9000", "seq.txt", "32"},
                  file_size_limit(4000000),
                  length_line + "x.bmp write error.\n"},
        // Line 7's buffer is had before the record is read, however short the record.
        FaultCase{
            "HugeSequenceBuffer", false, huge_buffer, {"seq.txt", "32"}, small_memory, "Memory allocation error.\n"},
        FaultCase{"HugeFrequencyRows",
                  true,
                  huge_rows,
                  {"seq.txt", "32", "4"},
                  {},
                  length_line + "Memory allocation error.\n"},
        FaultCase{"HugeDisplayColumns",
                  false,
                  huge_columns,
                  {"seq.txt", "32"},
                  {},
                  length_line + "Memory allocation error.\n"},
        FaultCase{"RowsBeyondTheAddressSpace",
                  false,
                  many_rows,
                  {"seq.txt", "32"},
                  small_memory,
                  length_line + "Memory allocation error.\n"},
        FaultCase{"RecordLongerThanBuffer",
                  true,
                  short_buffer,
                  {"seq.txt", "32", "4"},
                  {},
                  "The record holds more than 399 bases: raise sequence_buffer_bytes (line 7 of "
                  "'parameters1.txt').\n"},
        FaultCase{"ZeroArWindow", true, nothing, {"seq.txt", "0", "4"}, {}, "window_length must be at least 1.\n"},
        FaultCase{
            "NegativeArWindow", true, nothing, {"seq.txt", "-128", "4"}, {}, "window_length must be at least 1.\n"},
        FaultCase{"EntryBeyondTheRecords",
                  false,
                  nothing,
                  {"seq.txt", "32", "0", "99999999999"},
                  {},
                  "Record 2147483647 not found: 'seq.txt' holds 1 record.\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& test_info) { return std::string(test_info.param.name); });

// A run that must succeed despite its arguments; image is the name derived from the values as the
// program took them.
struct CompletingCase {
    const char* name;
    bool ar;
    std::vector<std::string> args;
    std::string image;
    int sequence_length;
};

void PrintTo(const CompletingCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.ar ? "ar" : "ft") << " " << ::testing::PrintToString(c.args);
}

class UnusualArguments : public ::testing::TestWithParam<CompletingCase> {};

// Window lengths and orders outside the useful range still give a picture.
TEST_P(UnusualArguments, CompleteTheRun) {
    const CompletingCase& c = GetParam();
    const RunDirectory run;
    const ProcessResult result = run.run(c.ar ? ar_program : ft_program, c.args);
    SKIP_IF_UNREACHABLE(result);
    EXPECT_EQ(result.out, "Sequence length = " + std::to_string(c.sequence_length) + " bp\n");
    EXPECT_EQ(result.exit_status, 0);
    // One plot column per base (at least 256), and the margins.
    const testing::BmpImage image = testing::load_bmp(run.dir / c.image);
    // The parameter file asks for 0 columns, which gives one per base: 400 + 76 = 476 pixels wide.
    // The height is the file's 256 rows plus 55, so 311.
    EXPECT_EQ(image.width, std::max(c.sequence_length, 256) + (c.sequence_length > 9 ? 76 : 68));
    EXPECT_EQ(image.height, 256 + 55);
}

// A zero or negative window is accepted for ft, while Faults expects ar to refuse it. None of
// these image names matches an earlier image, so the picture loaded is one this run made.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusualArguments,
    ::testing::Values(
        CompletingCase{"ZeroFtWindow", false, {"seq.txt", "0"}, "seq_ft_0_1.bmp", 400},
        CompletingCase{"NegativeFtWindow", false, {"seq.txt", "-7"}, "seq_ft_-7_1.bmp", 400},
        CompletingCase{"ZeroOrder", true, {"seq.txt", "32", "0"}, "seq_ar_32_0_1.bmp", 400},
        CompletingCase{"NegativeOrder", true, {"seq.txt", "32", "-3"}, "seq_ar_32_-3_1.bmp", 400},
        CompletingCase{"HugeOrder", true, {"seq.txt", "32", "2147483647"}, "seq_ar_32_2147483647_1.bmp", 400},
        CompletingCase{"OrderBeyond32Bits", true, {"seq.txt", "32", "99999999999"}, "seq_ar_32_2147483647_1.bmp", 400}),
    [](const ::testing::TestParamInfo<CompletingCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
