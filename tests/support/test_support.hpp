#pragma once
// Shared helpers of the tests: scratch directories, whole-file reads and
// running a program the way a user does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/messages.hpp"
#include "base/run.hpp"

namespace dnaspec::testing {

// The text a failure shows the user (the usage line of the Fourier program).
inline std::string message_of(const RunFailure& failure) {
    return failure_text(failure.failure,
                        {"ft_spectrogram", "ft_spectrogram", "  input_file  window_length  [seq_offset]  [entry]"});
}

// The same text with path, where it appears, shown as shown_as, so that a
// test can name a scratch file's path in the text it expects.
std::string message_of(const RunFailure& failure, const std::string& path, const std::string& shown_as);

// Codes shown as letters: A, C, G, T, and N for a position where no base occurs.
std::string as_letters(std::span<const NucleotideCode> codes);

// length letters drawn from alphabet by a fixed pseudo-random sequence.
std::string random_letters(std::size_t length, std::uint32_t seed, std::string_view alphabet);

// letters in lines of width (the last one shorter), each ended by line_end.
std::string wrapped(std::string_view letters, std::size_t width, std::string_view line_end);

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& contents);
// Writes members one after another into a gzip file, each a complete gzip
// stream of its own, as block-compressing tools and `cat a.gz b.gz` produce.
void write_gzip(const std::filesystem::path& path, const std::vector<std::string>& members);
std::vector<unsigned char> read_file(const std::filesystem::path& path);

// A parameter file: six comment lines, then the three integer lines.
std::string parameter_file(long long buffer_bytes, long long frequency_points, long long display_columns);

struct ProcessResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Limits applied in the child only, before the program starts.
struct ChildLimits {
    std::optional<std::uint64_t> file_size_bytes = std::nullopt;      // RLIMIT_FSIZE, SIGXFSZ at its default action
    std::optional<std::uint64_t> address_space_bytes = std::nullopt;  // RLIMIT_AS
    std::optional<std::uint64_t> processes = std::nullopt;            // RLIMIT_NPROC: 1 lets no thread start
    // Run as an unprivileged user (when the tests run as root), so that file
    // permissions apply to the program as they do to a user's run.
    bool unprivileged = false;
};

// Runs program with arguments (argument 0 is the program path) in directory
// cwd, no standard input, and collects its output and exit status.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& cwd, const ChildLimits& limits = {});

// Runs body in a forked child and gives the text it returns, or the message
// of the RunFailure it throws. The child's standard input is a pipe fed with
// standard_input; unprivileged as in ChildLimits.
std::string text_from_child(const std::function<std::string()>& body, const std::string& standard_input = "",
                            bool unprivileged = false);

// The names of the files in directory, sorted.
std::vector<std::string> directory_listing(const std::filesystem::path& directory);

// Parameterised cases are named from their fields, and a test name may hold
// only letters, digits and '_': a number as a name part, "minus7" for -7.
std::string number_name(long long value);

// Text as a name part: letters and digits kept, signs, tabs and line ends
// spelled out, anything else '_'; the empty text is "empty".
std::string text_name(std::string_view text);

// A floating-point value as a name part, in the stream's default form:
// 0.25 as "0_25", -1e-300 as "minus1eminus300".
std::string value_name(double value);

// A seeded random record of length bases with a codon-periodic stretch in
// its middle third (G at every third position, as in protein-coding DNA),
// as FASTA: the header ">name a test record", then lines of 60 letters.
std::string striped_fasta(const std::string& name, int length, unsigned seed);

// One of the two programs as a parameterised test runs it: its path, the
// positional values that follow the sequence file, and the short name that
// names the test ("ft", "ar").
struct ProgramUnderTest {
    std::string path;
    std::vector<std::string> arguments;
    std::string name;
};

void PrintTo(const ProgramUnderTest& program, std::ostream* os);

// A test name generator for suites of programs under test.
struct ProgramTestName {
    template <class Info>
    std::string operator()(const Info& test_info) const {
        return test_info.param.name;
    }
};

// Runs program on input with its positional values, then options, in cwd.
ProcessResult run_on(const ProgramUnderTest& program, const std::string& input, const std::vector<std::string>& options,
                     const std::filesystem::path& cwd, const ChildLimits& limits = {});

// A scratch directory holding a sequence file, and parameters1.txt when
// given, in which the programs run.
struct Workspace {
    ScratchDir dir;
    std::string input;  // the sequence file's name

    Workspace(std::string input_name, const std::string& record,
              const std::optional<std::string>& parameters = std::nullopt);
    // Runs program with arguments as given.
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildLimits& limits = {}) const;
    // Runs program on the sequence file with its positional values, then options.
    ProcessResult run(const ProgramUnderTest& program, const std::vector<std::string>& options,
                      const ChildLimits& limits = {}) const;
};

// The two lines on standard error of an error only an option can cause.
std::string option_error_text(const std::string& program, const std::string& message);

// A table case of such an error: the options that cause it and its message
// after "<program>: ".
struct OptionErrorCase {
    const char* name;
    std::vector<std::string> options;
    std::string message;
};

void PrintTo(const OptionErrorCase& c, std::ostream* os);

// Expects result to be program's option error with message: nothing on
// standard output, its two lines on standard error, exit status 1.
void expect_option_error(const ProcessResult& result, const std::string& program, const std::string& message);

}  // namespace dnaspec::testing
