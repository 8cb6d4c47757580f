/*
 * Supplies tests of whole programs with input files, child processes and expected texts. A
 * Workspace writes its input into a ScratchDir, and its run methods lead to run_program, which
 * forks, applies the limits, executes the program and collects both output streams through drain.
 * text_from_child forks too, but calls a function in the child instead of executing a program. In
 * both, the parent must close its copies of the child's pipe ends before it reads, or the end of
 * the output would never come. The second half checks BMP files and option errors through gtest
 * expectations.
 */
#include "test_support.hpp"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace dnaspec::testing {

std::string message_of(const RunFailure& failure, const std::string& path, const std::string& shown_as) {
    std::string message = message_of(failure);
    // Only the first occurrence is replaced. An empty path is excluded because find would match it
    // at 0 and shown_as would be put before the message.
    if (const auto at = message.find(path); !path.empty() && at != std::string::npos)
        message.replace(at, path.size(), shown_as);
    return message;
}

std::string random_letters(std::size_t length, std::uint32_t seed, std::string_view alphabet) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // A linear congruential step modulo 2^32. The letter comes from the top byte, as the low
        // bits of such a sequence repeat after short periods. From seed 0 the state becomes
        // 1013904223, its top byte is 60, and 60 % 4 picks the first of four letters. The alphabet
        // must not be empty.
        seed = seed * 1664525u + 1013904223u;
        text += alphabet[(seed >> 24) % alphabet.size()];
    }
    return text;
}

std::string wrapped(std::string_view letters, std::size_t width, std::string_view line_end) {
    std::string text;
    // The width must be positive, or the loop would not advance. "ACGTA" in width 2 gives the
    // lines AC, GT and A; empty letters give no line at all.
    for (std::size_t at = 0; at < letters.size(); at += width) {
        text += letters.substr(at, width);
        text += line_end;
    }
    return text;
}

std::string as_letters(std::span<const NucleotideCode> codes) {
    std::string text;
    // Code 0 is N and 1 to 4 are A, C, G, T, so 1, 0, 4 reads "ANT". The bound keeps the index
    // inside the literal, and a larger code shows as '?'.
    for (NucleotideCode c : codes) text += c <= 4 ? "NACGT"[c] : '?';
    return text;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dnaspec-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place with a unique suffix, so it needs the string's own
    // writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken rights away from a directory, and remove_all could then not list or
    // empty it. The owner's rights are put back on each directory as the loop reaches it, before
    // the iterator descends into it on its next step.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // This one check also catches a failed open, since writing to a stream that did not open
    // leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_gzip(const std::filesystem::path& path, const std::vector<std::string>& members) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The first member truncates the file and later ones append, each open and close making
        // one gzip stream. With no members, no file is created.
        gzFile file = gzopen(path.c_str(), i == 0 ? "wb9" : "ab9");
        if (file == nullptr) throw std::runtime_error("gzopen failed on " + path.string());
        const std::string& data = members[i];
        // gzwrite returns 0 for an error, so an empty member does not call it. gzclose flushes
        // what is still buffered, which is why its result counts as well.
        const int written = data.empty() ? 0 : gzwrite(file, data.data(), static_cast<unsigned>(data.size()));
        const int closed = gzclose(file);
        if (written != static_cast<int>(data.size()) || closed != Z_OK)
            throw std::runtime_error("gzwrite failed on " + path.string());
    }
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string parameter_file(long long buffer_bytes, long long frequency_points, long long display_columns) {
    std::string text;
    for (int i = 1; i <= 6; ++i) text += "# comment line " + std::to_string(i) + "\n";
    text += std::to_string(buffer_bytes) + "\n" + std::to_string(frequency_points) + "\n" +
            std::to_string(display_columns) + "\n";
    return text;
}

namespace {

// Reads both pipes side by side: if one were read to its end first, a child that filled the other
// would block, and neither process would go on. Each descriptor is closed here at its end of file
// or read error.
void drain(int out_fd, int err_fd, ProcessResult& result) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // The test is for any event, not just POLLIN, because a pipe whose writer has gone may
            // report only POLLHUP; read then returns 0 and the pipe is closed.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

// Run as the unprivileged user when running as root; the child's status 125
// tells that it could not.
void become_unprivileged() {
    if (geteuid() != 0) return;
    constexpr gid_t nogroup = 65534;
    constexpr uid_t nobody = 65534;
    // The groups go first, because after setuid the process no longer has the right to change
    // them.
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(125);
}

// Returns only when every copy of the pipe's write end is closed, or on a read error, so the
// caller must close its own copy first.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

// The child reports trouble by its exit status: 123 when its text was not written whole, 124 for
// an exception other than RunFailure, 125 when it could not change user. Each becomes a
// runtime_error here, which shows the raw wait status: 125 appears as 32000, which is 125 * 256.
std::string text_from_child(const std::function<std::string()>& body, const std::string& standard_input,
                            bool unprivileged) {
    int input[2];
    int result[2];
    if (pipe(input) != 0 || pipe(result) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Without this the child would hold a write end of its own standard input and never see
        // its end.
        close(input[1]);
        close(result[0]);
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        if (unprivileged) become_unprivileged();
        std::string text;
        try {
            text = body();
        } catch (const RunFailure& failure) {
            text = message_of(failure);
        } catch (...) {
            _exit(124);
        }
        // _exit leaves out the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 123);
    }
    close(input[0]);
    close(result[1]);
    // A child that stops reading early must not end this process by SIGPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const bool fed =
        write(input[1], standard_input.data(), standard_input.size()) == static_cast<ssize_t>(standard_input.size());
    std::signal(SIGPIPE, previous);
    // This must come before read_all: a body that reads to the end of its input waits for this
    // close, while the parent would be waiting for the body's text.
    close(input[1]);
    const std::string text = read_all(result[0]);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The status is looked at before fed, so a child that died early is reported as such and not
    // as one that left input unread.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child ended with status " + std::to_string(status));
    if (!fed) throw std::runtime_error("the child did not read all of its standard input");
    return text;
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& cwd, const ChildLimits& limits) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // The directory is entered before the change of user, because mkdtemp makes it accessible
        // to its owner alone. A status of 126 means this step failed.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (limits.file_size_bytes) {
            // SIGXFSZ keeps its default action, death, as in a user's shell:
            // the program itself must turn the limit into a write error.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{*limits.file_size_bytes, *limits.file_size_bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.address_space_bytes) {
            const rlimit limit{*limits.address_space_bytes, *limits.address_space_bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.processes) {
            const rlimit limit{*limits.processes, *limits.processes};
            setrlimit(RLIMIT_NPROC, &limit);
        }
        if (limits.unprivileged) become_unprivileged();
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, as it does not return on success.
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult result;
    // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
    drain(out_pipe[0], err_pipe[0], result);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> directory_listing(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified; sorting lets a test compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::string number_name(long long value) {
    // Spelled from the magnitude's digits, so that the most negative value has a name too.
    const std::string digits = std::to_string(value);
    return value < 0 ? "minus" + digits.substr(1) : digits;
}

std::string text_name(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name;
    for (const char c : text) {
        // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does
        // not accept. Different texts can share a name, as "a b" and "a.b" both give "a_b", while
        // gtest wants names unique within a suite.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
            name += c;
        else if (c == '-')
            name += "minus";
        else if (c == '+')
            name += "plus";
        else if (c == '\t')
            name += "_tab_";
        else if (c == '\n')
            name += "_newline_";
        else if (c == '\r')
            name += "_return_";
        else
            name += '_';
    }
    return name;
}

std::string value_name(double value) {
    std::ostringstream text;
    // The default form keeps six significant digits, so 0.1234567 becomes "0_123457" and values
    // differing only beyond that share a name.
    text << value;
    return text_name(text.str());
}

}  // namespace dnaspec::testing

#include <gtest/gtest.h>

#include "bmp_image.hpp"

namespace dnaspec::testing {

BmpImage load_bmp(const std::filesystem::path& path) {
    const std::vector<unsigned char> file = read_file(path);
    BmpImage image;
    if (file.size() < 54) {
        ADD_FAILURE() << path << " is too short for a BMP header";
        return image;
    }
    // BMP fields are little-endian. Each byte is widened to unsigned before its shift, so a high
    // top byte does not land in an int's sign bit.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
               static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
    };
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    const std::uint32_t width = u32(18);
    const std::uint32_t height = u32(22);
    // Rows of a 24-bit BMP are padded to a multiple of four bytes. With the width a multiple of
    // four, as expected below, there is no padding: 4 by 2 pixels take 24 bytes, and the file 78.
    const std::uint32_t pixel_bytes = width * height * 3;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(width % 4, 0u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), pixel_bytes);
    EXPECT_EQ(u32(38), 11811u);
    EXPECT_EQ(u32(42), 11811u);
    EXPECT_EQ(u32(46), 0u);
    EXPECT_EQ(u32(50), 0u);
    // The expectations above let the function go on, but a wrong size returns the empty image, so
    // pixels always fits width and height.
    if (file.size() != 54 + static_cast<std::size_t>(pixel_bytes)) {
        ADD_FAILURE() << path << " has " << file.size() << " bytes";
        return image;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(file.begin() + 54, file.end());
    return image;
}

std::string striped_fasta(const std::string& name, int length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bases;
    // For length 30 the stretch covers positions 11 to 19, so G is forced at 12, 15 and 18. No
    // random number is drawn there, and the bases after it continue the sequence from where it
    // stopped.
    for (int i = 0; i < length; ++i)
        bases += i > length / 3 && i < 2 * length / 3 && i % 3 == 0 ? 'G' : "ACGT"[random() % 4];
    std::string text = ">" + name + " a test record\n";
    for (std::size_t i = 0; i < bases.size(); i += 60) text += bases.substr(i, 60) + "\n";
    return text;
}

// gtest finds this by argument-dependent lookup and prints the short name instead of the object's
// bytes.
void PrintTo(const ProgramUnderTest& program, std::ostream* os) { *os << program.name; }

ProcessResult run_on(const ProgramUnderTest& program, const std::string& input, const std::vector<std::string>& options,
                     const std::filesystem::path& cwd, const ChildLimits& limits) {
    std::vector<std::string> arguments = {input};
    arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_program(program.path, arguments, cwd, limits);
}

Workspace::Workspace(std::string input_name, const std::string& record, const std::optional<std::string>& parameters)
    : input(std::move(input_name)) {
    // input should be a bare file name: an absolute path would replace the scratch directory in
    // this join.
    write_file(dir / input, record);
    if (parameters) write_file(dir / "parameters1.txt", *parameters);
}

ProcessResult Workspace::run(const std::string& program, const std::vector<std::string>& arguments,
                             const ChildLimits& limits) const {
    return run_program(program, arguments, dir.path(), limits);
}

ProcessResult Workspace::run(const ProgramUnderTest& program, const std::vector<std::string>& options,
                             const ChildLimits& limits) const {
    return run_on(program, input, options, dir.path(), limits);
}

std::string option_error_text(const std::string& program, const std::string& message) {
    return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

void PrintTo(const OptionErrorCase& c, std::ostream* os) { *os << c.name; }

void expect_option_error(const ProcessResult& result, const std::string& program, const std::string& message) {
    // EXPECT rather than ASSERT, so that a mismatch in one of the three still shows the others.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, option_error_text(program, message));
    EXPECT_EQ(result.exit_status, 1);
}

}  // namespace dnaspec::testing
